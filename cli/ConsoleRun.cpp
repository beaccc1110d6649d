#include "cli/ConsoleRun.h"

#include "engine/AzwEpubEng.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Ctrl-C only writes a byte here; the main thread asks the engine to stop.
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool MakePipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    return true;
}

void ClosePipe(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
}

void Drain(int fd)
{
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) { }
}

// A file name may hold anything: a newline would forge a line of its own, an
// escape would drive the terminal. Control characters are shown as '?'.
QString Printable(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

// While it lives, Ctrl-C, SIGTERM and a closed terminal (SIGHUP) write to
// signalPipe. A closed terminal too: the tools are in a group of their own and
// would outlive a program ended by SIGHUP. Under nohup it stays ignored.
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction action { };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
        sigaction(SIGHUP, nullptr, &oldHup);
        if (oldHup.sa_handler != SIG_IGN)
            sigaction(SIGHUP, &action, nullptr);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt { };
    struct sigaction oldTerm { };
    struct sigaction oldHup { };
};

} // namespace

ConsoleRun::ConsoleRun(AzwEpubEng& engine, const CliOptions& options, bool terminal)
    : engine(engine)
    , options(options)
    , terminal(terminal)
    , progress(engine)
{
}

ConsoleRun::~ConsoleRun()
{
    ClosePipe(donePipe);
}

void ConsoleRun::Print(FILE* stream, const QString& line)
{
    ClearBar();
    std::fputs(Printable(line).toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    DrawBar();
}

void ConsoleRun::ClearBar()
{
    if (terminal && barShown) {
        std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        barShown = false;
    }
}

void ConsoleRun::DrawBar()
{
    if (!terminal || barText.isEmpty())
        return;
    constexpr int width = 30;
    const int bar = progress.Bar();
    const int filled = bar * width / 100;
    const QString line = QStringLiteral("\r\033[K[%1%2] %3% %4")
                             .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('-')))
                             .arg(bar, 3)
                             .arg(Printable(barText));
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    barShown = true;
}

void ConsoleRun::ShowFinal(const QString& name, const QString& state, const QString& reason)
{
    Print(stdout,
          reason.isEmpty() ? QStringLiteral("%1: %2").arg(name, state)
                           : QStringLiteral("%1: %2: %3").arg(name, state, reason));
}

int ConsoleRun::Notify(void* self, int kind, int index, int value)
{
    return static_cast<ConsoleRun*>(self)->OnNotify(kind, index, value);
}

int ConsoleRun::OnNotify(int kind, int index, int value)
{
    std::lock_guard lock(printLock);
    int reply = 0;
    switch (kind) {
    case NotifyAskOverwrite: reply = options.existing == CliOptions::Existing::Overwrite ? 1 : 0; break;
    case NotifyEngineStatus:
        if (value == StatusStopRequested)
            Print(stderr, QStringLiteral("stopping..."));
        if (value == StatusFinished || value == StatusStopped) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = write(donePipe[1], &byte, 1);
        }
        break;
    default: break;
    }
    progress.OnReport(kind, index, value, reply);
    if (kind == NotifyJobStatus)
        OnJobStatus(index, value);
    return reply;
}

void ConsoleRun::OnJobStatus(int index, int value)
{
    if (index < 0 || index >= static_cast<int>(names.size()))
        return;
    const QString& name = names[static_cast<size_t>(index)];
    const int count = static_cast<int>(names.size());
    const QString done = QStringLiteral("%1/%2 done").arg(index + 1).arg(count);
    switch (value) {
    case StatusRunning:
        barText = QStringLiteral("%1/%2 %3  Converting...").arg(index + 1).arg(count).arg(name);
        DrawBar();
        break;
    case StatusProgress: DrawBar(); break;
    case StatusFinished:
        barText = done;
        ShowFinal(name, QStringLiteral("Finished"), {});
        break;
    case StatusFailed: {
        barText = done;
        const QString reason = engine.JobReason(index);
        ShowFinal(name, QStringLiteral("Failed"), reason.isEmpty() ? QStringLiteral("unknown reason") : reason);
        break;
    }
    case StatusStopped:
        barText = done;
        // A kept target is what the user asked for, not a stop.
        if (progress.WasSkipped(index))
            ShowFinal(name, QStringLiteral("Skipped"),
                      QStringLiteral("%1 exists (--overwrite replaces it)").arg(engine.GetJob(index).target));
        else
            ShowFinal(name, QStringLiteral("Stopped"), {});
        break;
    default: break;
    }
}

// Makes a job of every book given, each with an absolute path, so that
// "beside the source" and the pipeline never depend on the current folder.
// False when no book is left to convert.
bool ConsoleRun::AddBooks()
{
    engine.ClearJobs();
    QSet<QString> given;
    for (const QString& book : options.books) {
        // Bytes that are not UTF-8 come in as U+FFFD: such a name cannot be
        // opened, and several of them would read as one.
        if (book.contains(QChar(QChar::ReplacementCharacter)) && !QFileInfo::exists(book)) {
            ++rejected;
            ShowFinal(book, QStringLiteral("Failed"), QStringLiteral("the file name is not valid UTF-8"));
            continue;
        }
        // A book named twice (or by two paths) is converted once.
        const QFileInfo info(book);
        const QString canonical = info.canonicalFilePath();
        const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
        if (given.contains(key))
            continue;
        given.insert(key);
        const int index = engine.AddJob(info.absoluteFilePath());
        if (index < 0) {
            ++rejected;
            ShowFinal(book, QStringLiteral("Failed"),
                      QStringLiteral("not a Kindle book (%1)").arg(AzwEpubEng::BookKinds()));
            continue;
        }
        names.resize(static_cast<size_t>(index) + 1);
        names[static_cast<size_t>(index)] = book;
    }
    return !names.empty();
}

// The output folder, the callback and the printing handlers.
void ConsoleRun::PrepareEngine()
{
    if (options.outputDir.isEmpty()) {
        engine.saveInSourceFolder = true;
    } else {
        const QString folder = QDir(options.outputDir).absolutePath();
        // A folder that cannot be made fails each book with its reason.
        if (!QDir().mkpath(folder))
            std::fprintf(stderr, "tavistel-convert: cannot make the output folder %s\n",
                         folder.toLocal8Bit().constData());
        engine.outputFolder = folder;
        engine.saveInSourceFolder = false;
    }
    engine.layout = options.layout;
    engine.parallelJobs = options.jobs;
    engine.SetCallback(&ConsoleRun::Notify, this);
    engine.SetNoticeHandler([this](const QString& text) {
        std::lock_guard lock(printLock);
        Print(stderr, text);
    });
    if (options.timings) {
        engine.stageTimer = [this](const QString& stage, double seconds) {
            std::lock_guard lock(printLock);
            Print(stderr, QStringLiteral("timing %1 %2").arg(stage).arg(seconds, 0, 'f', 3));
        };
    }
}

// Waits for the worker's last report, passing a Ctrl-C on as a stop request.
void ConsoleRun::WaitForRun()
{
    for (;;) {
        pollfd fds[2] = {{donePipe[0], POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            Drain(signalPipe[0]);
            engine.RequestStop();
        }
        if (fds[0].revents & POLLIN)
            break;
    }
    engine.WaitForWorker();
}

void ConsoleRun::DetachEngine()
{
    engine.SetCallback(nullptr, nullptr);
    engine.SetNoticeHandler({});
    engine.stageTimer = {};
    std::lock_guard lock(printLock);
    ClearBar();
}

int ConsoleRun::Run()
{
    if (!MakePipe(donePipe) || !MakePipe(signalPipe)) {
        std::fprintf(stderr, "tavistel-convert: cannot create a pipe\n");
        return 1;
    }
    // Routed for the whole run, not only while books convert: a Ctrl-C just
    // after the last book ended would otherwise end the program by the
    // signal, whatever its lines said.
    const StopSignals routed;
    if (!AddBooks()) {
        ClosePipe(signalPipe);
        return rejected ? 1 : 0;
    }
    PrepareEngine();
    if (engine.Start()) {
        WaitForRun();
    } else {
        std::fprintf(stderr, "tavistel-convert: cannot start the conversion\n");
        ++rejected;
    }
    ClosePipe(signalPipe);
    DetachEngine();
    // The status says what the lines said: a stop that came after the last
    // book had ended stopped nothing.
    const bool allDone = rejected == 0 && progress.Failed() == 0 && progress.Stopped() == 0;
    return allDone && progress.Ended() == static_cast<int>(names.size()) ? 0 : 1;
}
