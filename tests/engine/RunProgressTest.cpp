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
        return reply;
    }
    CorvidEng& engine;
    RunProgress progress;
    int overwriteReply = 0;
    std::vector<int> bars;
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
        e.BeginJobProgress();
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
        e.BeginJobProgress();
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
