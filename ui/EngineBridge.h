#pragma once

#include "engine/RunProgress.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class CorvidEng;

// Carries the engine's reports onto the window's thread as typed signals.
// Reports from the worker are queued; the two that need the window while the
// worker waits (the overwrite question, the stop notice) are run on the
// window's thread and waited for, never from the window's own thread (which
// would deadlock), and never once Close() was called: then they answer No at
// once. Queued reports keep their order, the questions' among them. When
// books convert at once, one question is open at a time: another lane's
// waits for its answer before it reaches the window.
class EngineBridge : public QObject {
    Q_OBJECT

public:
    explicit EngineBridge(CorvidEng& engine, QObject* parent = nullptr);

    // The engine's StatusCallback; userData is the bridge.
    static int Callback(void* userData, int kind, int index, int value);

    // Asked on the window's thread: may job `index`'s existing target go?
    std::function<bool(int index)> askOverwrite;
    // Shown on the window's thread when a run has stopped.
    std::function<void()> tellStopped;
    // How long the worker waits after the last book has finished, so that
    // the full bar stays in sight a moment; set while no run goes on.
    std::chrono::milliseconds fullBarPause{500};

    // From Start until the worker's last report (its final engine status).
    bool RunActive() const;
    // Lanes whose overwrite question waits for the one that is open.
    int QuestionsWaiting() const { return m_questionsWaiting; }
    // No report may wait for the window any more.
    void Close();

signals:
    void engineStatus(int value);
    void jobStatus(int index, int value);
    void notice(const QString& text);

private:
    int OnReport(int kind, int index, int value);
    int RunOnWindowThread(const std::function<int()>& call);

    CorvidEng& m_engine;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_closing = false;
    bool m_runActive = false;
    RunProgress m_ends;        // which jobs have ended, under m_mutex
    std::mutex m_questionTurn; // held by the lane whose question is open
    std::atomic<int> m_questionsWaiting{0};
};
