/*
 * Turns the engine's reports into the run's bar and end counters, keeping a step count and a final
 * status per job and summing what each job is worth after every job report.
 */
#include "engine/RunProgress.h"

#include "engine/CorvidEng.h"

#include <algorithm>

namespace {
// Steps a book's share is cut into.
constexpr int kStepsPerJob = 6;
} // namespace

RunProgress::RunProgress(const CorvidEng& engine)
    : engine(engine)
{
}

bool RunProgress::WasSkipped(int index) const
{
    return index >= 0 && index < static_cast<int>(jobs.size()) && jobs[static_cast<size_t>(index)].kept;
}

void RunProgress::OnReport(int kind, int index, int value, int reply)
{
    switch (kind) {
    case NotifyEngineStatus:
        if (value == StatusRunning)
            Begin(engine.JobCount(), engine.ConvertsInParallel());
        break;
    case NotifyAskOverwrite:
        // Any reply other than 1, including the default 0, marks the job's target as kept.
        if (reply != 1 && index >= 0 && index < static_cast<int>(jobs.size()))
            jobs[static_cast<size_t>(index)].kept = true;
        break;
    case NotifyJobStatus: OnJobStatus(index, value); break;
    default: break;
    }
}

void RunProgress::Begin(int jobCount, bool convertAtOnce)
{
    const int count = std::max(jobCount, 0);
    jobs.assign(static_cast<size_t>(count), Job{});
    atOnce = convertAtOnce;
    // Integer division drops the remainder. With 3 jobs the share is 33, and a step is worth 33 /
    // 6 = 5.
    share = count > 0 ? 100 / count : 0;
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

int RunProgress::Worth(const Job& job) const
{
    const int steps = job.steps * (share / kStepsPerJob);
    // With 3 sequential jobs, a finished job keeps its steps, for example 6 × 5 = 30. A failed job
    // is worth the whole 33.
    if (job.final == 0 || (job.final == StatusFinished && !atOnce))
        return steps;
    return share;
}

int RunProgress::Sum(bool endedOnly) const
{
    int sum = 0;
    for (const Job& job : jobs) {
        if (!endedOnly || job.final != 0)
            sum += Worth(job);
    }
    return sum;
}

int RunProgress::Base() const
{
    return std::min(Sum(true), 100);
}

void RunProgress::OnJobStatus(int index, int value)
{
    if (index < 0 || index >= static_cast<int>(jobs.size()))
        return;
    Job& job = jobs[static_cast<size_t>(index)];
    switch (value) {
    case StatusProgress: ++job.steps; break;
    case StatusFinished:
    case StatusFailed:
    case StatusStopped:
        // Only the first final status of a job counts, so each counter counts a job at most once.
        if (job.final != 0)
            return;
        job.final = value;
        Count(index, value);
        break;
    default: return;
    }
    int position = Sum(false);
    // Once every job has ended the bar is set to 100, which covers rounding losses such as 3 × 33
    // = 99.
    if (ended == static_cast<int>(jobs.size()))
        position = 100;
    bar = std::max(bar, std::clamp(position, 0, 100));
}
