#include "ui/CWebExplorer.h"

#include "ui/CAdsPage.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

CWebExplorer::CWebExplorer(QWidget* parent)
    : CExplorer(parent)
    , m_view(new QWebEngineView(this))
{
    // Created after the view, so the profile is freed after the page that uses it.
    auto* profile = new QWebEngineProfile(this);
    auto* page = new CAdsPage(profile, m_view);
    connect(page, &CAdsPage::linkActivated, this, &CExplorer::linkActivated);
    m_view->setPage(page);
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // An address of a scheme the browser cannot show is put to the page (which
    // refuses it, or forwards a clicked mail link) only after a gesture;
    // without one it is dropped.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus: emit pageLoaded(); break;
        // An error status (404, 500) is a failure too, whatever page came with it.
        case QWebEngineLoadingInfo::LoadFailedStatus: emit navigateFailed(); break;
        // Started, or stopped on purpose (a link sent to the desktop): nothing has ended.
        default: break;
        }
    });
}

CWebExplorer::~CWebExplorer()
{
    // A load cut short by the view's end is no failure to report.
    m_view->page()->disconnect(this);
}

void CWebExplorer::Navigate(const QUrl& address)
{
    m_view->load(address);
}
