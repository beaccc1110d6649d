#pragma once

#include "ui/CExplorer.h"

#include <QElapsedTimer>
#include <QTimer>

class AdsPage;
class QWebEngineView;

// The panel's browser on Qt WebEngine: a private (off-the-record) profile, so
// nothing of the advertisement pages is kept on disk; no scroll bars and no
// built-in error page (the panel shows its picture instead); links the user
// follows leave the panel (AdsPage), each click in the view letting one go;
// the browser never hands an address to the desktop by itself.
//
// The page's renderer is watched: one that keeps a core busy, or ends, makes
// the page unfit (pageUnfit).
class WebExplorer : public CExplorer {
    Q_OBJECT

public:
    // When a page counts as busy: its renderer, read every sampleMs, ran or
    // waited to run for more than `share` of one core in `samples` readings
    // running.
    struct BusyLimits {
        int sampleMs;
        int samples;
        double share;
    };
    // Half a core for ten seconds: far above what an advertisement's drawing
    // and small animations take, and a page's load is over well within it.
    static constexpr BusyLimits kBusyLimits{2000, 5, 0.5};

    explicit WebExplorer(QWidget* parent = nullptr, const BusyLimits& busy = kBusyLimits);
    ~WebExplorer() override;

    // The panel's browser maker (CAdsDialog::ExplorerFactory) for the program.
    static CExplorer* Make(QWidget* panel);

    void Navigate(const QUrl& address) override;

    QWebEngineView* View() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchRenderer();
    void Unfit();

    QWebEngineView* m_view;
    AdsPage* m_page;
    BusyLimits m_busy;
    QTimer m_watch;
    QElapsedTimer m_sinceReading;
    qint64 m_renderer = 0;            // the renderer read last
    qint64 m_rendererRunnableNs = -1; // its time run or waiting to run then
    int m_busyReadings = 0;           // readings above the share in a row
    bool m_unfit = false;
};
