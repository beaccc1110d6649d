#include "ui/WebExplorer.h"

#include "ui/AdsPage.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

// How long the threads of a process have run or waited to run (the
// scheduler's own account, /proc/PID/task/TID/schedstat), in nanoseconds;
// -1 when it cannot be read (no such process). A loop wants its core
// however few cycles it gets, so this tells a busy page from a slow
// machine, where the processor time alone would not.
qint64 RunnableNs(qint64 pid)
{
    if (pid <= 0)
        return -1;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    qint64 total = -1;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        // "time on the processor, time waiting in its run queue, time slices"
        const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
        bool runOk = false;
        bool waitOk = false;
        const qint64 run = fields.value(0).toLongLong(&runOk);
        const qint64 wait = fields.value(1).toLongLong(&waitOk);
        if (runOk && waitOk)
            total = std::max<qint64>(total, 0) + run + wait;
    }
    return total;
}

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

WebExplorer::WebExplorer(QWidget* parent, const BusyLimits& busy)
    : CExplorer(parent)
    , m_view(new QWebEngineView(this))
    , m_busy(busy)
{
    // Created after the view, so the profile is freed after the page that uses it.
    auto* profile = new QWebEngineProfile(this);
    m_page = new AdsPage(profile, m_view);
    connect(m_page, &AdsPage::linkActivated, this, &CExplorer::linkActivated);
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
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &WebExplorer::Unfit);
    connect(&m_watch, &QTimer::timeout, this, &WebExplorer::WatchRenderer);
    m_watch.start(m_busy.sampleMs);
    m_sinceReading.start();
}

WebExplorer::~WebExplorer()
{
    // A load cut short by the view's end is no failure to report.
    m_page->disconnect(this);
}

CExplorer* WebExplorer::Make(QWidget* panel)
{
    return new WebExplorer(panel);
}

void WebExplorer::Navigate(const QUrl& address)
{
    m_view->load(address);
}

bool WebExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
    } else if (IsActivation(event)) {
        m_page->NoteClick();
    }
    return CExplorer::eventFilter(watched, event);
}

void WebExplorer::WatchRenderer()
{
    const qint64 pid = m_page->renderProcessPid();
    const qint64 runnableNs = RunnableNs(pid);
    const qint64 elapsedNs = m_sinceReading.nsecsElapsed();
    m_sinceReading.restart();
    if (pid == m_renderer && runnableNs >= 0 && m_rendererRunnableNs >= 0 && elapsedNs > 0) {
        const double share = double(runnableNs - m_rendererRunnableNs) / double(elapsedNs);
        m_busyReadings = share > m_busy.share ? m_busyReadings + 1 : 0;
    } else {
        m_busyReadings = 0; // a new renderer, or none: start counting again
    }
    m_renderer = pid;
    m_rendererRunnableNs = runnableNs;
    if (m_busyReadings >= m_busy.samples)
        Unfit();
}

void WebExplorer::Unfit()
{
    if (m_unfit)
        return;
    m_unfit = true;
    m_watch.stop();
    emit pageUnfit();
}
