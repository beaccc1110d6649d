/*
 * Runs the conversion engine through FakeEng and Recorder: each test adds jobs, installs a convert
 * lambda that plays the tool's part, runs the worker to its end, then checks the reported events,
 * job statuses, failure reasons and the files written. The tests cover the order of state and
 * progress reports, stopping, overwrite questions, several books sharing one target on one or two
 * lanes, how target paths are built, which file kinds are accepted, lane start order and the debug
 * line the engine logs while a book waits. The lambdas run on the engine's worker threads, so
 * flags the test polls while the worker runs are atomics or are guarded by a mutex.
 */
#include "EngineTestSupport.h"

#include "base/Paths.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Writes the bytes over any existing file and returns the path, so a call can sit inside a target
// expression; a failed open is flagged through EXPECT, and the test goes on.
QString Touch(const QString& path, const QByteArray& bytes = "old")
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A missing or unreadable file reads as empty, so it never equals the "old" or "new" contents the
// tests look for.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waiting for the worker means every later check sees a finished run; a failed Start returns from
// this helper only, not from the calling test.
void RunToEnd(FakeEng& engine, Recorder& recorder)
{
    engine.SetCallback(&Recorder::Callback, &recorder);
    ASSERT_TRUE(engine.Start());
    engine.WaitForWorker();
}

} // namespace

TEST(Engine, ReportsEveryStateAndProgressStepOfAThreeJobRun)
{
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    // AddJob returns the new job's index, or a negative value when the file is refused.
    for (const char* name : {"/in/one.azw", "/in/two.AZW", "/in/three.azw"})
        ASSERT_GE(engine.AddJob(QString::fromUtf8(name)), 0);
    std::vector<int> positions;
    // Each job ticks twice before its position is recorded, so every entry is that job's starting
    // point plus two steps.
    engine.convert = [&](FakeEng& e, const QString& source, const QString&) {
        e.TickJobProgress();
        e.TickJobProgress();
        positions.push_back(e.progressPos);
        if (source.contains(QStringLiteral("two"))) {
            e.Fail(QStringLiteral("tool said no"));
            return false;
        }
        return true;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);

    // Every job is reported waiting before any runs; then each goes through running, two progress
    // reports and its end, and the engine's own reports carry index -1.
    const std::vector<Event> expected = {
        {NotifyEngineStatus, -1, StatusRunning},  {NotifyJobStatus, 0, StatusWaiting},
        {NotifyJobStatus, 1, StatusWaiting},      {NotifyJobStatus, 2, StatusWaiting},
        {NotifyJobStatus, 0, StatusRunning},      {NotifyJobStatus, 0, StatusProgress},
        {NotifyJobStatus, 0, StatusProgress},     {NotifyJobStatus, 0, StatusFinished},
        {NotifyJobStatus, 1, StatusRunning},      {NotifyJobStatus, 1, StatusProgress},
        {NotifyJobStatus, 1, StatusProgress},     {NotifyJobStatus, 1, StatusFailed},
        {NotifyJobStatus, 2, StatusRunning},      {NotifyJobStatus, 2, StatusProgress},
        {NotifyJobStatus, 2, StatusProgress},     {NotifyJobStatus, 2, StatusFinished},
        {NotifyEngineStatus, -1, StatusFinished},
    };
    EXPECT_EQ(recorder.Events(), expected);
    // The share is 100 / 3 rounded down.
    EXPECT_EQ(engine.jobShare, 33);
    // Each job takes two steps of 5 from where the last one left the bar: the
    // first converts (10), the failed second moves it a share on (10 + 33),
    // the third converts (53); the last job's end fills the bar.
    EXPECT_EQ(positions, (std::vector<int>{10, 20, 53}));
    // After a converted job the base stays where its steps left the bar (43 + 10 = 53); only the
    // run's final report lifts the position to 100.
    EXPECT_EQ(engine.progressBase, 53);
    EXPECT_EQ(engine.progressPos, 100);
    EXPECT_EQ(engine.status, StatusFinished);
    EXPECT_EQ(engine.currentJob, -1);
    // The target keeps the source's base name with epub in place of the suffix, even for the job
    // that failed.
    EXPECT_EQ(engine.GetJob(1).target, out.path() + QStringLiteral("/two.epub"));
    EXPECT_EQ(engine.JobReason(1), QStringLiteral("tool said no"));
    EXPECT_TRUE(engine.JobReason(0).isEmpty());
    EXPECT_EQ(engine.GetJob(2).status, StatusFinished);

    // A second run over a fresh list works, and an empty list just finishes.
    engine.ClearJobs();
    Recorder second;
    RunToEnd(engine, second);
    EXPECT_EQ(second.Events(),
              (std::vector<Event>{{NotifyEngineStatus, -1, StatusRunning}, {NotifyEngineStatus, -1, StatusFinished}}));
}

TEST(Engine, BooksConvertingAtOnceEachKeepTheirOwnReason)
{
    // Both books are converting when either fails, so the run's latest
    // current job is the wrong place for a reason.
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    engine.parallelJobs = 2;
    ASSERT_EQ(engine.AddJob(QStringLiteral("/in/first.azw")), 0);
    ASSERT_EQ(engine.AddJob(QStringLiteral("/in/second.azw")), 1);
    // Each Convert waits until both lanes are inside it, so the two books are converting at once
    // when they fail.
    std::atomic<int> started{0};
    engine.convert = [&](FakeEng& e, const QString& source, const QString&) {
        ++started;
        while (started < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (source.contains(QStringLiteral("first")))
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the second has set the current job
        e.Fail(FileNameOf(source) + QStringLiteral(" said no"));
        return false;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);
    // The 50 ms delay makes the first book fail last, after the second became current, yet its
    // reason must still land on job 0.
    EXPECT_EQ(engine.JobReason(0), QStringLiteral("first.azw said no"));
    EXPECT_EQ(engine.JobReason(1), QStringLiteral("second.azw said no"));
}

TEST(Engine, StopWhileTheFirstOfThreeConvertsStopsTheRest)
{
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    for (const char* name : {"/in/a.azw", "/in/b.azw", "/in/c.azw"})
        engine.AddJob(QString::fromUtf8(name));
    std::atomic<bool> converting{false};
    engine.convert = [&](FakeEng& e, const QString&, const QString&) {
        converting = true;
        // Convert blocks until RequestStop moves the engine out of StatusRunning, like a tool
        // interrupted mid-book.
        while (e.status == StatusRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    };
    Recorder recorder;
    engine.SetCallback(&Recorder::Callback, &recorder);
    ASSERT_TRUE(engine.Start());
    // Requesting the stop only once the first book is inside Convert makes it land mid-conversion,
    // not before the run began.
    while (!converting)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    engine.RequestStop();
    engine.RequestStop(); // a second request changes nothing
    engine.WaitForWorker();

    // Only the first book reached Convert; the two waiting books were never started.
    EXPECT_EQ(engine.converted.size(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine.GetJob(i).status, StatusStopped) << i;
    const std::vector<Event> events = recorder.Events();
    // The run ends with every job reported stopped in index order, the converting one included,
    // and then the engine's own stop.
    const std::vector<Event> tail(events.end() - 4, events.end());
    EXPECT_EQ(tail,
              (std::vector<Event>{{NotifyJobStatus, 0, StatusStopped},
                                  {NotifyJobStatus, 1, StatusStopped},
                                  {NotifyJobStatus, 2, StatusStopped},
                                  {NotifyEngineStatus, -1, StatusStopped}}));
    // Two RequestStop calls must still give exactly one stop-requested report.
    EXPECT_EQ(std::count(events.begin(), events.end(), Event{NotifyEngineStatus, -1, StatusStopRequested}), 1);
    EXPECT_EQ(engine.status, StatusStopped);
}

TEST(Engine, StopAfterTheLastBookStartedStillEndsStopped)
{
    FakeEng engine;
    engine.outputFolder = QStringLiteral("/nowhere");
    engine.AddJob(QStringLiteral("/in/a.azw"));
    engine.convert = [](FakeEng& e, const QString&, const QString&) {
        // The stop comes while the only book converts and that Convert still succeeds, so the job
        // keeps Finished while the run ends stopped.
        e.RequestStop();
        return true;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);
    EXPECT_EQ(engine.GetJob(0).status, StatusFinished);
    EXPECT_EQ(recorder.Events().back(), (Event{NotifyEngineStatus, -1, StatusStopped}));
}

TEST(Engine, AsksBeforeReplacingAnExistingTarget)
{
    // A reply of 1 lets the book replace the target; replies 0 and 2 leave the job stopped; with
    // no callback nobody is asked, and the old file is kept.
    struct Case {
        bool callback;
        int reply;
        bool converts;
        int status;
    } cases[] = {
        {true, 0, false, StatusStopped},
        {true, 2, false, StatusStopped},
        {true, 1, true, StatusFinished},
        {false, 1, false, StatusStopped},
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        // The existing target holds "old", so its contents after the run show whether Convert
        // wrote over it.
        const QString target = Touch(out.filePath(QStringLiteral("book.epub")));
        FakeEng engine;
        engine.outputFolder = out.path();
        engine.AddJob(QStringLiteral("/in/book.azw"));
        engine.convert = [](FakeEng&, const QString&, const QString& to) {
            Touch(to, "new");
            return true;
        };
        Recorder recorder;
        recorder.overwriteReply = c.reply;
        if (c.callback)
            engine.SetCallback(&Recorder::Callback, &recorder);
        ASSERT_TRUE(engine.Start());
        engine.WaitForWorker();
        EXPECT_EQ(engine.converted.size(), c.converts ? 1 : 0) << c.reply;
        EXPECT_EQ(engine.GetJob(0).status, c.status);
        EXPECT_EQ(ReadAll(target), c.converts ? QByteArray("new") : QByteArray("old"));
        if (c.callback) {
            const auto events = recorder.Events();
            // The question is asked exactly once, carrying the job's index 0 and value 0.
            EXPECT_EQ(std::count(events.begin(), events.end(), Event{NotifyAskOverwrite, 0, 0}), 1);
        }
    }

    // No question when there is nothing to replace.
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    engine.AddJob(QStringLiteral("/in/book.azw"));
    Recorder recorder;
    RunToEnd(engine, recorder);
    for (const Event& e : recorder.Events())
        EXPECT_NE(e.kind, NotifyAskOverwrite);
    EXPECT_EQ(engine.GetJob(0).status, StatusFinished);
}

TEST(Engine, ABookNeverReplacesTheTargetAnEarlierBookOfTheRunWrote)
{
    // Same name, different folders, one output folder: the second fails with
    // its reason even when replacing is allowed; the first book stays.
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    engine.AddJob(QStringLiteral("/a/book.azw"));
    engine.AddJob(QStringLiteral("/b/book.azw"));
    engine.convert = [](FakeEng&, const QString& from, const QString& to) {
        // Each book writes its own source path into the target, so the file's contents show which
        // book wrote it.
        Touch(to, from.toUtf8());
        return true;
    };
    Recorder recorder;
    recorder.overwriteReply = 1;
    RunToEnd(engine, recorder);
    EXPECT_EQ(engine.converted, QStringList{"/a/book.azw"});
    EXPECT_EQ(engine.GetJob(0).status, StatusFinished);
    EXPECT_EQ(engine.GetJob(1).status, StatusFailed);
    EXPECT_EQ(engine.JobReason(1), "another book of this run was written to " + out.filePath("book.epub"));
    EXPECT_EQ(ReadAll(out.filePath("book.epub")), QByteArray("/a/book.azw"));
    EXPECT_EQ(engine.status, StatusFinished);

    // A failed first book wrote nothing: the second may still be made.
    engine.convert = [](FakeEng&, const QString& from, const QString& to) {
        if (from.startsWith("/a/"))
            return false;
        Touch(to, from.toUtf8());
        return true;
    };
    // Removing the first part's file leaves nothing to replace; the same two jobs then run again.
    QFile::remove(out.filePath("book.epub"));
    RunToEnd(engine, recorder);
    EXPECT_EQ(engine.GetJob(1).status, StatusFinished);
    EXPECT_EQ(ReadAll(out.filePath("book.epub")), QByteArray("/b/book.azw"));

    // One target spelt two ways (a linked folder; a case-blind disk does the
    // same): still the same file, still never replaced.
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("real"));
    // link points at real, so link/book.AZW and real/book.azw both lead to real/book.epub.
    ASSERT_TRUE(QFile::link(root.filePath("real"), root.filePath("link")));
    FakeEng beside;
    beside.saveInSourceFolder = true;
    beside.AddJob(root.filePath("real/book.azw"));
    beside.AddJob(root.filePath("link/book.AZW"));
    // The lambda's /a/ branch matches none of these temporary paths, so both books would write if
    // the engine let them.
    beside.convert = engine.convert;
    RunToEnd(beside, recorder);
    EXPECT_EQ(beside.GetJob(0).status, StatusFinished);
    EXPECT_EQ(beside.GetJob(1).status, StatusFailed);
    EXPECT_EQ(ReadAll(root.filePath("real/book.epub")), root.filePath("real/book.azw").toUtf8());
}

TEST(Engine, AcceptsOnlyKindleBooksWhateverTheirCase)
{
    struct Case {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/books/Novel.azw", true},
        {"/books/Novel.AZW", true},
        {"/books/Novel.aZw", true},
        {"/books/Novel.azw3", true},
        {"/books/Novel.AZW3", true},
        {"/books/Novel.mobi", true},
        {"/books/Novel.MoBi", true},
        {"/books/Novel.prc", true},
        {"/books/Novel.PRC", true},
        {"/books/Novel", false},
        {"/books/Novel.", false},
        {"/my.books/Novel", false},
        {"/my.mobi/Novel", false},
        {"/books/Novel.epub", false},
        {"/books/Novel.kfx", false},
        {"/books/Novel.azw4", true},
        {"/books/Novel.AZW4", true},
        {"/books/Novel.azw.txt", false},
        {"/books/Novel.mobi ", false},
        {"azw", false},
        {"mobi", false},
    };
    FakeEng engine;
    int accepted = 0;
    for (const Case& c : cases) {
        // AcceptsFile and AddJob must agree, so every accepted path becomes a job and JobCount
        // equals the accepted cases.
        EXPECT_EQ(engine.AcceptsFile(QString::fromUtf8(c.path)), c.accepted) << c.path;
        EXPECT_EQ(engine.AddJob(QString::fromUtf8(c.path)) >= 0, c.accepted) << c.path;
        accepted += c.accepted ? 1 : 0;
    }
    EXPECT_EQ(engine.JobCount(), accepted);
    // Job 1 is the second accepted path, kept with the case it was given.
    EXPECT_EQ(engine.GetJob(1).source, QStringLiteral("/books/Novel.AZW"));
    // The index one past the last job gives an empty job with StatusNone, and -1 gives an empty
    // source.
    EXPECT_EQ(engine.GetJob(accepted).status, StatusNone);
    EXPECT_TRUE(engine.GetJob(-1).source.isEmpty());
    EXPECT_EQ(engine.SourceExtensions(), QStringLiteral("azw"));
    EXPECT_EQ(engine.TargetExtension(), QStringLiteral("epub"));
    // Every Kindle book first, so the dialog opens on it; "Files (*.azw)" kept.
    EXPECT_EQ(engine.OpenFileFilter(),
              QStringLiteral("Kindle books (*.azw *.azw3 *.azw4 *.mobi *.prc);;Files (*.azw)"));
    EXPECT_EQ(AzwEpubEng::BookKinds(), QStringLiteral(".azw, .azw3, .azw4, .mobi, .prc"));
}

// a.azw and a.mobi of one folder both make a.epub beside them: one after
// another or on two lanes, the first writes it and the second fails naming it.
TEST(Engine, BooksOfOneNameAndTwoKindsMakeOneTarget)
{
    // One lane converts the books in turn, two lanes convert them at once; either way the first
    // book writes the target and the second fails.
    for (int lanes : {1, 2}) {
        SCOPED_TRACE(lanes);
        QTemporaryDir books;
        FakeEng engine;
        engine.saveInSourceFolder = true;
        engine.parallelJobs = lanes;
        ASSERT_EQ(engine.AddJob(books.filePath("a.azw")), 0);
        ASSERT_EQ(engine.AddJob(books.filePath("a.mobi")), 1);
        // Any accepted suffix, upper-case PRC included, becomes epub in the given folder.
        EXPECT_EQ(engine.BuildTargetPath(books.path(), books.filePath("b.PRC")), books.filePath("b.epub"));
        engine.convert = [](FakeEng&, const QString& from, const QString& to) {
            Touch(to, from.toUtf8());
            return true;
        };
        Recorder recorder;
        recorder.overwriteReply = 1;
        RunToEnd(engine, recorder);
        EXPECT_EQ(engine.converted, QStringList{books.filePath("a.azw")});
        EXPECT_EQ(engine.GetJob(0).status, StatusFinished);
        EXPECT_EQ(engine.GetJob(1).status, StatusFailed);
        EXPECT_EQ(engine.JobReason(1), "another book of this run was written to " + books.filePath("a.epub"));
        EXPECT_EQ(ReadAll(books.filePath("a.epub")), books.filePath("a.azw").toUtf8());
    }
}

TEST(Engine, BuildsTargetsInTheOutputFolderOrBesideTheSource)
{
    struct Case {
        const char* folder;
        const char* source;
        const char* target;
    } cases[] = {
        {"/out", "/books/story.azw", "/out/story.epub"},
        {"/out///", "/books/story.azw", "/out/story.epub"},
        {"/", "/books/story.azw", "/story.epub"},
        {"/out", "/books/My.Novel.AZW", "/out/My.Novel.epub"},
        {"E:\\Out\\\\", "D:\\Books\\story.azw", "E:\\Out/story.epub"},
        {"", "story.azw", "story.epub"},
    };
    FakeEng engine;
    // Trailing separators on the folder collapse to one '/', a root folder gives /story.epub, only
    // the last suffix of a dotted name is replaced, a backslash folder keeps its own form with '/'
    // appended, and an empty folder gives a bare file name.
    for (const Case& c : cases)
        EXPECT_EQ(engine.BuildTargetPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.source)),
                  QString::fromUtf8(c.target))
            << c.source;

    // The worker's choice of folder, a book in the root included.
    struct Run {
        bool besideSource;
        const char* source;
        const char* target;
    } runs[] = {
        {true, "/books/story.azw", "/books/story.epub"},
        {true, "/story.azw", "/story.epub"},
        {false, "/books/story.azw", "/out/story.epub"},
    };
    for (const Run& r : runs) {
        FakeEng worker;
        // The folder's trailing '/' must not be doubled in the target.
        worker.outputFolder = QStringLiteral("/out/");
        worker.saveInSourceFolder = r.besideSource;
        worker.AddJob(QString::fromUtf8(r.source));
        QString seen;
        worker.convert = [&](FakeEng&, const QString&, const QString& target) {
            seen = target;
            return true;
        };
        Recorder recorder;
        RunToEnd(worker, recorder);
        EXPECT_EQ(seen, QString::fromUtf8(r.target));
        EXPECT_EQ(worker.GetJob(0).target, QString::fromUtf8(r.target));
    }
}

TEST(Engine, ATargetPathTooLongFailsThatJobOnly)
{
    FakeEng engine;
    // A folder name of over 300 characters makes every target too long, so Convert is never
    // reached.
    engine.outputFolder = QStringLiteral("/out/") + QString(300, QLatin1Char('x'));
    engine.AddJob(QStringLiteral("/in/a.azw"));
    engine.AddJob(QStringLiteral("/in/b.azw"));
    engine.convert = [](FakeEng&, const QString&, const QString&) { return true; };
    Recorder recorder;
    RunToEnd(engine, recorder);
    EXPECT_TRUE(engine.converted.isEmpty());
    EXPECT_EQ(engine.GetJob(0).status, StatusFailed);
    EXPECT_EQ(engine.GetJob(1).status, StatusFailed);
    EXPECT_TRUE(engine.JobReason(0).startsWith(QStringLiteral("The target path is too long")));
    // Failed jobs do not stop the run, which still ends finished.
    EXPECT_EQ(engine.status, StatusFinished);
}

TEST(Engine, DestroyingTheEngineEndsAndWaitsForItsWorker)
{
    std::atomic<bool> converting{false};
    std::atomic<bool> returned{false};
    {
        FakeEng engine;
        engine.outputFolder = QStringLiteral("/nowhere");
        engine.AddJob(QStringLiteral("/in/a.azw"));
        engine.convert = [&](FakeEng& e, const QString&, const QString&) {
            converting = true;
            // Convert returns only after the engine leaves StatusRunning, plus a further 20 ms.
            while (e.status == StatusRunning)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            returned = true;
            return false;
        };
        ASSERT_TRUE(engine.Start());
        while (!converting)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // returned is set only if the destructor waited for the worker to leave Convert.
    EXPECT_TRUE(returned);
}

TEST(Engine, HandsNoticesToItsDriver)
{
    FakeEng engine;
    engine.ReportNotice(QStringLiteral("nobody listens")); // no handler: nothing happens
    QStringList notices;
    engine.SetNoticeHandler([&](const QString& text) { notices << text; });
    engine.outputFolder = QStringLiteral("/nowhere");
    engine.AddJob(QStringLiteral("/in/a.azw"));
    engine.convert = [](FakeEng& e, const QString&, const QString&) {
        e.ReportNotice(QStringLiteral("The file does not exist!\nPath: /x"));
        return true;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);
    // The notice reaches the handler unchanged, line break included, though it was raised from
    // inside Convert.
    EXPECT_EQ(notices, QStringList{QStringLiteral("The file does not exist!\nPath: /x")});
}

TEST(Engine, TheUnbuiltPipelineFailsWithItsReason)
{
    AzwEpubEng engine;
    engine.outputFolder = QStringLiteral("/nowhere");
    engine.AddJob(QStringLiteral("/in/a.azw"));
    // No lambda is involved: AzwEpubEng's own Convert runs and must fail the job with a non-empty
    // reason.
    engine.Start();
    engine.WaitForWorker();
    EXPECT_EQ(engine.GetJob(0).status, StatusFailed);
    EXPECT_FALSE(engine.JobReason(0).isEmpty());
}

TEST(Engine, BooksConvertingAtOnceStartLargestFirstAndOneTargetInListOrder)
{
    const struct {
        const char* name;
        std::vector<qint64> sizes;
        std::vector<QString> keys;
        std::vector<int> order;
    } cases[] = {
        {"largest first", {10, 30, 20}, {"a", "b", "c"}, {1, 2, 0}},
        {"equal sizes keep list order", {5, 5, 5}, {"a", "b", "c"}, {0, 1, 2}},
        // A later book of a target waits for the earlier one: that one must
        // have started, or two lanes could wait for books nobody runs.
        {"one target in list order", {10, 10, 90, 90}, {"k", "l", "k", "l"}, {0, 1, 2, 3}},
        {"one target among others", {1, 50, 70, 30}, {"k", "x", "k", "y"}, {0, 1, 3, 2}},
        {"no books", {}, {}, {}},
    };
    // LaneOrder gives job indexes in start order; for sizes 1, 50, 70, 30 with keys k, x, k, y,
    // largest first would be 2, 1, 3, 0, but job 2 shares k with the earlier job 0, so 0 takes the
    // first place and 2 the last: 0, 1, 3, 2.
    for (const auto& c : cases)
        EXPECT_EQ(CorvidEng::LaneOrder(c.sizes, c.keys), c.order) << c.name;
}

TEST(Engine, TheLargestBookStartsFirstAndOneTargetStillGoesToTheEarlierBook)
{
    QTemporaryDir in;
    QTemporaryDir out;
    QDir().mkpath(in.path() + "/other");
    Touch(in.path() + "/small.azw", "x");
    Touch(in.path() + "/book.azw", "xx");
    Touch(in.path() + "/large.azw", QByteArray(4096, 'x'));
    Touch(in.path() + "/other/book.azw", QByteArray(8192, 'x')); // same target as book.azw, larger
    FakeEng engine;
    engine.outputFolder = out.path();
    engine.parallelJobs = 2;
    for (const char* name : {"small.azw", "book.azw", "large.azw", "other/book.azw"})
        ASSERT_GE(engine.AddJob(in.path() + "/" + name), 0);
    engine.convert = [&](FakeEng&, const QString&, const QString& target) {
        // The delay keeps each book converting long enough for the start order to show in
        // converted.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Touch(target, "new");
        return true;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);
    // The larger book of the shared target gives its place to the earlier
    // one: book.azw and large.azw go first, the smallest last.
    ASSERT_EQ(engine.converted.size(), 3);
    EXPECT_TRUE(engine.converted.mid(0, 2).contains(in.path() + "/large.azw"));
    EXPECT_TRUE(engine.converted.mid(0, 2).contains(in.path() + "/book.azw"));
    EXPECT_EQ(engine.converted.last(), in.path() + "/small.azw");
    // Job 3 fails without entering Convert, which is why converted holds three books.
    EXPECT_EQ(engine.GetJob(3).status, StatusFailed);
    EXPECT_TRUE(engine.JobReason(3).contains("another book of this run")) << engine.JobReason(3).toStdString();
    for (int i : {0, 1, 2})
        EXPECT_EQ(engine.GetJob(i).status, StatusFinished) << i;
}

namespace {

// What the engine's debug log says while a test runs: a line that holds
// `expected` sets `seen` and wakes whoever waits on `changed`.
struct LogWatch {
    // One LogWatch at a time: the static instance is how the plain-function message handler finds
    // it.
    explicit LogWatch(const char* expected)
        : expected(expected)
    {
        instance = this;
        // Enabling the engine's debug category lets its wait message reach the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("tavistel.engine.debug=true"));
        previous = qInstallMessageHandler(&LogWatch::Handle);
    }
    ~LogWatch()
    {
        // The previous handler goes back before instance is cleared, so Handle is not called once
        // instance is null.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules({});
        instance = nullptr;
    }
    // Handle may run on any thread that logs; setting seen under the mutex means a waiter testing
    // its predicate under that mutex cannot miss the wake-up.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (!text.contains(QLatin1String(instance->expected)))
            return;
        std::lock_guard lock(instance->mutex);
        instance->seen = true;
        instance->changed.notify_all();
    }

    const char* expected;
    std::mutex mutex;
    std::condition_variable changed;
    bool seen = false;
    QtMessageHandler previous = nullptr;
    static inline LogWatch* instance = nullptr;
};

} // namespace

TEST(Engine, TwoBooksOfOneTargetConvertingAtOnceNeverWriteItTogether)
{
    // The first book holds its Convert until the second book either waits
    // for it (the engine's debug log says so) or starts converting: the
    // outcome never hangs on which lane gets there first.
    QTemporaryDir out;
    FakeEng engine;
    engine.outputFolder = out.path();
    engine.parallelJobs = 2;
    ASSERT_EQ(engine.AddJob(QStringLiteral("/a/book.azw")), 0);
    ASSERT_EQ(engine.AddJob(QStringLiteral("/b/book.azw")), 1);
    LogWatch log("Item 1 waits for an earlier book");
    bool secondStarted = false;
    bool firstEnded = false;
    engine.convert = [&](FakeEng&, const QString& from, const QString& to) {
        // Both lanes take log.mutex inside Convert; the first releases it while it waits, which
        // lets the second lane's flag and the log handler through.
        std::unique_lock lock(log.mutex);
        if (from.startsWith("/a/")) {
            // A minute only in case no second lane could be started.
            EXPECT_TRUE(log.changed.wait_for(lock, std::chrono::minutes(1), [&] { return log.seen || secondStarted; }));
            // Had the second book entered Convert first, it would have set secondStarted while the
            // first was still inside.
            EXPECT_FALSE(secondStarted) << "the second book started while the first was converting";
            Touch(to, from.toUtf8());
            firstEnded = true;
            return true;
        }
        secondStarted = true;
        log.changed.notify_all();
        // The engine must hold the second book until the first has returned, so firstEnded is
        // already true here.
        EXPECT_TRUE(firstEnded) << "the second book started while the first was converting";
        return true;
    };
    Recorder recorder;
    RunToEnd(engine, recorder);
    EXPECT_EQ(engine.GetJob(0).status, StatusFinished);
    // The second book ends in a failure naming the written target, not in a second write.
    EXPECT_EQ(engine.GetJob(1).status, StatusFailed);
    EXPECT_EQ(engine.JobReason(1), "another book of this run was written to " + out.filePath("book.epub"));
    EXPECT_EQ(ReadAll(out.filePath("book.epub")), QByteArray("/a/book.azw"));
}
