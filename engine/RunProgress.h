#pragma once

#include <vector>

class CorvidEng;

// What a front end shows of a run, worked out from the engine's reports the
// same way for the command line and the window: the bar position 0..100 and
// how many books finished, failed, were stopped or skipped.
//
// Feed it every report the engine's callback receives (kind, index, value)
// with the reply the front end gave (the answer to NotifyAskOverwrite, 1 =
// replace). It moves the engine's progressBase as a job ends, so the next job's
// steps start one share further on (when books convert at once the engine
// keeps the whole run's position itself). One thread at a time: call it from the
// callback, or under the lock the callback takes.
class RunProgress {
public:
    explicit RunProgress(CorvidEng& engine);

    // Takes one report. The engine's report that a run starts begins a new
    // count (bar 0, every counter 0).
    void OnReport(int kind, int index, int value, int reply = 0);

    int Bar() const { return bar; } // 0..100, never goes back during a run
    int Finished() const { return finished; }
    int Failed() const { return failed; }
    int Stopped() const { return stopped; } // ended by a stop, not skipped
    int Skipped() const { return skipped; } // kept an existing target
    int Ended() const { return ended; }     // jobs with a final status
    // True when the job ended with its existing target kept.
    bool WasSkipped(int index) const;

private:
    void Begin();
    void OnJobStatus(int index, int value);
    void MoveBar(int position);
    void Count(int index, int value);

    CorvidEng& engine;
    int jobCount = 0;
    std::vector<bool> kept; // per job: its existing target was not replaced
    int bar = 0;
    int finished = 0;
    int failed = 0;
    int stopped = 0;
    int skipped = 0;
    int ended = 0; // jobs with a final status
};
