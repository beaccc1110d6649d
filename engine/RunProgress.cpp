#include "engine/RunProgress.h"

#include "engine/CorvidEng.h"

#include <algorithm>

RunProgress::RunProgress(CorvidEng& engine)
    : engine(engine)
{
}

bool RunProgress::WasSkipped(int index) const
{
    return index >= 0 && index < static_cast<int>(kept.size()) && kept[static_cast<size_t>(index)];
}

void RunProgress::OnReport(int kind, int index, int value, int reply)
{
    switch (kind) {
    case NotifyEngineStatus:
        if (value == StatusRunning)
            Begin();
        break;
    case NotifyAskOverwrite:
        if (reply != 1 && index >= 0 && index < static_cast<int>(kept.size()))
            kept[static_cast<size_t>(index)] = true;
        break;
    case NotifyJobStatus: OnJobStatus(index, value); break;
    default: break;
    }
}

void RunProgress::Begin()
{
    jobCount = engine.JobCount();
    kept.assign(static_cast<size_t>(jobCount), false);
    bar = 0;
    finished = failed = stopped = skipped = ended = 0;
}

void RunProgress::Count(int index, int value)
{
    ++ended;
    if (value == StatusFinished)
        ++finished;
    else if (value == StatusFailed)
        ++failed;
    else if (WasSkipped(index))
        ++skipped;
    else
        ++stopped;
}

void RunProgress::MoveBar(int position)
{
    bar = std::max(bar, std::clamp(position, 0, 100));
}

void RunProgress::OnJobStatus(int index, int value)
{
    if (index < 0 || index >= jobCount)
        return;
    if (engine.ConvertsInParallel()) {
        // The engine keeps the whole run's position; nothing to move here.
        const bool final = value == StatusFinished || value == StatusFailed || value == StatusStopped;
        if (final)
            Count(index, value);
        if (value == StatusProgress || final)
            MoveBar(ended == jobCount ? 100 : engine.progressPos.load());
        return;
    }
    switch (value) {
    case StatusProgress: MoveBar(engine.progressPos); break;
    case StatusFinished:
        Count(index, value);
        engine.progressBase = engine.progressPos.load();
        MoveBar(index + 1 == jobCount ? 100 : engine.progressPos.load());
        break;
    case StatusFailed:
    case StatusStopped:
        Count(index, value);
        // The next book's steps start one share further on.
        MoveBar(engine.progressBase + engine.jobShare);
        engine.progressBase = bar;
        break;
    default: break;
    }
}
