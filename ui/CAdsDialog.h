#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class AdsServerCheck;
class CExplorer;
class QLabel;

// The advertisement panel in the window's right-hand column. It shows its
// picture until a page from the advertisement server has loaded: a timer
// (first after 100 ms, then every 4 s) starts a reachability check on a
// thread of its own, at most one at a time, and a tick that finds the last
// check's answer "reachable" navigates the browser while no page is shown
// and no navigation is under way (or the one under way has taken more than
// half a minute: a slow page is not started again every tick, a hung one
// is not waited for for ever). A failed navigation brings the picture
// back until a later one succeeds. A page the browser finds unfit (busy,
// its renderer gone) goes with its browser: the picture comes back and no
// page is loaded until a back-off has passed. Nothing about the panel is
// ever reported to the user, and it has no effect on conversions.
class CAdsDialog : public QWidget {
    Q_OBJECT

public:
    // Makes the browser, as a child of the given panel; called at the first
    // navigation, so a panel that never reaches its server starts none. A
    // panel without one shows its picture and checks no server.
    using ExplorerFactory = std::function<CExplorer*(QWidget* parent)>;
    // An unfit page is tried again a quarter of an hour later: a busy one
    // costs a core for its time under watch at most that often.
    static constexpr int kBackOffMs = 15 * 60 * 1000;
    struct Periods {
        int firstMs;                // from creation to the first tick
        int nextMs;                 // between later ticks
        int timeoutMs;              // a reachability check's own time limit
        int patienceMs;             // a navigation that has not ended after this long may be started again
        int backOffMs = kBackOffMs; // after an unfit page, no navigation for this long
    };
    static constexpr Periods kPeriods{100, 4000, 5000, 30000, kBackOffMs};

    CAdsDialog(const QUrl& address, const Periods& periods, ExplorerFactory makeExplorer, QWidget* parent = nullptr);
    ~CAdsDialog() override;

    // The page to show: $TAVISTEL_ADS_URL when set, else `setting` when not
    // empty, else the maker's server (a host under .invalid, which never
    // resolves to anyone's machine) with the path "/ads/tavistel/ads.php".
    static QUrl PageAddress(const QString& setting);
    bool PageShown() const { return m_pageShown; }
    bool NavigateFailed() const { return m_navigateFailed; }
    CExplorer* Browser() const { return m_browser; }

signals:
    // A tick started a reachability check.
    void checkStarted();
    // The user followed a link of the page: for the desktop's browser.
    void openLink(const QUrl& url);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTimer();
    void Navigate();
    void OnPageLoaded();
    void OnNavigateFailed();
    void OnPageUnfit();
    void PlacePicture();
    void PlaceBrowser();

    QUrl m_address;
    Periods m_periods;
    ExplorerFactory m_makeExplorer;
    std::unique_ptr<AdsServerCheck> m_check;
    QTimer m_timer;
    QPixmap m_bitmap;
    QLabel* m_picture = nullptr;
    CExplorer* m_browser = nullptr;

    bool m_pageShown = false;       // a page loaded without an error: no further navigation
    bool m_serverReachable = false; // the last ended check's answer, taken at a tick
    bool m_navigateFailed = false;  // the last navigation reported an error
    bool m_navigating = false;      // a navigation has not ended yet: a slow page is not started again
    QElapsedTimer m_navigationAge;  // since the navigation under way started
    QElapsedTimer m_sinceUnfit;     // since the last unfit page went; invalid before
};
