// The advertisement panel against a local HTTP server: the reachability
// check's answers, the ticks and when they navigate, the picture and the
// page, at most one check at a time, a close during a check that hangs, the
// page's links handed to the desktop, and one real browser loading the page
// after a lost answer and a server error, its links leaving the panel.
// Periods are shortened; a stand-in browser answers navigations as each test
// says, except in the tests of the real browser at the end: what leaves the
// panel (only web and mail addresses, only from a click, once per click),
// no boxes or permissions, and a page that is busy or loses its renderer.
#include "LocalHttpServer.h"
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "engine/AzwEpubEng.h"
#include "ui/AdsServerCheck.h"
#include "ui/CAdsDialog.h"
#include "ui/CCorvidApp.h"
#include "ui/CCorvidDlg.h"
#include "ui/CExplorer.h"
#include "ui/WebExplorer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <sched.h>
#include <signal.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// Records each navigation with the number of checks started by then.
class StandInExplorer : public CExplorer {
public:
    StandInExplorer(QWidget* parent, const QSignalSpy& checks)
        : CExplorer(parent)
        , checks(checks)
    {
    }
    void Navigate(const QUrl& address) override
    {
        navigations << address;
        checksAtNavigation << int(checks.count());
        if (!clock.isValid())
            clock.start();
        msAtNavigation << clock.elapsed();
    }

    const QSignalSpy& checks;
    QList<QUrl> navigations;
    QList<int> checksAtNavigation;
    QList<qint64> msAtNavigation; // from the first navigation
    QElapsedTimer clock;
};

// Stands for the desktop's opener: records each address instead of running
// a program for it. The browser must never reach it by itself.
class DesktopRecorder : public QObject {
    Q_OBJECT

public:
    static QStringList Schemes() { return {"http", "https", "mailto", "x-evil-scheme", "smb", "vbscript"}; }
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

// Closes every dialog that comes up, and names it.
class DialogWatch {
public:
    DialogWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog && dialog->isVisible()) {
                    shown << QString::fromLatin1(dialog->metaObject()->className());
                    dialog->reject();
                }
            }
        });
        m_timer.start(20);
    }
    QStringList shown;

private:
    QTimer m_timer;
};

// A navigation a click or a script started reaches the panel well within this.
constexpr int kSettleMs = 500;
// The place of the page's one link (or frame, or field), in the panel.
const char* const kBox
    = "position:absolute;left:0;top:200px;width:200px;height:60px;border:0;display:block;background:orange";
const QPoint kInBox(100, 230);

enum class Trouble { Loop, LoopOnASharedCore, Killed };

// A loop of the test's own on one core, with a process's main thread moved
// to that core: the process gets about half of the core, however much it
// wants.
class SharedCore {
public:
    explicit SharedCore(pid_t pid)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int cpu = 0;
        while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        CPU_ZERO(&m_core);
        CPU_SET(cpu, &m_core);
        ok = sched_setaffinity(pid, sizeof m_core, &m_core) == 0;
        m_loop = std::thread([this] {
            sched_setaffinity(0, sizeof m_core, &m_core);
            while (!m_stop) { }
        });
    }
    ~SharedCore()
    {
        m_stop = true;
        m_loop.join();
    }
    bool ok = false;

private:
    cpu_set_t m_core;
    std::atomic<bool> m_stop{false};
    std::thread m_loop;
};

bool IsOrange(const QColor& colour)
{
    return colour.red() > 200 && colour.green() > 120 && colour.green() < 200 && colour.blue() < 60;
}

QByteArray TestPage(const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tavistel test page</title></head>"
           "<body style=\"margin:0\">"
        + body + "</body></html>";
}

} // namespace

class TestAds : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<CAdsDialog> panel;
    std::unique_ptr<QSignalSpy> checks;
    std::unique_ptr<QSignalSpy> links; // the panel's addresses for the desktop, real browser tests
    DesktopRecorder desktop;
    StandInExplorer* browser = nullptr; // made by the panel at its first navigation

    void MakePanel(const QUrl& address, CAdsDialog::Periods periods)
    {
        browser = nullptr;
        panel = std::make_unique<CAdsDialog>(address, periods, [this](QWidget* parent) {
            browser = new StandInExplorer(parent, *checks);
            return browser;
        });
        checks = std::make_unique<QSignalSpy>(panel.get(), &CAdsDialog::checkStarted);
        panel->resize(245, 456);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The real browser, its renderer watched as `busy` says, showing the page at `address`.
    void ShowRealPage(const QUrl& address, WebExplorer::BusyLimits busy = WebExplorer::kBusyLimits,
                      int backOffMs = CAdsDialog::kBackOffMs)
    {
        panel = std::make_unique<CAdsDialog>(address, CAdsDialog::Periods{20, 100, 1000, 60000, backOffMs},
                                             [busy](QWidget* parent) { return new WebExplorer(parent, busy); });
        checks = std::make_unique<QSignalSpy>(panel.get(), &CAdsDialog::checkStarted);
        links = std::make_unique<QSignalSpy>(panel.get(), &CAdsDialog::openLink);
        panel->resize(245, 456);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTRY_VERIFY_WITH_TIMEOUT(panel->PageShown(), 30000);
    }
    WebExplorer* Web() { return qobject_cast<WebExplorer*>(panel->Browser()); }
    // Clicks once the page has drawn the place orange: before its first
    // picture the page takes no clicks.
    void ClickPage(const QPoint& inPanel)
    {
        QWebEngineView* view = Web()->View();
        const QPoint inView = view->mapFrom(panel.get(), inPanel);
        QTRY_VERIFY_WITH_TIMEOUT(IsOrange(view->grab().toImage().pixelColor(inView)), 10000);
        QWidget* surface = view->focusProxy();
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(panel.get(), inPanel));
    }
    QList<QUrl> Links()
    {
        QList<QUrl> urls;
        for (const QList<QVariant>& link : *links)
            urls << link.at(0).toUrl();
        return urls;
    }
    QLabel* Picture() { return panel->findChild<QLabel*>(QStringLiteral("adsPicture")); }
    bool ShowsPicture() { return Picture()->isVisible() && Picture()->size() == panel->size(); }
    bool ShowsPage() { return panel->Browser() && panel->Browser()->isVisible() && !Picture()->isVisible(); }

private slots:
    void initTestCase()
    {
        UseTemporarySettings(config);
        for (const QString& scheme : DesktopRecorder::Schemes())
            QDesktopServices::setUrlHandler(scheme, &desktop, "Open");
    }

    void cleanupTestCase()
    {
        for (const QString& scheme : DesktopRecorder::Schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }

    void cleanup()
    {
        links.reset();
        checks.reset();
        panel.reset();
        desktop.urls.clear();
    }

    void theCheck_data()
    {
        QTest::addColumn<LocalHttpServer::Mode>("mode");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("page") << LocalHttpServer::Mode::Page << "http" << false << true;
        QTest::newRow("server error") << LocalHttpServer::Mode::Error << "http" << false << false;
        QTest::newRow("accepts, never answers") << LocalHttpServer::Mode::Silent << "http" << false << false;
        QTest::newRow("nothing listens") << LocalHttpServer::Mode::Page << "http" << true << false;
        QTest::newRow("https: connecting is all") << LocalHttpServer::Mode::Silent << "https" << false << true;
        QTest::newRow("not a web address") << LocalHttpServer::Mode::Page << "ftp" << false << false;
    }

    void theCheck()
    {
        QFETCH(LocalHttpServer::Mode, mode);
        QFETCH(QString, scheme);
        QFETCH(bool, refused);
        QFETCH(bool, reachable);
        LocalHttpServer server(mode);
        QUrl address = refused ? LocalHttpServer::RefusedAddress() : server.Address();
        address.setScheme(scheme);
        AdsServerCheck check(address, 700);
        QVERIFY(check.Start());
        if (mode == LocalHttpServer::Mode::Silent && scheme == QLatin1String("http"))
            QVERIFY(!check.Start()); // one at a time
        QTRY_VERIFY_WITH_TIMEOUT(!check.Running(), 10000);
        QCOMPARE(check.Reachable(), reachable);
        if (scheme == QLatin1String("http") && !refused && mode != LocalHttpServer::Mode::Silent)
            QCOMPARE(server.heads, 1);
    }

    void theAddress_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("address");
        QTest::newRow("default") << ""
                                 << ""
                                 << "http://ads.tavistel.invalid/ads/tavistel/ads.php";
        QTest::newRow("setting") << ""
                                 << "http://10.0.0.7:8080/a.php"
                                 << "http://10.0.0.7:8080/a.php";
        QTest::newRow("environment first") << "http://127.0.0.1:9/x"
                                           << "http://10.0.0.7:8080/a.php"
                                           << "http://127.0.0.1:9/x";
    }

    void theAddress()
    {
        QFETCH(QString, environment);
        QFETCH(QString, setting);
        QFETCH(QString, address);
        qputenv("TAVISTEL_ADS_URL", environment.toUtf8());
        QCOMPARE(CAdsDialog::PageAddress(setting), QUrl(address));
        qunsetenv("TAVISTEL_ADS_URL");
    }

    void anUnreachableServerLeavesThePicture()
    {
        MakePanel(LocalHttpServer::RefusedAddress(), {20, 60, 1000, 60000});
        QVERIFY(ShowsPicture()); // waiting: the picture, not an empty browser
        QTRY_VERIFY_WITH_TIMEOUT(checks->count() >= 5, 10000);
        QVERIFY(!browser);
        QVERIFY(ShowsPicture());
        QVERIFY(!panel->NavigateFailed());
    }

    void aPanelWithoutABrowserKeepsItsPictureAndChecksNothing()
    {
        LocalHttpServer server;
        panel = std::make_unique<CAdsDialog>(server.Address(), CAdsDialog::Periods{20, 50, 1000, 60000},
                                             CAdsDialog::ExplorerFactory());
        checks = std::make_unique<QSignalSpy>(panel.get(), &CAdsDialog::checkStarted);
        panel->resize(245, 456);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTest::qWait(300);
        QCOMPARE(checks->count(), 0);
        QCOMPARE(server.accepted, 0);
        QVERIFY(ShowsPicture());
    }

    void aReachableServerIsNavigatedToAtTheSecondTick()
    {
        LocalHttpServer server;
        MakePanel(server.Address(), {50, 1000, 3000, 60000});
        QTRY_VERIFY_WITH_TIMEOUT(browser && !browser->navigations.isEmpty(), 15000);
        // The first tick only starts a check; the next finds its answer.
        QCOMPARE(browser->checksAtNavigation.first(), 2);
        QCOMPARE(browser->navigations.first(), server.Address());
        QVERIFY(ShowsPicture());
        QVERIFY(!browser->isVisible());
        // A page still loading is not started again.
        QTRY_VERIFY_WITH_TIMEOUT(checks->count() >= 3, 15000);
        QCOMPARE(browser->navigations.size(), 1);
        emit browser->pageLoaded();
        QVERIFY(panel->PageShown());
        QVERIFY(ShowsPage());
        // Checks go on; navigations do not.
        const int shownAt = int(checks->count());
        QTRY_VERIFY_WITH_TIMEOUT(checks->count() >= shownAt + 2, 15000);
        QCOMPARE(browser->navigations.size(), 1);
        QVERIFY(ShowsPage());
    }

    void anErrorShowsThePictureUntilALaterPageLoads()
    {
        LocalHttpServer server;
        MakePanel(server.Address(), {20, 300, 3000, 60000});
        QTRY_VERIFY_WITH_TIMEOUT(browser && browser->navigations.size() == 1, 15000);
        emit browser->pageLoaded();
        QVERIFY(ShowsPage());
        // Shown, then an error: the picture again, sized to the panel.
        emit browser->navigateFailed();
        QVERIFY(!panel->PageShown());
        QVERIFY(panel->NavigateFailed());
        QVERIFY(ShowsPicture());
        QVERIFY(!browser->isVisible());
        // The browser's own page after the error does not count.
        emit browser->pageLoaded();
        QVERIFY(ShowsPicture());
        QVERIFY(!panel->PageShown());
        // The next tick navigates again, and that page is shown.
        QTRY_VERIFY_WITH_TIMEOUT(browser->navigations.size() == 2, 15000);
        QVERIFY(!panel->NavigateFailed());
        emit browser->pageLoaded();
        QVERIFY(panel->PageShown());
        QVERIFY(ShowsPage());
    }

    void aNavigationThatNeverEndsIsStartedAgainInTime()
    {
        LocalHttpServer server;
        MakePanel(server.Address(), {20, 100, 1000, 700});
        QTRY_VERIFY_WITH_TIMEOUT(browser && browser->navigations.size() == 2, 15000);
        // Not at the next tick (100 ms later): only once the first has had its time.
        QVERIFY2(browser->msAtNavigation.at(1) >= 690, qPrintable(QString::number(browser->msAtNavigation.at(1))));
        QVERIFY(ShowsPicture());
    }

    void aPanelOfAnotherSizeFitsItsPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("taller than the picture") << QSize(245, 700) << QSize(245, 456);
        QTest::newRow("smaller than the picture") << QSize(200, 228) << QSize(122, 228);
    }

    void aPanelOfAnotherSizeFitsItsPicture()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        MakePanel(LocalHttpServer::RefusedAddress(), {1000, 1000, 1000, 60000});
        panel->resize(size);
        QCOMPARE(Picture()->geometry(), QRect(QPoint(0, 0), size));
        QCOMPARE(Picture()->pixmap().size(), shown);
    }

    void atMostOneCheckRunsAtATime()
    {
        LocalHttpServer server(LocalHttpServer::Mode::Silent);
        MakePanel(server.Address(), {20, 50, 1000, 60000});
        QTRY_COMPARE_WITH_TIMEOUT(server.accepted, 1, 10000);
        // The hanging check ends at its own time limit; the ticks meanwhile start none.
        QTRY_VERIFY_WITH_TIMEOUT(server.closed >= 1, 10000);
        QVERIFY2(server.accepted <= 2, qPrintable(QString::number(server.accepted)));
        // Then checks go on.
        QTRY_VERIFY_WITH_TIMEOUT(server.accepted >= 3, 15000);
        QVERIFY(!browser);
    }

    void closingTheWindowDuringAHangingCheckEndsAtOnce()
    {
        LocalHttpServer server(LocalHttpServer::Mode::Silent);
        qputenv("TAVISTEL_ADS_URL", server.Address().toEncoded());
        AzwEpubEng engine;
        ScriptedPrompts prompts;
        auto window = std::make_unique<CCorvidDlg>(engine, prompts, &WebExplorer::Make);
        qunsetenv("TAVISTEL_ADS_URL");
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(server.open, 1, 10000); // the window's first check hangs
        auto* frame = window->findChild<QFrame*>(QStringLiteral("adsFrame"));
        QCOMPARE(frame->findChild<CAdsDialog*>()->geometry(), frame->contentsRect());
        QElapsedTimer closing;
        closing.start();
        QVERIFY(window->close());
        window.reset();
        // Well inside the check's own limit of five seconds.
        QVERIFY2(closing.elapsed() < 2500, qPrintable(QString::number(closing.elapsed())));
        // The abandoned check lets its connection go soon after.
        QTRY_COMPARE_WITH_TIMEOUT(server.open, 0, 2000);
        QCOMPARE(prompts.log, QStringList());
    }

    void theWindowHandsTheLinksOfThePanelToTheDesktop()
    {
        AzwEpubEng engine;
        ScriptedPrompts prompts;
        CCorvidDlg window(engine, prompts);
        const QUrl offer(QStringLiteral("http://offer.tavistel.invalid/deal"));
        emit window.findChild<CAdsDialog*>()->openLink(offer);
        QCOMPARE(prompts.openedUrls, QList<QUrl>{offer});
    }

    void theRealBrowserLoadsThePageAfterErrors()
    {
        LocalHttpServer server;
        server.cutGets = 1;   // no answer at all
        server.errorGets = 1; // then a server error, with an HTML page of its own
        panel = std::make_unique<CAdsDialog>(server.Address(), CAdsDialog::Periods{50, 1000, 3000, 60000},
                                             &WebExplorer::Make);
        panel->resize(245, 456);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTRY_VERIFY_WITH_TIMEOUT(server.gets == 1 && panel->NavigateFailed(), 30000);
        QVERIFY(ShowsPicture());
        // Each later navigation clears the flag; only its own failure sets it again.
        QTRY_VERIFY_WITH_TIMEOUT(server.gets == 2 && panel->NavigateFailed(), 30000);
        QVERIFY(ShowsPicture());
        QVERIFY(!panel->PageShown());
        QTRY_VERIFY_WITH_TIMEOUT(panel->PageShown(), 30000);
        QVERIFY(ShowsPage());
        QVERIFY(!panel->NavigateFailed());
        auto* web = qobject_cast<WebExplorer*>(panel->Browser());
        QVERIFY(web);
        QTRY_COMPARE_WITH_TIMEOUT(web->View()->title(), QStringLiteral("Tavistel test page"), 10000);
        QCOMPARE(server.gets, 3);
        // The browser's border and scroll bars lie outside the panel.
        QVERIFY(web->geometry().contains(panel->rect()));
        QVERIFY(web->geometry() != panel->rect());
        // Links the user follows go to the desktop's browser; the advertisement stays.
        QSignalSpy links(panel.get(), &CAdsDialog::openLink);
        ClickPage(QPoint(100, 230));
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 1, 10000);
        QCOMPARE(links.at(0).at(0).toUrl(), QUrl(QStringLiteral("http://offer.tavistel.invalid/deal")));
        QWidget* surface = web->View()->focusProxy();
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(panel.get(), QPoint(100, 330)));
        QTRY_COMPARE_WITH_TIMEOUT(links.count(), 2, 10000);
        QCOMPARE(links.at(1).at(0).toUrl(), QUrl(QStringLiteral("http://offer.tavistel.invalid/window")));
        QCOMPARE(web->View()->url(), server.Address());
        QVERIFY(ShowsPage());
    }

    void onlyWebAndMailLeaveThePanel_data()
    {
        QTest::addColumn<QByteArray>("href");
        QTest::addColumn<bool>("inFrame");
        QTest::addColumn<bool>("forwarded");
        QTest::newRow("web") << QByteArray("http://offer.tavistel.invalid/deal") << false << true;
        QTest::newRow("secure web") << QByteArray("https://offer.tavistel.invalid/deal") << false << true;
        QTest::newRow("mail") << QByteArray("mailto:deals@offer.tavistel.invalid") << false << true;
        QTest::newRow("unknown scheme") << QByteArray("x-evil-scheme:run?now") << false << false;
        QTest::newRow("share") << QByteArray("smb://offer.tavistel.invalid/share") << false << false;
        QTest::newRow("script host") << QByteArray("vbscript:msgbox(1)") << false << false;
        // In a frame the browser itself would hand the address to the desktop.
        QTest::newRow("unknown scheme in a frame") << QByteArray("x-evil-scheme:run?now") << true << false;
        QTest::newRow("redirect to an unknown scheme in a frame") << QByteArray("/to-unknown") << true << false;
    }

    void onlyWebAndMailLeaveThePanel()
    {
        QFETCH(QByteArray, href);
        QFETCH(bool, inFrame);
        QFETCH(bool, forwarded);
        LocalHttpServer server;
        const QByteArray link = "<a href=\"" + href + "\" style=\"" + kBox + "\">Go</a>";
        server.page = TestPage(inFrame ? "<iframe src=\"/frame\" style=\"" + QByteArray(kBox) + "\"></iframe>" : link);
        server.otherPages["/frame"] = TestPage(QByteArray(link).replace("top:200px", "top:0"));
        server.redirects["/to-unknown"] = "x-evil-scheme:redirected";
        ShowRealPage(server.Address());
        if (QTest::currentTestFailed())
            return;
        ClickPage(kInBox);
        if (forwarded)
            QTRY_COMPARE_WITH_TIMEOUT(Links(), QList<QUrl>{QUrl(QString::fromUtf8(href))}, 10000);
        else
            QTest::qWait(kSettleMs);
        QCOMPARE(links->count(), forwarded ? 1 : 0);
        QCOMPARE(desktop.urls, QList<QUrl>());
        QVERIFY(ShowsPage());
    }

    void nothingLeavesThePanelWithoutAClick_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("window.open") << QByteArray("window.open('http://offer.tavistel.invalid/popup')");
        QTest::newRow("location") << QByteArray("location = 'http://offer.tavistel.invalid/away'");
        QTest::newRow("a link clicked by the script") << QByteArray("document.getElementById('offer').click()");
    }

    void nothingLeavesThePanelWithoutAClick()
    {
        QFETCH(QByteArray, script);
        LocalHttpServer server;
        server.page = TestPage("<a id=\"offer\" href=\"http://offer.tavistel.invalid/deal\" style=\"" + QByteArray(kBox)
                               + "\">Go</a><script>setTimeout(function() { " + script
                               + "; document.title = 'done'; }, 200)</script>");
        ShowRealPage(server.Address());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(Web()->View()->title(), QStringLiteral("done"), 10000);
        QTest::qWait(kSettleMs);
        QCOMPARE(Links(), QList<QUrl>());
        QCOMPARE(desktop.urls, QList<QUrl>());
        QVERIFY(ShowsPage());
    }

    void aClickLeavesThePanelOnce_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // relative to the page
        QTest::newRow("a new window through redirects")
            << QByteArray("<a target=\"_blank\" href=\"/track\" style=\"%BOX%\">Go</a>") << "/track";
        QTest::newRow("window.open, and again on a timer")
            << QByteArray("<a href=\"#\" style=\"%BOX%\" onclick=\"function open() { "
                          "window.open('http://offer.tavistel.invalid/opened') } open(); setInterval(open, 100); "
                          "return false\">Go</a>")
            << "http://offer.tavistel.invalid/opened";
        QTest::newRow("a framed link whose page redirects, again and again")
            << QByteArray("<iframe src=\"/frame\" style=\"%BOX%\"></iframe>") << "http://offer.tavistel.invalid/landed";
        QTest::newRow("location, and again on a timer")
            << QByteArray("<a href=\"#\" style=\"%BOX%\" onclick=\"function go() { "
                          "location = 'http://offer.tavistel.invalid/again' } go(); setInterval(go, 100); "
                          "return false\">Go</a>")
            << "http://offer.tavistel.invalid/again";
    }

    void aClickLeavesThePanelOnce()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        LocalHttpServer server;
        server.page = TestPage(body.replace("%BOX%", kBox));
        // A click tracker: two redirects, then a page that sends the whole
        // window on, and keeps trying.
        server.otherPages["/frame"]
            = TestPage("<a href=\"/track\" style=\"display:block;height:60px;background:orange\">Go</a>");
        server.redirects["/track"] = "/go";
        server.redirects["/go"] = "/land";
        server.otherPages["/land"] = TestPage("<script>function go() { top.location = "
                                              "'http://offer.tavistel.invalid/landed' } go(); setInterval(go, 100)"
                                              "</script>");
        ShowRealPage(server.Address());
        if (QTest::currentTestFailed())
            return;
        ClickPage(kInBox);
        QTRY_VERIFY_WITH_TIMEOUT(links->count() >= 1, 10000);
        QTest::qWait(kSettleMs);
        QCOMPARE(Links(), QList<QUrl>{server.Address().resolved(QUrl(expected))});
        QCOMPARE(desktop.urls, QList<QUrl>());
    }

    void thePageShowsNoBoxesAndGetsNoPermissions()
    {
        LocalHttpServer server;
        server.page = TestPage("<input type=\"file\" style=\"" + QByteArray(kBox)
                               + "\"><script>alert('Hello'); var answers = 'confirm ' + confirm('Sure?') + ', "
                                 "prompt ' + prompt('Name?', 'x'); Notification.requestPermission().then(function(p) { "
                                 "document.title = answers + ', notifications ' + p; });</script>");
        DialogWatch dialogs;
        ShowRealPage(server.Address());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(Web()->View()->title(),
                                  QStringLiteral("confirm false, prompt null, notifications denied"), 10000);
        ClickPage(kInBox); // the file field
        QTest::qWait(kSettleMs);
        QCOMPARE(dialogs.shown, QStringList());
    }

    void aBusyOrEndedRendererBringsThePictureBack_data()
    {
        QTest::addColumn<Trouble>("trouble");
        QTest::newRow("a script that never ends") << Trouble::Loop;
        // On a loaded machine the loop gets a part of a core, and wants all of it.
        QTest::newRow("a script that never ends, on a shared core") << Trouble::LoopOnASharedCore;
        QTest::newRow("the renderer killed") << Trouble::Killed;
    }

    void aBusyOrEndedRendererBringsThePictureBack()
    {
        QFETCH(Trouble, trouble);
        LocalHttpServer server;
        const bool busy = trouble != Trouble::Killed;
        if (busy)
            server.page
                = TestPage("<script>onload = function() { setTimeout(function() { for (;;) {} }, 1000) }</script>");
        const int backOffMs = 2000;
        // Busy for a second running; the killed one is watched as in the window.
        ShowRealPage(server.Address(), busy ? WebExplorer::BusyLimits{100, 10, 0.8} : WebExplorer::kBusyLimits,
                     backOffMs);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Web()); // the script waits a second: time to read its renderer
        const qint64 renderer = Web()->View()->page()->renderProcessPid();
        QVERIFY(renderer > 0);
        std::optional<SharedCore> shared;
        if (trouble == Trouble::LoopOnASharedCore) {
            shared.emplace(pid_t(renderer));
            QVERIFY(shared->ok);
        }
        if (trouble == Trouble::Killed)
            QCOMPARE(kill(pid_t(renderer), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->Browser(), 10000);
        shared.reset();
        QVERIFY(ShowsPicture());
        QVERIFY(!panel->PageShown());
        // The renderer goes with the browser: nothing keeps the processor busy.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(renderer)), 10000);
        // Not loaded again during the back-off, though ticks find the server reachable.
        const int checksAtDrop = int(checks->count());
        QTRY_VERIFY_WITH_TIMEOUT(checks->count() >= checksAtDrop + 5, 10000);
        QCOMPARE(server.gets, 1);
        QVERIFY(ShowsPicture());
        // Afterwards it is.
        QTRY_COMPARE_WITH_TIMEOUT(server.gets, 2, 15000);
    }
};

int main(int argc, char* argv[])
{
    CCorvidApp::PrepareWebEngine();
    QApplication app(argc, argv);
    TestAds test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ads.moc"
