#include "EngineTestSupport.h"

#include "engine/RunProgress.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Feeds a RunProgress from the engine's callback, as a front end does, and
// keeps every bar position it showed.
struct ProgressFront {
    explicit ProgressFront(CorvidEng& engine)
        : engine(engine)
        , progress(engine)
    {
        engine.SetCallback(&ProgressFront::Callback, this);
    }
    ~ProgressFront() { engine.SetCallback(nullptr, nullptr); }
    // One whole run of the engine's job list.
    bool Run()
    {
        if (!engine.Start())
            return false;
        engine.WaitForWorker();
        return true;
    }
    static int Callback(void* data, int kind, int index, int value)
    {
        auto* self = static_cast<ProgressFront*>(data);
        const int reply = kind == NotifyAskOverwrite ? self->overwriteReply : 0;
        self->progress.OnReport(kind, index, value, reply);
        self->bars.push_back(self->progress.Bar());
        self->enginePositions.push_back(self->engine.progressPos);
        return reply;
    }
    CorvidEng& engine;
    RunProgress progress;
    int overwriteReply = 0;
    std::vector<int> bars;
    std::vector<int> enginePositions; // progressPos as each report came
};

} // namespace

TEST(RunProgress, MovesTheBarOneShareForEveryBookWhateverItsEnd)
{
    // Four books (share 25, step 4): one converts in full, one fails after a
    // step, one keeps its existing target, the last converts.
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    for (const char* name : {"/in/a.azw", "/in/b.azw", "/in/c.azw", "/in/d.azw"})
        engine.AddJob(QString::fromUtf8(name));
    QFile kept(out.filePath(QStringLiteral("c.epub")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    engine.convert = [](FakeEng& e, const QString& source, const QString&) {
        e.TickJobProgress();
        if (source.endsWith(QStringLiteral("b.azw")))
            return false;
        for (int stage = 0; stage < 5; ++stage)
            e.TickJobProgress();
        return true;
    };
    ProgressFront front(engine);
    ASSERT_TRUE(front.Run());

    // a: 4..24, and b starts from there; b fails at 28 and the bar moves one
    // share on from 24, to 49; c is skipped: 74; d: 78..98, then 100 as the
    // last book finishes.
    std::vector<int> moves;
    for (int bar : front.bars) {
        if (moves.empty() || moves.back() != bar)
            moves.push_back(bar);
    }
    EXPECT_EQ(moves, (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 49, 74, 78, 82, 86, 90, 94, 98, 100}));
    // The engine's own position is the same bar, at every report.
    EXPECT_EQ(front.enginePositions, front.bars);
    EXPECT_EQ(front.progress.Finished(), 2);
    EXPECT_EQ(front.progress.Failed(), 1);
    EXPECT_EQ(front.progress.Skipped(), 1);
    EXPECT_EQ(front.progress.Stopped(), 0);
    EXPECT_TRUE(front.progress.WasSkipped(2));
    EXPECT_FALSE(front.progress.WasSkipped(1));

    // The next run starts from nothing.
    engine.ClearJobs();
    engine.AddJob(QStringLiteral("/in/e.azw"));
    front.bars.clear();
    ASSERT_TRUE(front.Run());
    EXPECT_EQ(front.bars.front(), 0);
    EXPECT_EQ(front.progress.Bar(), 100);
    EXPECT_EQ(front.progress.Finished(), 1);
    EXPECT_EQ(front.progress.Failed() + front.progress.Skipped(), 0);
}

TEST(RunProgress, AStoppedRunCountsItsStoppedBooksAndNeverGoesBack)
{
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    for (const char* name : {"/in/a.azw", "/in/b.azw", "/in/c.azw"})
        engine.AddJob(QString::fromUtf8(name));
    engine.convert = [](FakeEng& e, const QString&, const QString&) {
        e.TickJobProgress();
        e.TickJobProgress();
        e.RequestStop();
        return false;
    };
    ProgressFront front(engine);
    ASSERT_TRUE(front.Run());

    EXPECT_EQ(front.progress.Stopped(), 3); // the one converting and the two waiting
    EXPECT_EQ(front.progress.Finished() + front.progress.Failed() + front.progress.Skipped(), 0);
    EXPECT_TRUE(std::is_sorted(front.bars.begin(), front.bars.end()));
    EXPECT_LE(front.progress.Bar(), 100);
}

namespace {

struct Report {
    int kind;
    int index;
    int value;
    int reply = 0;
};
Report Turn(int job)
{
    return {NotifyJobStatus, job, StatusRunning};
}
Report Step(int job)
{
    return {NotifyJobStatus, job, StatusProgress};
}
Report End(int job, int status)
{
    return {NotifyJobStatus, job, status};
}
Report Ask(int job, int reply)
{
    return {NotifyAskOverwrite, job, 0, reply};
}
// A job's turn with `steps` progress reports.
std::vector<Report> Steps(int job, int steps)
{
    std::vector<Report> reports{Turn(job)};
    reports.insert(reports.end(), static_cast<size_t>(steps), Step(job));
    return reports;
}
std::vector<Report> operator+(std::vector<Report> a, const std::vector<Report>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct BarCase {
    const char* name;
    int jobs;
    bool atOnce;
    std::vector<Report> reports;
    std::vector<int> moves; // every bar position shown, repeats left out
};

} // namespace

TEST(RunProgress, MovesTheBarFromTheReportsAloneOneAfterAnotherAndAtOnce)
{
    FakeEng engine; // only for the start report, which is not used here
    const BarCase cases[] = {
        // Share 50, step 8: a converted book leaves the bar where its steps
        // took it; the last one fills it.
        {"two books convert",
         2,
         false,
         Steps(0, 6) + std::vector{End(0, StatusFinished)} + Steps(1, 6) + std::vector{End(1, StatusFinished)},
         {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100}},
        // Share 25, step 4: a failed, a kept and a stopped book each move it a
        // share on from where it began.
        {"failed, kept and stopped books",
         4,
         false,
         Steps(0, 2) + std::vector{End(0, StatusFailed)} + Steps(1, 0) + std::vector{Ask(1, 0), End(1, StatusStopped)}
             + Steps(2, 3) + std::vector{End(2, StatusFinished)} + Steps(3, 1) + std::vector{End(3, StatusStopped)},
         {4, 8, 25, 50, 54, 58, 62, 66, 100}},
        {"a stop while the first of three converts",
         3,
         false,
         Steps(0, 1) + std::vector{End(0, StatusStopped), End(1, StatusStopped), End(2, StatusStopped)},
         {5, 33, 66, 100}},
        // More steps than six take the bar past the book's share; its failure
        // does not take the bar back.
        {"a failure after many steps",
         2,
         false,
         Steps(0, 7) + std::vector{End(0, StatusFailed)} + Steps(1, 1),
         {8, 16, 24, 32, 40, 48, 56, 58}},
        // 150 books are worth nothing each: the bar moves only when all have ended.
        {"more books than the bar has places", 150, false, Steps(0, 6) + std::vector{End(0, StatusFinished)}, {0}},
        // At once (share 50, step 8): the steps of both books add up, and a
        // book that ended, converted or not, counts its whole share.
        {"two books at once",
         2,
         true,
         std::vector{Turn(0), Turn(1), Step(0), Step(1), Step(0), End(1, StatusFailed), Step(0),
                     End(0, StatusFinished)},
         {8, 16, 24, 66, 74, 100}},
        {"four books at once, one converted early",
         4,
         true,
         std::vector{Turn(0), Turn(1), Step(0), Step(0), End(0, StatusFinished), Step(1), Turn(2), Step(2),
                     End(1, StatusFinished), End(2, StatusFinished), Turn(3), Step(3), End(3, StatusFinished)},
         {4, 8, 25, 29, 33, 54, 75, 79, 100}},
    };
    for (const BarCase& c : cases) {
        RunProgress progress(engine);
        progress.Begin(c.jobs, c.atOnce);
        std::vector<int> moves{progress.Bar()};
        for (const Report& r : c.reports) {
            progress.OnReport(r.kind, r.index, r.value, r.reply);
            if (moves.back() != progress.Bar())
                moves.push_back(progress.Bar());
        }
        if (moves.size() > 1 && moves.front() == 0)
            moves.erase(moves.begin());
        EXPECT_EQ(moves, c.moves) << c.name;
    }
}
