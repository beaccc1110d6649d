#pragma once

#include <QWebEnginePage>

// The advertisement's page in the panel's browser. A link the user follows,
// or a window the page opens, goes to the desktop's browser (linkActivated)
// instead of replacing the advertisement in the small panel.
class CAdsPage : public QWebEnginePage {
    Q_OBJECT

public:
    // `forwardAll`: a page for a window the advertisement opened; whatever it
    // loads goes to the desktop, and then the page goes.
    CAdsPage(QWebEngineProfile* profile, QObject* parent, bool forwardAll = false);

signals:
    void linkActivated(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool m_forwardAll;
};
