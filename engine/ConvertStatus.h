#pragma once

// One numbering for the engine status, the job status and the reports.
enum ConvertStatus : int {
    StatusNone = 0,          // engine idle / job added, not queued
    StatusWaiting = 1,       // job waits for its turn
    StatusRunning = 2,       // engine running / job being converted
    StatusStopRequested = 3, // engine: stop asked, worker still ending
    StatusStopped = 4,       // run ended by a stop / job skipped or stopped
    StatusFinished = 5,      // run completed / job converted
    StatusFailed = 6,        // job failed
    StatusProgress = 7,      // progress step of the running job
};

// What a StatusCallback call reports.
enum NotifyKind : int {
    NotifyAskOverwrite = 1, // may the existing target of job `index` be replaced? reply 1 = yes (replace)
    NotifyEngineStatus = 2, // index -1, value = new engine status
    NotifyJobStatus = 3,    // index = job, value = new job status
};

// A front end's callback sees these numbers as plain ints: they are fixed.
static_assert(StatusNone == 0 && StatusWaiting == 1 && StatusRunning == 2 && StatusStopRequested == 3
                  && StatusStopped == 4 && StatusFinished == 5 && StatusFailed == 6 && StatusProgress == 7,
              "the status numbering is part of the callback contract");
static_assert(NotifyAskOverwrite == 1 && NotifyEngineStatus == 2 && NotifyJobStatus == 3,
              "the report kinds are part of the callback contract");

// (userData, kind, index, value) -> reply; the reply only counts for
// NotifyAskOverwrite. Called on the worker thread except for the engine
// status reports StatusRunning and StatusStopRequested, which come from the
// thread calling Start or RequestStop.
using StatusCallback = int (*)(void* userData, int kind, int index, int value);
