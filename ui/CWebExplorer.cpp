#include "ui/CWebExplorer.h"

#include <QVBoxLayout>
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
    m_view->setPage(new QWebEnginePage(profile, m_view));
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok)
            emit pageLoaded();
        else
            emit navigateFailed();
    });
}

CWebExplorer::~CWebExplorer()
{
    // A load cut short by the view's end is no failure to report.
    m_view->disconnect(this);
}

void CWebExplorer::Navigate(const QUrl& address)
{
    m_view->load(address);
}
