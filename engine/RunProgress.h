#pragma once

#include <vector>

class CorvidEng;

// The bar of a run, 0..100, and how its books ended, worked out from the
// engine's reports alone: the one place that does this arithmetic, for the
// engine's own progress fields and for every front end (the command line,
// the window). It reads the engine, never writes it.
//
// A book is worth a share of the bar (100 / the job count) in six steps of
// share / 6; each progress report of a book is one more step. One after
// another, a converted book leaves the bar where its steps took it, and any
// other end (failed, stopped, its existing target kept) moves the bar a
// whole share on from where the book began. When books convert at once,
// every book that ended counts a whole share and those still converting
// their steps. Once every book has ended the bar is full; it never goes back.
//
// Feed it every report the engine's callback receives (kind, index, value)
// with the reply the front end gave (the answer to NotifyAskOverwrite, 1 =
// replace). The engine's report that a run starts begins a new count (bar 0,
// every counter 0), taking the job count and whether books convert at once
// from the engine. One thread at a time: call it from the callback, or
// under the lock the callback takes.
class RunProgress {
public:
    explicit RunProgress(const CorvidEng& engine);

    void OnReport(int kind, int index, int value, int reply = 0);
    // A new count for `jobCount` books; the engine's start report calls it
    // with the engine's own numbers.
    void Begin(int jobCount, bool atOnce);

    int Bar() const { return bar; } // 0..100, never goes back during a run
    // What the books that ended are worth together: one after another, where
    // the bar stood when the current book began.
    int Base() const;
    int Finished() const { return finished; }
    int Failed() const { return failed; }
    int Stopped() const { return stopped; } // ended by a stop, not skipped
    int Skipped() const { return skipped; } // kept an existing target
    int Ended() const { return ended; }     // jobs with a final status
    // True when the job ended with its existing target kept.
    bool WasSkipped(int index) const;

private:
    struct Job {
        int steps = 0;     // progress reports so far
        int final = 0;     // its final status; 0 while it has none
        bool kept = false; // its existing target was not replaced
    };
    void OnJobStatus(int index, int value);
    void Count(int index, int value);
    int Worth(const Job& job) const;
    // What the jobs are worth on the bar: all of them, or those that ended.
    int Sum(bool endedOnly) const;

    const CorvidEng& engine;
    std::vector<Job> jobs;
    bool atOnce = false; // books convert at once
    int share = 0;
    int bar = 0;
    int finished = 0;
    int failed = 0;
    int stopped = 0;
    int skipped = 0;
    int ended = 0;
};
