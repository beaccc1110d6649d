/*
 * Turns the engine's reports, which arrive on its worker threads through Callback, into signals
 * for the window's thread. OnReport updates the run state under m_mutex and emits signals, which
 * cross threads queued. For the overwrite question and the stop notice, it makes the worker wait
 * in RunOnWindowThread until the window's thread has answered. That wait, on m_answered, ends when
 * an answer comes or when Close is called; after Close every question answers 0 at once.
 */
#include "ui/EngineBridge.h"

#include "engine/CorvidEng.h"

#include <QThread>

#include <chrono>
#include <memory>
#include <thread>

EngineBridge::EngineBridge(CorvidEng& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_ends(engine)
{
    // The handler runs on whichever thread the engine calls it from; emitting the signal carries
    // the text to its receivers.
    m_engine.SetNoticeHandler([this](const QString& text) { emit notice(text); });
}

int EngineBridge::Callback(void* userData, int kind, int index, int value)
{
    // Without a bridge, every report is answered with 0.
    return userData ? static_cast<EngineBridge*>(userData)->OnReport(kind, index, value) : 0;
}

bool EngineBridge::RunActive() const
{
    std::lock_guard lock(m_mutex);
    return m_runActive;
}

void EngineBridge::Close()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock before notifying, so a waiter's predicate cannot miss it.
        m_closing = true;
    }
    m_answered.notify_all();
}

int EngineBridge::OnReport(int kind, int index, int value)
{
    if (kind == NotifyAskOverwrite) {
        // One box at a time: a second would open inside the first's wait,
        // which could not return its answer before the second's.
        std::unique_lock turn(m_questionTurn, std::try_to_lock);
        if (!turn.owns_lock()) {
            ++m_questionsWaiting;
            turn.lock();
            --m_questionsWaiting;
        }
        // With no askOverwrite handler set, the answer is 0, which means No.
        return RunOnWindowThread([this, index] { return askOverwrite && askOverwrite(index) ? 1 : 0; });
    }
    bool allEnded = false;
    {
        std::lock_guard lock(m_mutex);
        if (kind == NotifyEngineStatus && value == StatusRunning)
            m_runActive = true;
        m_ends.OnReport(kind, index, value);
        // For example, with 3 jobs, the report that brings Ended to 3 sees allEnded true.
        allEnded = m_ends.Ended() == m_engine.JobCount();
    }
    if (kind == NotifyJobStatus) {
        emit jobStatus(index, value);
        // The run's last book to end, not the last in the list: when books
        // convert at once it may end first.
        if (value == StatusFinished && allEnded)
            std::this_thread::sleep_for(fullBarPause);
        return 0;
    }
    if (kind != NotifyEngineStatus)
        return 0;
    // The notice runs to its end before engineStatus is emitted, because RunOnWindowThread waits
    // for it.
    if (value == StatusStopped)
        RunOnWindowThread([this] {
            if (tellStopped)
                tellStopped();
            return 0;
        });
    if (value == StatusStopped || value == StatusFinished) {
        std::lock_guard lock(m_mutex);
        m_runActive = false;
    }
    emit engineStatus(value);
    return 0;
}

int EngineBridge::RunOnWindowThread(const std::function<int()>& call)
{
    // On the window's own thread the call runs directly; waiting for a queued call here would
    // never end.
    if (QThread::currentThread() == thread())
        return call();
    struct Answer {
        bool given = false;
        int value = 0;
    };
    // The answer is shared with the queued call, so that call can still write to it after this
    // function has returned.
    auto answer = std::make_shared<Answer>();
    {
        std::lock_guard lock(m_mutex);
        // Once closing, nothing is queued and the answer is 0.
        if (m_closing)
            return 0;
    }
    QMetaObject::invokeMethod(
        this,
        [this, answer, call] {
            {
                std::lock_guard lock(m_mutex);
                // Close may come between queuing and running; the call is then skipped and the
                // waiter is released by Close.
                if (m_closing)
                    return;
            }
            const int value = call();
            {
                std::lock_guard lock(m_mutex);
                answer->value = value;
                answer->given = true;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wakeups; the wait ends only on an answer or on Close.
    m_answered.wait(lock, [&] { return answer->given || m_closing; });
    return answer->given ? answer->value : 0;
}
