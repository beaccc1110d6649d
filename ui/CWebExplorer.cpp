#include "ui/CWebExplorer.h"

#include "ui/CAdsPage.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

bool IsActivation(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin: return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        return !key->isAutoRepeat()
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
    }
    default: return false;
    }
}

} // namespace

CWebExplorer::CWebExplorer(QWidget* parent)
    : CExplorer(parent)
    , m_view(new QWebEngineView(this))
{
    // Created after the view, so the profile is freed after the page that uses it.
    auto* profile = new QWebEngineProfile(this);
    m_page = new CAdsPage(profile, m_view);
    connect(m_page, &CAdsPage::linkActivated, this, &CExplorer::linkActivated);
    m_view->setPage(m_page);
    QWebEngineSettings* settings = m_view->settings();
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A window only from a user's gesture. An address of a scheme the browser
    // cannot show is put to the page (which refuses it, or forwards a clicked
    // mail link) only after a gesture; without one it is dropped.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    // The clicks reach the view's drawing surface, a child it makes (again for a new renderer).
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children())
        child->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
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
    m_page->disconnect(this);
}

void CWebExplorer::Navigate(const QUrl& address)
{
    m_view->load(address);
}

bool CWebExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    } else if (IsActivation(event)) {
        m_page->NoteClick();
    }
    return CExplorer::eventFilter(watched, event);
}
