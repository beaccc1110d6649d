#include "engine/CorvidEng.h"

#include "base/AsciiCase.h"
#include "base/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <numeric>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcEngine, "tavistel.engine", QtWarningMsg)

namespace {

const char* StateWord(int status)
{
    switch (status) {
    case StatusWaiting: return "waiting";
    case StatusRunning: return "running";
    case StatusStopped: return "stopped";
    case StatusFinished: return "finished";
    case StatusFailed: return "failed";
    case StatusProgress: return "progress";
    default: return "none";
    }
}

// The file a path names, whatever way it is spelt (a linked folder, a
// case-blind disk); nothing when there is no such file.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const QString& path)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

// Why a job cannot write its target at all, before anything is asked or
// converted; empty when it can.
QString TargetRefusal(const QString& source, const QString& target)
{
    if (!PathFits(target))
        return QStringLiteral("The target path is too long: %1").arg(target);
    struct stat entry;
    if (lstat(QFile::encodeName(target).constData(), &entry) == 0 && S_ISDIR(entry.st_mode))
        return QStringLiteral("%1 is a folder; it cannot be replaced by the book").arg(target);
    // The book itself under another name (a link, a case-blind disk):
    // replacing it would destroy the book.
    const auto made = FileIdentity(target);
    if (made && made == FileIdentity(source))
        return QStringLiteral("%1 is the book itself").arg(target);
    return {};
}

// The same target however it is spelt: the identity of its folder and its
// name (the folder of a target not yet written exists).
QString TargetKey(const QString& target)
{
    struct stat folder;
    const QString parent = ParentFolder(target);
    if (stat(QFile::encodeName(parent.isEmpty() ? QStringLiteral(".") : parent).constData(), &folder) != 0)
        return target;
    return QStringLiteral("%1:%2/%3").arg(folder.st_dev).arg(folder.st_ino).arg(FileNameOf(target));
}

} // namespace

// What the books of one run have written, and the targets being written
// right now; shared by the lanes of a parallel run.
struct CorvidEng::RunTargets {
    std::mutex lock;
    std::condition_variable ended;                  // a job left `open`
    QSet<QString> written;                          // targets this run has made
    std::set<std::pair<dev_t, ino_t>> writtenFiles; // and the files they are
    // Parallel runs: each job's target key, and the jobs not yet ended.
    std::vector<QString> keys;
    std::set<int> open;

    // Whether a job before `index` with the same target has yet to end.
    bool EarlierOpen(int index) const
    {
        if (index < 0 || index >= static_cast<int>(keys.size()))
            return false;
        const QString& key = keys[static_cast<size_t>(index)];
        return std::any_of(open.begin(), open.lower_bound(index),
                           [&](int job) { return keys[static_cast<size_t>(job)] == key; });
    }
};

struct CorvidEng::Lane {
    int job = -1;
    ToolRunner runner;
};

thread_local CorvidEng::Lane* CorvidEng::thisLane = nullptr;

CorvidEng::CorvidEng() = default;

CorvidEng::~CorvidEng()
{
    StopAndWait();
}

int CorvidEng::AddJob(const QString& path)
{
    if (!AcceptsFile(path))
        return -1;
    auto job = std::make_unique<ConversionJob>();
    job->source = path;
    std::lock_guard lock(jobLock);
    jobs.push_back(std::move(job));
    return static_cast<int>(jobs.size()) - 1;
}

bool CorvidEng::AcceptsFile(const QString& path) const
{
    const QString list = AcceptedExtensions();
    if (list.trimmed().isEmpty())
        return true;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = FoldAscii(path.mid(dot + 1));
    if (extension.isEmpty())
        return false;
    const QStringList tokens = list.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return tokens.contains(extension);
}

void CorvidEng::ClearJobs()
{
    std::lock_guard lock(jobLock);
    jobs.clear();
}

int CorvidEng::JobCount() const
{
    std::lock_guard lock(jobLock);
    return static_cast<int>(jobs.size());
}

ConversionJob CorvidEng::GetJob(int index) const
{
    std::lock_guard lock(jobLock);
    if (index < 0 || index >= static_cast<int>(jobs.size()))
        return {};
    return *jobs[static_cast<size_t>(index)];
}

QString CorvidEng::JobReason(int index) const
{
    return GetJob(index).reason;
}

void CorvidEng::SetJobStatus(int value, int index)
{
    {
        std::lock_guard lock(jobLock);
        if (index < 0 || index >= static_cast<int>(jobs.size()))
            return;
        jobs[static_cast<size_t>(index)]->status = value;
    }
    if (value != StatusProgress)
        qCDebug(lcEngine, "Item %d state : %s", index, StateWord(value));
    Report(NotifyJobStatus, index, value);
}

void CorvidEng::SetJobReason(int index, const QString& reason)
{
    std::lock_guard lock(jobLock);
    if (index >= 0 && index < static_cast<int>(jobs.size()))
        jobs[static_cast<size_t>(index)]->reason = reason;
}

void CorvidEng::SetFailureReason(const QString& reason)
{
    SetJobReason(ThisJob(), reason);
}

void CorvidEng::SetCallback(StatusCallback newCallback, void* newUserData)
{
    callback = newCallback;
    userData = newUserData;
}

void CorvidEng::SetNoticeHandler(NoticeHandler handler)
{
    noticeHandler = std::move(handler);
}

void CorvidEng::ReportNotice(const QString& text)
{
    qCDebug(lcEngine).noquote() << "notice:" << text;
    if (noticeHandler)
        noticeHandler(text);
}

int CorvidEng::Report(int kind, int index, int value)
{
    if (kind != NotifyAskOverwrite)
        FollowProgress(kind, index, value, 0);
    const int reply = callback ? callback(userData, kind, index, value) : 0;
    if (kind == NotifyAskOverwrite)
        FollowProgress(kind, index, value, reply);
    return reply;
}

// The progress fields move by the arithmetic every front end uses, fed the
// same reports.
void CorvidEng::FollowProgress(int kind, int index, int value, int reply)
{
    std::lock_guard lock(progressLock);
    progress.OnReport(kind, index, value, reply);
    progressBase = progress.Base();
    progressPos = progress.Bar();
}

bool CorvidEng::Start()
{
    // The previous worker has made its last report or is about to: wait
    // for it so that two workers never overlap.
    WaitForWorker();
    lanes = std::max(1, std::min(parallelJobs, JobCount()));
    status = StatusRunning;
    Report(NotifyEngineStatus, -1, StatusRunning);
    try {
        workerThread = std::thread(&CorvidEng::WorkerMain, this);
    } catch (const std::system_error& error) {
        qCWarning(lcEngine) << "worker thread:" << error.what();
        status = StatusStopped;
        Report(NotifyEngineStatus, -1, StatusStopped);
        return false;
    }
    return true;
}

void CorvidEng::RequestStop()
{
    int running = StatusRunning;
    if (status.compare_exchange_strong(running, StatusStopRequested))
        Report(NotifyEngineStatus, -1, StatusStopRequested);
}

void CorvidEng::WaitForWorker()
{
    if (workerThread.joinable() && workerThread.get_id() != std::this_thread::get_id())
        workerThread.join();
}

void CorvidEng::StopAndWait()
{
    int running = StatusRunning;
    status.compare_exchange_strong(running, StatusStopRequested);
    WaitForWorker();
}

QString CorvidEng::BuildTargetPath(const QString& folder, const QString& source) const
{
    const QString name = FileNameOf(source);
    QString base = folder;
    const bool windowsStyle = !base.contains(QLatin1Char('/'));
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || (windowsStyle && base.endsWith(QLatin1Char('\\')))))
        base.chop(1);
    QString target;
    if (base.isEmpty())
        target = name; // a bare source name: beside it, in the current folder
    else if (base.endsWith(QLatin1Char('/')))
        target = base + name;
    else
        target = base + QLatin1Char('/') + name;
    return ReplaceExtension(target, TargetExtension());
}

QString CorvidEng::WriteLaunchBatch(const QString& command)
{
    return toolRunner.WriteLaunchBatch(command);
}

bool CorvidEng::RunTool(const QString& command, int timeoutMs, int heldFd)
{
    return ThisRunner().Run(
        command, [this] { return status != StatusRunning; }, [this](const QByteArray& text) { OnToolOutput(text); },
        timeoutMs, heldFd);
}

const ToolRunReport& CorvidEng::LastToolRun() const
{
    return thisLane ? thisLane->runner.LastRun() : toolRunner.LastRun();
}

ToolRunner& CorvidEng::ThisRunner()
{
    return thisLane ? thisLane->runner : toolRunner;
}

int CorvidEng::ThisJob() const
{
    return thisLane ? thisLane->job : currentJob.load();
}

void CorvidEng::TickJobProgress()
{
    SetJobStatus(StatusProgress, ThisJob());
}

bool CorvidEng::MayReplaceTarget() const
{
    return GetJob(ThisJob()).replaceTarget;
}

void CorvidEng::WorkerMain(CorvidEng* engine)
{
    if (engine)
        engine->RunJobs();
}

void CorvidEng::RunJobs()
{
    const int count = JobCount();
    for (int j = 0; j < count; ++j) {
        {
            std::lock_guard lock(jobLock);
            jobs[static_cast<size_t>(j)]->status = StatusWaiting;
            jobs[static_cast<size_t>(j)]->reason.clear();
            jobs[static_cast<size_t>(j)]->replaceTarget = false;
        }
        Report(NotifyJobStatus, j, StatusWaiting);
    }

    RunTargets targets;
    bool visitedAll = true;
    if (lanes > 1) {
        RunLanes(count, targets);
        visitedAll = status == StatusRunning;
    } else {
        for (int i = 0; i < JobCount(); ++i) {
            if (status != StatusRunning) {
                visitedAll = false;
                break;
            }
            ConvertJob(i, targets);
        }
    }

    int running = StatusRunning;
    if (visitedAll && status.compare_exchange_strong(running, StatusFinished)) {
        Report(NotifyEngineStatus, -1, StatusFinished);
    } else {
        for (int j = 0; j < JobCount(); ++j) {
            if (GetJob(j).status == StatusWaiting)
                SetJobStatus(StatusStopped, j);
        }
        status = StatusStopped;
        Report(NotifyEngineStatus, -1, StatusStopped);
    }
    currentJob = -1;
}

// The order lanes take the jobs in: the largest books first, so that the
// longest one does not start last and end alone on one core. Books of one
// target keep their list order among themselves (a later one waits for an
// earlier one, which must therefore have started).
std::vector<int> CorvidEng::LaneOrder(const std::vector<qint64>& sizes, const std::vector<QString>& keys)
{
    const int count = static_cast<int>(std::min(sizes.size(), keys.size()));
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&sizes](int a, int b) { return sizes[static_cast<size_t>(a)] > sizes[static_cast<size_t>(b)]; });
    // Each target's places in that order go to its books in list order.
    QHash<QString, std::vector<int>> byKey;
    for (int i = 0; i < count; ++i)
        byKey[keys[static_cast<size_t>(i)]].push_back(i);
    QHash<QString, size_t> taken;
    for (int& job : order) {
        const QString& key = keys[static_cast<size_t>(job)];
        job = byKey[key][taken[key]++];
    }
    return order;
}

// Several books at once: each lane takes the next job in LaneOrder until
// none is left or a stop is requested.
void CorvidEng::RunLanes(int count, RunTargets& targets)
{
    // Known before any job starts, so that of two books with one target the
    // earlier in the list always goes first.
    for (int i = 0; i < count; ++i) {
        targets.keys.push_back(TargetKey(TargetFor(GetJob(i).source)));
        targets.open.insert(i);
    }
    std::vector<qint64> sizes;
    for (int i = 0; i < count; ++i)
        sizes.push_back(QFileInfo(GetJob(i).source).size());
    const std::vector<int> order = LaneOrder(sizes, targets.keys);
    std::atomic<int> next{0};
    auto lane = [this, &next, &targets, &order, count] {
        Lane mine;
        thisLane = &mine;
        while (status == StatusRunning) {
            const int taken = next++;
            if (taken >= count)
                break;
            const int i = order[static_cast<size_t>(taken)];
            mine.job = i;
            ConvertJob(i, targets);
            {
                std::lock_guard lock(targets.lock);
                targets.open.erase(i);
            }
            targets.ended.notify_all();
        }
        thisLane = nullptr;
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < lanes; ++k) {
        try {
            threads.emplace_back(lane);
        } catch (const std::system_error& error) {
            qCWarning(lcEngine) << "lane thread:" << error.what();
            break;
        }
    }
    if (threads.empty())
        lane(); // no thread to spare: one lane on the worker
    for (std::thread& thread : threads)
        thread.join();
}

QString CorvidEng::TargetFor(const QString& source) const
{
    return BuildTargetPath(saveInSourceFolder ? ParentFolder(source) : outputFolder, source);
}

void CorvidEng::ConvertJob(int i, RunTargets& targets)
{
    QString source;
    {
        std::lock_guard lock(jobLock);
        jobShare = 100 / static_cast<int>(jobs.size());
        source = jobs[static_cast<size_t>(i)]->source;
    }
    const QString target = TargetFor(source);
    {
        std::lock_guard lock(jobLock);
        jobs[static_cast<size_t>(i)]->target = target;
    }
    currentJob = i;
    SetJobStatus(StatusRunning, i);

    if (const QString refusal = TargetRefusal(source, target); !refusal.isEmpty()) {
        SetJobReason(i, refusal);
        SetJobStatus(StatusFailed, i);
        return;
    }
    // Two books of one name from different folders: the later one never
    // replaces what this run has written. When books convert at once, the
    // later one waits for the earlier to end, so the outcome is the same
    // whatever order they finish in.
    {
        std::unique_lock lock(targets.lock);
        if (targets.EarlierOpen(i)) {
            qCDebug(lcEngine).noquote() << "Item" << i << "waits for an earlier book of" << target;
            targets.ended.wait(lock, [&] { return !targets.EarlierOpen(i); });
        }
        const auto identity = FileIdentity(target);
        if (targets.written.contains(target) || (identity && targets.writtenFiles.count(*identity))) {
            lock.unlock();
            SetJobReason(i, QStringLiteral("another book of this run was written to %1").arg(target));
            SetJobStatus(StatusFailed, i);
            return;
        }
    }
    bool converted = false;
    // Any entry counts as existing, readable or not: it is never replaced
    // without asking.
    const bool exists = FileExists(target);
    const bool refused = exists && Report(NotifyAskOverwrite, i, 0) != 1;
    if (!refused) {
        {
            std::lock_guard lock(jobLock);
            jobs[static_cast<size_t>(i)]->replaceTarget = exists;
        }
        qCDebug(lcEngine).noquote() << "Convert" << source << "->" << target;
        converted = Convert(source, target);
    }
    {
        std::lock_guard lock(targets.lock);
        if (converted) {
            targets.written.insert(target);
            if (const auto made = FileIdentity(target))
                targets.writtenFiles.insert(*made);
        }
    }
    if (refused)
        SetJobStatus(StatusStopped, i);
    else
        SetJobStatus(converted ? StatusFinished : (status == StatusRunning ? StatusFailed : StatusStopped), i);
}
