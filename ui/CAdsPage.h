#pragma once

#include <QWebEnginePage>

// The advertisement's page in the panel's browser. A link the user follows,
// or a window the page opens, goes to the desktop's browser (linkActivated)
// instead of replacing the advertisement in the small panel; nothing else
// leaves the panel. Only web and mail addresses go.
class CAdsPage : public QWebEnginePage {
    Q_OBJECT

public:
    CAdsPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void linkActivated(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // A page for a window the advertisement opened: whatever it loads is
    // offered to the opener, and then the page goes.
    explicit CAdsPage(CAdsPage* opener);
    // Hands `url` to the desktop when its scheme is one to hand on;
    // otherwise drops it.
    void Forward(const QUrl& url);

    CAdsPage* m_opener = nullptr;
};
