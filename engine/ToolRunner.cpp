#include "engine/ToolRunner.h"

#include "base/Paths.h"
#include "base/UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Q_LOGGING_CATEGORY(lcToolRunner, "tavistel.tools", QtWarningMsg)

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 100;     // longest wait between two stop checks
constexpr int kTermGraceMs = 300; // SIGTERM to SIGKILL
constexpr int kChunk = 4096;
constexpr int kWatchFd = 3; // the launcher's end of the pipe that tells it this program is gone
constexpr int kHeldFd = 4;  // a descriptor the caller wants held by the tool

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// True once the process has ended; it is left unreaped (a zombie keeps its
// pid, and so the process group number, from being reused meanwhile).
bool HasEnded(pid_t pid)
{
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid != 0;
}

bool WaitEnded(pid_t pid, int pidfd, int timeoutMs)
{
    const auto start = Clock::now();
    while (!HasEnded(pid)) {
        const long left = timeoutMs - ElapsedMs(start);
        if (left <= 0)
            return false;
        if (pidfd >= 0) {
            pollfd fd{pidfd, POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left));
        } else {
            usleep(5000);
        }
    }
    return true;
}

// Sends `sig` to every member of the group but its leader (0 only counts
// them) and returns how many live members there were. The launcher's shell
// then reaps its tool itself, so nothing is left to the system's init as an
// orphan.
int SignalMembers(pid_t group, int sig)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    int members = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end || pid == group)
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        QFile stat(QString::fromLatin1(path));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype paren = line.lastIndexOf(')');
        if (paren < 0)
            continue;
        // After the name: state ppid pgrp ...
        const QList<QByteArray> fields = line.mid(paren + 2).split(' ');
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLong() == group) {
            ++members;
            if (sig != 0)
                kill(static_cast<pid_t>(pid), sig);
        }
    }
    closedir(proc);
    return members;
}

// A signal is delivered, not waited for: give the group's killed members a
// moment to be gone before the caller reports the tool ended.
void WaitMembersGone(pid_t group, int timeoutMs)
{
    const auto start = Clock::now();
    while (SignalMembers(group, 0) > 0 && ElapsedMs(start) < timeoutMs)
        usleep(5000);
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Starts "/bin/sh <launcher>" in a process group of its own with stdin on an
// empty pipe, stdout and stderr on one pipe, whose read end lands in `output`
// (non-blocking), descriptor 3 on the pipe whose write end lands in
// `lifeline`, and `heldFd` (if any) as descriptor 4. Returns the pid, 0 when
// nothing was started.
pid_t SpawnLauncher(const QByteArray& launcher, UniqueFd& output, UniqueFd& lifeline, int heldFd)
{
    UniqueFd outRead, outWrite, inRead, inWrite, watchEnd;
    if (!UniqueFd::MakePipe(outRead, outWrite, O_CLOEXEC) || !UniqueFd::MakePipe(inRead, inWrite, O_CLOEXEC)
        || !UniqueFd::MakePipe(watchEnd, lifeline, O_CLOEXEC)) {
        qCDebug(lcToolRunner) << "pipe" << std::strerror(errno);
        return 0;
    }
    // Out of the way of the numbers they get in the child.
    const UniqueFd watchRead(fcntl(watchEnd.Get(), F_DUPFD_CLOEXEC, 10));
    const UniqueFd held(heldFd >= 0 ? fcntl(heldFd, F_DUPFD_CLOEXEC, 10) : -1);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.Get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, watchRead.Get(), kWatchFd);
    if (held.IsOpen())
        posix_spawn_file_actions_adddup2(&actions, held.Get(), kHeldFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kHeldFd + 1);

    // A group of its own, so that a stop ends the tool and all it started;
    // signals the program blocks or ignores are not passed on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    char shell[] = "/bin/sh";
    char* argv[] = {shell, const_cast<char*>(launcher.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copies of the child's ends close on return: stdin reads
    // end-of-file at once.
    if (spawned != 0) {
        qCDebug(lcToolRunner) << "spawn" << std::strerror(spawned);
        return 0;
    }
    fcntl(outRead.Get(), F_SETFL, fcntl(outRead.Get(), F_GETFL) | O_NONBLOCK);
    output = std::move(outRead);
    return pid;
}

// Reads what the tool has written so far into the report's tail and the sink.
class OutputDrain {
public:
    OutputDrain(int fd, ToolRunReport& report, const ToolRunner::OutputSink& sink)
        : fd(fd)
        , report(report)
        , sink(sink)
    {
    }
    int Fd() const { return fd; }
    bool IsOpen() const { return open; }
    void ReadAvailable()
    {
        char buffer[kChunk];
        while (open) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) {
                Take(QByteArray(buffer, n));
            } else if (n == 0) {
                open = false;
            } else if (errno != EINTR) {
                break; // EAGAIN: nothing more for now
            }
        }
    }

private:
    void Take(const QByteArray& chunk)
    {
        qCDebug(lcToolRunner).noquote() << chunk;
        report.output += chunk;
        if (report.output.size() > ToolRunReport::kOutputKept)
            report.output.remove(0, report.output.size() - ToolRunReport::kOutputKept);
        if (sink)
            sink(chunk);
    }

    int fd;
    ToolRunReport& report;
    const ToolRunner::OutputSink& sink;
    bool open = true;
};

// Keeps the output drained until the launcher ends (Exited), a stop is
// requested (Stopped) or the time limit runs out (TimedOut).
ToolOutcome WaitForTool(pid_t pid, int pidfd, OutputDrain& drain, const ToolRunner::StopCheck& stopRequested,
                        int timeoutMs)
{
    const auto start = Clock::now();
    for (;;) {
        if (HasEnded(pid)) {
            drain.ReadAvailable();
            return ToolOutcome::Exited;
        }
        if (stopRequested && stopRequested())
            return ToolOutcome::Stopped;
        int wait = kSliceMs;
        if (timeoutMs > 0) {
            const long left = timeoutMs - ElapsedMs(start);
            if (left <= 0)
                return ToolOutcome::TimedOut;
            wait = static_cast<int>(std::min<long>(wait, left));
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (drain.IsOpen())
            fds[count++] = pollfd{drain.Fd(), POLLIN, 0};
        if (pidfd >= 0)
            fds[count++] = pollfd{pidfd, POLLIN, 0};
        else if (!drain.IsOpen())
            wait = std::min(wait, 5); // no way to be woken by the exit: look often
        poll(fds, count, wait);
        drain.ReadAvailable();
    }
}

// Ends what is left of the tool's group and reaps the launcher; returns its
// wait status.
int EndToolGroup(pid_t pid, int pidfd, ToolOutcome ending)
{
    if (ending != ToolOutcome::Exited) {
        // The launcher's shell is spared: it reaps its tool and ends itself.
        SignalMembers(pid, SIGTERM);
        if (!WaitEnded(pid, pidfd, kTermGraceMs))
            kill(-pid, SIGKILL);
    }
    // Whatever of the group is still there once the launcher has ended is a
    // stray; the unreaped launcher keeps the group number ours until then.
    if (HasEnded(pid))
        kill(-pid, SIGKILL);
    if (ending != ToolOutcome::Exited)
        WaitMembersGone(pid, kTermGraceMs);
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) { }
    return waitStatus;
}

// The files any process we may look at has open.
QSet<QString> OpenFiles()
{
    QSet<QString> open;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            open.insert(fd.symLinkTarget());
    }
    return open;
}

} // namespace

int ToolRunner::RemoveAbandonedLaunchers(const QString& workingFolder)
{
    if (workingFolder.isEmpty())
        return 0; // never the current folder
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList launchers
        = QDir(workingFolder).entryInfoList({QStringLiteral("corvid*.sh")}, QDir::Files | QDir::NoSymLinks);
    QSet<QString> open;
    bool looked = false;
    int removed = 0;
    for (const QFileInfo& launcher : launchers) {
        if (launcher.lastModified().toUTC() > settled)
            continue; // its tool may be starting right now
        if (!looked) {
            open = OpenFiles();
            looked = true;
        }
        if (!open.contains(launcher.absoluteFilePath()) && QFile::remove(launcher.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString ToolRunReport::LastLine() const
{
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromUtf8(line);
    }
    return {};
}

QString ToolRunner::WriteLaunchBatch(const QString& command)
{
    // O_EXCL: a launcher of another program run in the same millisecond is
    // never overwritten; the next name is tried instead.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString base = MakeTempPath(QStringLiteral("corvid"));
        if (base.isEmpty())
            return {};
        const QString path = base + QStringLiteral(".sh");
        if (!PathFits(path))
            return {};
        UniqueFd fd(open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.IsOpen()) {
            if (errno == EEXIST)
                continue;
            qCDebug(lcToolRunner) << "launcher" << path << std::strerror(errno);
            return {};
        }
        // The tool's status is kept past the removal so that it is the
        // launcher's own exit status.
        // Descriptor 3 reads end-of-file only when this program is gone
        // (killed, crashed): the watcher then removes the launcher, which
        // the killed shell no longer can, and ends the whole group.
        const QByteArray remove = "rm -f -- " + ShellQuote(path).toUtf8();
        const QByteArray text = "export LC_ALL=C.UTF-8\n"
                                "{ read -r corvid_line <&3; "
            + remove
            + "; kill -KILL 0; } &\n"
              "corvid_watch=$!\n"
              "exec 3<&-\n"
            + command.toUtf8() + "\n" + "corvid_status=$?\n"
            + "kill $corvid_watch 2>/dev/null; wait $corvid_watch 2>/dev/null\n" + remove + "\n"
            + "exit $corvid_status\n";
        bool ok = true;
        for (qsizetype done = 0; ok && done < text.size();) {
            const ssize_t n = write(fd.Get(), text.constData() + done, static_cast<size_t>(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? n : 0;
        }
        ok = fd.Close() && ok;
        if (!ok) {
            QFile::remove(path);
            return {};
        }
        return path;
    }
    return {};
}

bool ToolRunner::Run(const QString& command, const StopCheck& stopRequested, const OutputSink& output, int timeoutMs,
                     int heldFd)
{
    lastRun = ToolRunReport();
    lastRun.outcome = ToolOutcome::NotStarted;

    const QString launcher = WriteLaunchBatch(command);
    if (launcher.isEmpty()) {
        qCDebug(lcToolRunner) << "no launcher for" << command;
        return false;
    }
    UniqueFd outFd;
    UniqueFd lifeline; // held until the launcher is reaped
    const pid_t pid = SpawnLauncher(QFile::encodeName(launcher), outFd, lifeline, heldFd);
    if (pid == 0) {
        QFile::remove(launcher);
        return false;
    }
    lastRun.processGroup = pid;
    const UniqueFd pidfd(OpenPidFd(pid));

    OutputDrain drain(outFd.Get(), lastRun, output);
    const ToolOutcome ending = WaitForTool(pid, pidfd.Get(), drain, stopRequested, timeoutMs);
    const int waitStatus = EndToolGroup(pid, pidfd.Get(), ending);
    if (QFile::exists(launcher))
        QFile::remove(launcher);

    lastRun.outcome = ending;
    if (ending == ToolOutcome::Exited) {
        if (WIFEXITED(waitStatus)) {
            lastRun.exitCode = WEXITSTATUS(waitStatus);
        } else if (WIFSIGNALED(waitStatus)) {
            lastRun.outcome = ToolOutcome::Signalled;
            lastRun.signal = WTERMSIG(waitStatus);
        }
    }
    return ending == ToolOutcome::Exited && !(stopRequested && stopRequested());
}
