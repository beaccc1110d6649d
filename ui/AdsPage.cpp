#include "ui/AdsPage.h"

#include <QAuthenticator>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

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

AdsPage::AdsPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    m_clock.start();
    DenyEverything();
}

AdsPage::AdsPage(AdsPage* opener)
    : QWebEnginePage(opener->profile(), opener)
    , m_opener(opener)
{
    DenyEverything();
}

void AdsPage::DenyEverything()
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // A null authenticator cancels the request: no password box.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) { *authenticator = QAuthenticator(); });
}

void AdsPage::NoteClick()
{
    DropOldClicks();
    m_clicks.append(m_clock.elapsed());
}

void AdsPage::DropOldClicks()
{
    const qint64 now = m_clock.elapsed();
    while (!m_clicks.isEmpty() && now - m_clicks.first() > kClickLifeMs)
        m_clicks.removeFirst();
}

void AdsPage::Forward(const QUrl& url)
{
    if (m_opener) {
        m_opener->Forward(url);
        return;
    }
    if (!HasSchemeIn(url, kForDesktop))
        return;
    DropOldClicks();
    if (m_clicks.isEmpty())
        return;
    m_clicks.removeFirst();
    emit linkActivated(url);
}

bool AdsPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_opener) {
        if (!m_offered) {
            m_offered = true;
            Forward(url);
            deleteLater();
        }
        return false;
    }
    // A script's "location =" comes as a followed link too: it leaves only with a click.
    if (isMainFrame && type == NavigationTypeLinkClicked) {
        Forward(url);
        return false;
    }
    return HasSchemeIn(url, kShownHere) && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* AdsPage::createWindow(WebWindowType)
{
    return new AdsPage(m_opener ? m_opener : this);
}

void AdsPage::javaScriptAlert(const QUrl&, const QString&) { }

bool AdsPage::javaScriptConfirm(const QUrl&, const QString&)
{
    return false;
}

bool AdsPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

QStringList AdsPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    return {};
}
