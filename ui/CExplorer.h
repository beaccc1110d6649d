#pragma once

#include <QUrl>
#include <QWidget>

// The panel's web browser: navigates to an address and says how the
// navigation ended. WebExplorer is the real one; tests put a stand-in here.
class CExplorer : public QWidget {
    Q_OBJECT

public:
    explicit CExplorer(QWidget* parent = nullptr);

    virtual void Navigate(const QUrl& address) = 0;

signals:
    // The page has finished loading without an error.
    void pageLoaded();
    // The navigation ended in an error (no answer, a bad status, a lost connection).
    void navigateFailed();
    // The user followed a link of the page: it is for the desktop's browser.
    void linkActivated(const QUrl& url);
    // The page keeps the processor busy or has lost its renderer: it is not
    // to be shown, nor loaded again soon.
    void pageUnfit();
};
