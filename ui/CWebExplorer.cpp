#include "ui/CWebExplorer.h"

#include "ui/CAdsPage.h"

#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// The processor time (user and system) a process has used, in clock ticks;
// -1 when it cannot be read (no such process).
qint64 ProcessorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces and parentheses: count from the last ')'.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // After the name: state (3), ..., utime (14), stime (15).
    constexpr int kUserTime = 14 - 3;
    constexpr int kSystemTime = 15 - 3;
    if (fields.size() <= kSystemTime)
        return -1;
    bool userOk = false;
    bool systemOk = false;
    const qint64 ticks = fields.at(kUserTime).toLongLong(&userOk) + fields.at(kSystemTime).toLongLong(&systemOk);
    return userOk && systemOk ? ticks : -1;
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

CWebExplorer::CWebExplorer(QWidget* parent, const BusyLimits& busy)
    : CExplorer(parent)
    , m_view(new QWebEngineView(this))
    , m_busy(busy)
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
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &CWebExplorer::Unfit);
    connect(&m_watch, &QTimer::timeout, this, &CWebExplorer::WatchRenderer);
    m_watch.start(m_busy.sampleMs);
    m_sinceReading.start();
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

void CWebExplorer::WatchRenderer()
{
    const qint64 pid = m_page->renderProcessPid();
    const qint64 ticks = ProcessorTicks(pid);
    const qint64 elapsedMs = m_sinceReading.restart();
    if (pid == m_renderer && ticks >= 0 && m_rendererTicks >= 0 && elapsedMs > 0) {
        static const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        const double share = double(ticks - m_rendererTicks) / double(ticksPerSecond) / (double(elapsedMs) / 1000);
        m_busyReadings = share > m_busy.share ? m_busyReadings + 1 : 0;
    } else {
        m_busyReadings = 0; // a new renderer, or none: start counting again
    }
    m_renderer = pid;
    m_rendererTicks = ticks;
    if (m_busyReadings >= m_busy.samples)
        Unfit();
}

void CWebExplorer::Unfit()
{
    if (m_unfit)
        return;
    m_unfit = true;
    m_watch.stop();
    emit pageUnfit();
}
