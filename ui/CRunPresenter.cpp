/*
 * Tracks one run from its per-job status reports: Begin sets the job count, OnJobStatus counts
 * ended jobs and decides whether the run controls show, and End clears it all. StatusText and
 * Title turn this state into row texts and the window title.
 */
#include "ui/CRunPresenter.h"

#include "engine/ConvertStatus.h"

QString CRunPresenter::StatusText(int jobStatus)
{
    switch (jobStatus) {
    case StatusRunning: return QStringLiteral("Converting...");
    case StatusStopped: return QStringLiteral("Stopped");
    case StatusFinished: return QStringLiteral("Finished");
    case StatusFailed: return QStringLiteral("Failed");
    }
    return QString();
}

void CRunPresenter::Begin(int count)
{
    jobCount = count;
    ended = 0;
    running = false;
}

bool CRunPresenter::OnJobStatus(int index, int value)
{
    // A report for an index outside the run leaves the state as it is.
    if (index < 0 || index >= jobCount)
        return running;
    switch (value) {
    case StatusRunning: running = true; break;
    case StatusStopped:
    case StatusFinished:
    case StatusFailed:
        ++ended;
        // The last job's end gives the controls back, whether or not it was the last row.
        if (index + 1 == jobCount)
            running = false;
        break;
    }
    return running;
}

void CRunPresenter::End()
{
    running = false;
    jobCount = 0;
    ended = 0;
}

QString CRunPresenter::Title() const
{
    // With no jobs counted, the title is the bare name.
    if (jobCount == 0)
        return QStringLiteral("Tavistel");
    return QStringLiteral("Tavistel \u2014 %1/%2").arg(ended).arg(jobCount);
}
