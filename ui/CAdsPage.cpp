#include "ui/CAdsPage.h"

namespace {

// What the desktop may be asked to open: the handler of any other scheme
// (a share, a script host, a registered program) runs whatever it is given.
const QStringList kForDesktop{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
// What the browser shows itself. An address of any other scheme it hands to
// the desktop when the page lets it load: a frame's link to a share, say.
const QStringList kShownHere{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                             QStringLiteral("data"), QStringLiteral("blob")};

bool HasSchemeIn(const QUrl& url, const QStringList& schemes)
{
    return url.isValid() && schemes.contains(url.scheme(), Qt::CaseInsensitive);
}

} // namespace

CAdsPage::CAdsPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

CAdsPage::CAdsPage(CAdsPage* opener)
    : QWebEnginePage(opener->profile(), opener)
    , m_opener(opener)
{
}

void CAdsPage::Forward(const QUrl& url)
{
    if (m_opener) {
        m_opener->Forward(url);
        return;
    }
    if (HasSchemeIn(url, kForDesktop))
        emit linkActivated(url);
}

bool CAdsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_opener) {
        Forward(url);
        deleteLater();
        return false;
    }
    if (isMainFrame && type == NavigationTypeLinkClicked) {
        Forward(url);
        return false;
    }
    return HasSchemeIn(url, kShownHere) && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* CAdsPage::createWindow(WebWindowType)
{
    return new CAdsPage(m_opener ? m_opener : this);
}
