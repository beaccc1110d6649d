#include "ui/CAdsPage.h"

CAdsPage::CAdsPage(QWebEngineProfile* profile, QObject* parent, bool forwardAll)
    : QWebEnginePage(profile, parent)
    , m_forwardAll(forwardAll)
{
}

bool CAdsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_forwardAll) {
        emit linkActivated(url);
        deleteLater();
        return false;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked) {
        emit linkActivated(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* CAdsPage::createWindow(WebWindowType)
{
    auto* window = new CAdsPage(profile(), this, true);
    connect(window, &CAdsPage::linkActivated, this, &CAdsPage::linkActivated);
    return window;
}
