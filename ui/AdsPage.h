#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QWebEnginePage>

// The advertisement's page in the panel's browser. A link the user follows,
// or a window the page opens, goes to the desktop's browser (linkActivated)
// instead of replacing the advertisement in the small panel; nothing else
// leaves the panel. Only web and mail addresses go, and each click in the
// view (NoteClick) lets at most one of them go, soon after it: a page cannot
// reach the desktop from a timer, nor turn one click into a stream.
//
// The page never shows a box of its own (alert, confirm, prompt, a file
// chooser) and every permission it asks for is refused.
class AdsPage : public QWebEnginePage {
    Q_OBJECT

public:
    // How long a click may lead to a navigation that leaves the panel: the
    // browser's own lifetime of a user gesture, which a click tracker's
    // redirects fit into.
    static constexpr int kClickLifeMs = 5000;

    AdsPage(QWebEngineProfile* profile, QObject* parent);

    // The user pressed a mouse button or Enter/Space in the page's view.
    void NoteClick();

signals:
    void linkActivated(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    // A page for a window the advertisement opened: whatever it loads is
    // offered to the opener, once, and then the page goes.
    explicit AdsPage(AdsPage* opener);
    void DenyEverything();
    void DropOldClicks();
    // Hands `url` to the desktop when its scheme is one to hand on and a
    // click not yet used is recent enough; otherwise drops it.
    void Forward(const QUrl& url);

    AdsPage* m_opener = nullptr;
    bool m_offered = false; // a window's page has offered its one address
    QElapsedTimer m_clock;
    QList<qint64> m_clicks; // unused clicks, oldest first, on m_clock
};
