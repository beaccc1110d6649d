/*
 * Exercises ToolRunner directly and through FakeEng's RunTool by running real shell commands and
 * checking what they leave behind. The checks cover the self-deleting sh launcher, the merged
 * output that is drained and the tail that is kept, exit codes, and how a stop request or a time
 * limit ends a tool with every process in its process group. Each run's ToolRunReport is read
 * afterwards through LastToolRun or LastRun. Process state is read from /proc and probed with
 * signal 0, so leftover zombies, live group members and launcher files in WorkingFolder all count
 * as failures. Tests using FakeEng set its status to StatusRunning before RunTool and back to
 * StatusNone afterwards.
 */
#include "EngineTestSupport.h"

#include "base/Paths.h"
#include "engine/ToolRunner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the monotonic clock, so changes to the wall clock cannot skew the time
// limits below.
long MsSince(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

QString Sh(const QString& script)
{
    // The script goes as the single argument after -c, so its shell syntax is interpreted by
    // /bin/sh rather than quoted away.
    return BuildToolCommand(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// Counts the processes whose /proc stat fields (state, ppid, pgrp, ...)
// satisfy `keep`.
template <typename Keep> int CountProcesses(Keep keep)
{
    int count = 0;
    // Entries that are not processes have no stat file, and processes that end meanwhile fail to
    // open; both are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or ')', so fields are
        // split after the last ')' and the space that follows it: field 0 is the state, 1 the
        // parent pid and 2 the process group.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // At least three fields are needed so the predicates can read indices 0 to 2.
        if (fields.size() > 2 && keep(fields))
            ++count;
    }
    return count;
}

// Children of this process that have ended but were never reaped.
int Zombies()
{
    return CountProcesses([](const QList<QByteArray>& f) { return f.at(0) == "Z" && f.at(1).toInt() == getpid(); });
}

// Members of the group that still run (orphans the system's init has not
// reaped yet are ended, just not gone).
int LiveMembers(int group)
{
    return CountProcesses([group](const QList<QByteArray>& f) { return f.at(0) != "Z" && f.at(2).toInt() == group; });
}

bool GroupGone(int group)
{
    const auto start = Clock::now();
    while (MsSince(start) < 1000) {
        // Signal 0 only probes: a negative pid addresses the whole group, and ESRCH means no
        // member is left. Polls every 10 ms for up to one second.
        if (kill(-group, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool LaunchersLeft()
{
    // Any corvid*.sh file still in the working folder means a launcher did not delete itself.
    return !QDir(WorkingFolder()).entryList({QStringLiteral("corvid*.sh")}, QDir::Files).isEmpty();
}

} // namespace

TEST(ToolRunner, WritesAShLauncherThatRemovesItself)
{
    ToolRunner runner;
    // The argument is a shell line; the quoted 'true' is expected to appear in the launcher as it
    // stands.
    const QString path = runner.WriteLaunchBatch(QStringLiteral("'true'"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(FileNameOf(path).startsWith(QStringLiteral("corvid")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".sh")));
    EXPECT_EQ(ParentFolder(path), WorkingFolder());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(0), "export LC_ALL=C.UTF-8");
    EXPECT_TRUE(lines.contains("'true'"));
    // The launcher holds a line that deletes itself, with its path shell-quoted and after --.
    EXPECT_TRUE(lines.contains("rm -f -- " + ShellQuote(path).toUtf8()));
    // A second launcher gets a different path rather than overwriting the first.
    EXPECT_NE(runner.WriteLaunchBatch(QStringLiteral("'true'")), path);
    // These launchers were written but never run, so they never deleted themselves; the whole
    // working folder is removed instead.
    QDir(WorkingFolder()).removeRecursively();
}

TEST(ToolRunner, DrainsOutputAndKeepsTheExitStatus)
{
    // outputSize is the exact byte count of toolOutput, or -1 to skip the size and last-line
    // checks. Worked sizes: 50000 lines of "line\n" at 5 bytes each plus "done\n" from stderr give
    // 250005, which shows stderr lands in the same output; "bad input\n" is 10 bytes; "[]\n" is 3.
    // The missing tool gives the shell's 127, and the wording of its message is not checked. The
    // read case meets end of input on stdin at once, so read returns 1 and the line stays empty.
    struct Case {
        QString command;
        bool result;
        ToolOutcome outcome;
        int exitCode;
        qsizetype outputSize;
        QString lastLine;
    } cases[] = {
        // More output than a pipe holds: it must be drained while the tool runs.
        {Sh(QStringLiteral("yes line | head -n 50000; echo done >&2")), true, ToolOutcome::Exited, 0, 50000 * 5 + 5,
         QStringLiteral("done")},
        {Sh(QStringLiteral("echo 'bad input' >&2; exit 3")), true, ToolOutcome::Exited, 3, 10,
         QStringLiteral("bad input")},
        {BuildToolCommand(QStringLiteral("/nonexistent/tool"), {QStringLiteral("x")}), true, ToolOutcome::Exited, 127,
         -1, QString()},
        {Sh(QStringLiteral("read line; s=$?; echo \"[$line]\"; exit $s")), true, ToolOutcome::Exited, 1, 3,
         QStringLiteral("[]")},
    };
    for (const Case& c : cases) {
        FakeEng engine;
        engine.status = StatusRunning;
        const auto start = Clock::now();
        // True here means the tool ran to an exit of its own, even with status 3 or 127; the exit
        // code is checked separately.
        EXPECT_EQ(engine.RunTool(c.command), c.result) << c.command.toStdString();
        const ToolRunReport& report = engine.LastToolRun();
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.exitCode, c.exitCode) << c.command.toStdString();
        if (c.outputSize >= 0) {
            EXPECT_EQ(engine.toolOutput.size(), c.outputSize);
            EXPECT_EQ(report.LastLine(), c.lastLine);
        }
        // The report keeps at most kOutputKept bytes, and what it keeps is the tail of everything
        // the engine received.
        EXPECT_LE(report.output.size(), ToolRunReport::kOutputKept);
        EXPECT_TRUE(engine.toolOutput.endsWith(report.output));
        // Two seconds per case bounds the drain, since a tool blocked on a full pipe would exceed
        // it.
        EXPECT_LT(MsSince(start), 2000);
        EXPECT_FALSE(LaunchersLeft());
        engine.status = StatusNone;
    }
    // Checked after all cases, so that no run leaves an unreaped child.
    EXPECT_EQ(Zombies(), 0);
}

TEST(ToolRunner, AToolThatEndsAtOnceCostsNoFixedWait)
{
    FakeEng engine;
    engine.status = StatusRunning;
    const auto start = Clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(engine.RunTool(QStringLiteral("'true'")));
    // Five runs in under 400 ms leave about 80 ms each, so a fixed delay after each tool ends
    // would fail this.
    EXPECT_LT(MsSince(start), 400);
    engine.status = StatusNone;
}

TEST(ToolRunner, AStopEndsTheToolAndItsWholeGroup)
{
    struct Case {
        QString command;
        bool simple;
    } cases[] = {
        {BuildToolCommand(QStringLiteral("sleep"), {QStringLiteral("30")}), true},
        // A tool that starts tools of its own, one of them in the background.
        {Sh(QStringLiteral("sleep 30 & sleep 30; echo never")), false},
    };
    for (const Case& c : cases) {
        FakeEng engine;
        engine.status = StatusRunning;
        // Requests the stop from another thread 300 ms into the run, while RunTool is blocked.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            engine.RequestStop();
        });
        const auto start = Clock::now();
        const bool result = engine.RunTool(c.command);
        const long elapsed = MsSince(start);
        stopper.join();
        EXPECT_FALSE(result);
        // The tool must be gone within 600 ms of the stop.
        EXPECT_LT(elapsed, 300 + 600);
        const ToolRunReport& report = engine.LastToolRun();
        EXPECT_EQ(report.outcome, ToolOutcome::Stopped);
        EXPECT_EQ(report.exitCode, -1);
        ASSERT_GT(report.processGroup, 0);
        // In the shell case the background sleep may be orphaned and linger, ended, until init
        // reaps it, so only live members are counted there.
        if (c.simple) {
            EXPECT_TRUE(GroupGone(report.processGroup));
        }
        EXPECT_EQ(LiveMembers(report.processGroup), 0);
        // The shell's foreground sleep never finishes, so the echo after it never runs.
        EXPECT_FALSE(engine.toolOutput.contains("never"));
        EXPECT_FALSE(LaunchersLeft());
        EXPECT_EQ(Zombies(), 0);
    }
}

TEST(ToolRunner, ATimeLimitEndsAHangingTool)
{
    ToolRunner runner;
    const auto start = Clock::now();
    // The stop predicate never asks to stop, so only the 200 ms limit can end the 30-second sleep.
    EXPECT_FALSE(runner.Run(
        BuildToolCommand(QStringLiteral("sleep"), {QStringLiteral("30")}), [] { return false; }, nullptr, 200));
    EXPECT_LT(MsSince(start), 200 + 600);
    EXPECT_EQ(runner.LastRun().outcome, ToolOutcome::TimedOut);
    EXPECT_TRUE(GroupGone(runner.LastRun().processGroup));
    EXPECT_EQ(Zombies(), 0);
}

TEST(ToolRunner, HostileFileNamesReachTheToolByteForByte)
{
    // Each name carries something the shell treats specially: quotes, a command substitution, a
    // backslash, non-ASCII text, a leading '-', backticks and a ';'.
    const QStringList names = {
        QStringLiteral("a\"b.azw"),
        QStringLiteral("$(touch pwned).azw"),
        QStringLiteral("it's.azw"),
        QStringLiteral("back\\slash.azw"),
        QString::fromUtf16(u"\u00dcn\u00efc\u00f8d\u00e9 \u66f8.azw"),
        QStringLiteral("-rf.azw"),
        QStringLiteral("`touch pwned2` ;x.azw"),
    };
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out));
    FakeEng engine;
    engine.status = StatusRunning;
    for (const QString& name : names) {
        QFile file(in + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file's content is its own name, so the copy shows which file cp actually received.
        file.write(name.toUtf8());
        file.close();
        ASSERT_TRUE(engine.RunTool(
            BuildToolCommand(QStringLiteral("cp"), {}, in + QLatin1Char('/') + name, out + QLatin1Char('/') + name)));
        EXPECT_EQ(engine.LastToolRun().exitCode, 0) << engine.LastToolRun().LastLine().toStdString();
        QFile copy(out + QLatin1Char('/') + name);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(copy.readAll(), name.toUtf8());
    }

    // A relative name with a leading "-" is no option once "./" stands before it.
    engine.toolOutput.clear();
    // With sh -c, the words after the script become $0, $1 and $2: here "sh", the input folder and
    // "./-rf.azw", each shell-quoted separately.
    ASSERT_TRUE(engine.RunTool(Sh(QStringLiteral("cd \"$1\" && cat \"$2\"")) + QLatin1Char(' ')
                               + ShellQuote(QStringLiteral("sh")) + QLatin1Char(' ') + ShellQuote(in) + QLatin1Char(' ')
                               + ShellQuote(QStringLiteral("./") + names.at(5))));
    EXPECT_EQ(engine.toolOutput, names.at(5).toUtf8());

    // Printed back as arguments, one per line.
    engine.toolOutput.clear();
    // printf repeats its format for each remaining argument, so the output shows every name
    // exactly as it arrived.
    ASSERT_TRUE(engine.RunTool(
        BuildToolCommand(QStringLiteral("/usr/bin/printf"), QStringList{QStringLiteral("%s\\n")} + names)));
    EXPECT_EQ(engine.toolOutput, (names.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());

    // Neither substitution in the names ran in any folder the tools could have worked in.
    for (const QString& folder : {QDir::currentPath(), WorkingFolder(), in, out}) {
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pwned")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pwned2")));
    }
    // There is exactly one copy per name, so no name was split into several paths.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), names.size());
    engine.status = StatusNone;
}

TEST(ToolRunner, AStopDuringAToolRunEndsTheJobAsStopped)
{
    FakeEng engine;
    engine.outputFolder = QStringLiteral("/nowhere");
    engine.AddJob(QStringLiteral("/in/a.azw"));
    engine.AddJob(QStringLiteral("/in/b.azw"));
    std::atomic<bool> running{false};
    long toolMs = 0;
    // The conversion hook runs on the worker thread and blocks in a 30-second tool until the stop
    // ends it.
    engine.convert = [&](FakeEng& e, const QString&, const QString&) {
        running = true;
        const auto start = Clock::now();
        const bool ran = e.RunTool(BuildToolCommand(QStringLiteral("sleep"), {QStringLiteral("30")}));
        toolMs = MsSince(start);
        return ran;
    };
    ASSERT_TRUE(engine.Start());
    // Waits until the worker is inside the hook, then lets the tool run for 200 ms before
    // stopping.
    while (!running)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto stopAt = Clock::now();
    engine.RequestStop();
    engine.WaitForWorker();
    // The stop must reach the running tool and end the worker within 600 ms, far short of the
    // sleep.
    EXPECT_LT(MsSince(stopAt), 600);
    EXPECT_GE(toolMs, 200);
    // The job cut short and the job never started both end as stopped.
    EXPECT_EQ(engine.GetJob(0).status, StatusStopped);
    EXPECT_EQ(engine.GetJob(1).status, StatusStopped);
    EXPECT_TRUE(GroupGone(engine.LastToolRun().processGroup));
}

TEST(ToolRunner, LaunchersAKilledRunLeftAreRemovedOthersKept)
{
    QTemporaryDir dir;
    const auto launcher = [&](const char* name, const QByteArray& text, bool old) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (old) {
            // An hour back makes the file look old; it is reopened because setFileTime works only
            // on an open file.
            const QDateTime then = QDateTime::currentDateTime().addSecs(-3600);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(then, QFileDevice::FileModificationTime);
        }
        return path;
    };
    const QString abandoned = launcher("corvid100.sh", "exit 0\n", true);
    const QString fresh = launcher("corvid200.sh", "exit 0\n", false); // its tool may be starting
    const QString running = launcher("corvid300.sh", "sleep 30\n", true);
    const QString other = launcher("notes.sh", "exit 0\n", true);
    QProcess shell; // a live run's launcher: the shell has it open
    shell.start("/bin/sh", {running});
    ASSERT_TRUE(shell.waitForStarted());
    // Gives the shell time to start and open its script before the sweep.
    QThread::msleep(200);

    // Only corvid100.sh goes: corvid200.sh is too recent, corvid300.sh is held by the running
    // shell, and notes.sh does not match the launcher name.
    EXPECT_EQ(ToolRunner::RemoveAbandonedLaunchers(dir.path()), 1);
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(other));
    shell.kill();
    shell.waitForFinished();
}
