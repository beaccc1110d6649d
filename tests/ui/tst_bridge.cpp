// The bridge between the worker and the window: a question from another
// thread is answered on the window's thread while the asker waits; once the
// window is closing no report waits for it.
#include "engine/AzwEpubEng.h"
#include "ui/EngineBridge.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <future>

class TestBridge : public QObject {
    Q_OBJECT

private slots:
    void aQuestionFromTheWorkerIsAnsweredOnTheWindowsThread()
    {
        AzwEpubEng engine;
        EngineBridge bridge(engine);
        QThread* askedOn = nullptr;
        bridge.askOverwrite = [&](int index) {
            askedOn = QThread::currentThread();
            return index == 3;
        };
        auto reply
            = std::async(std::launch::async, [&] { return EngineBridge::Callback(&bridge, NotifyAskOverwrite, 3, 0); });
        QTRY_VERIFY(reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(reply.get(), 1);
        QCOMPARE(askedOn, QThread::currentThread());
    }

    void afterCloseNoReportWaits()
    {
        AzwEpubEng engine;
        EngineBridge bridge(engine);
        bool asked = false;
        bridge.askOverwrite = [&](int) { return asked = true; };
        bridge.tellStopped = [&] { asked = true; };
        auto pending
            = std::async(std::launch::async, [&] { return EngineBridge::Callback(&bridge, NotifyAskOverwrite, 0, 0); });
        // The window closes before it returns to its event loop.
        QThread::msleep(50);
        bridge.Close();
        QCOMPARE(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        QCOMPARE(pending.get(), 0);
        auto stopped = std::async(
            std::launch::async, [&] { return EngineBridge::Callback(&bridge, NotifyEngineStatus, -1, StatusStopped); });
        QCOMPARE(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        QCoreApplication::processEvents();
        QVERIFY(!asked);
    }
};

QTEST_MAIN(TestBridge)
#include "tst_bridge.moc"
