#pragma once

#include "engine/ConversionJob.h"
#include "engine/ConvertStatus.h"
#include "engine/RunProgress.h"
#include "engine/ToolRunner.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The conversion engine: a job list converted one book after another by one
// worker thread (or several books at once, each on a lane thread of its own,
// when parallelJobs asks for it), with every status change and progress step
// reported through the callback. Knows nothing about book formats.
//
// A class that overrides Convert must call StopAndWait() in its destructor:
// the worker calls Convert, and must have ended before that override is gone.
class CorvidEng {
public:
    using NoticeHandler = std::function<void(const QString& text)>;

    CorvidEng();
    virtual ~CorvidEng();
    CorvidEng(const CorvidEng&) = delete;
    CorvidEng& operator=(const CorvidEng&) = delete;

    // Lower-case extensions without dots, separated by white space; an empty
    // list accepts every file.
    virtual QString SourceExtensions() const = 0;
    // The same form: the extensions AcceptsFile takes, by default the
    // source extensions.
    virtual QString AcceptedExtensions() const { return SourceExtensions(); }
    // Without the dot.
    virtual QString TargetExtension() const = 0;
    // Converts one book; true when the target was written. Runs on the worker.
    virtual bool Convert(const QString& source, const QString& target) = 0;
    // Receives the output of the tools as it comes (worker thread).
    virtual void OnToolOutput(const QByteArray& text) = 0;

    // Job list. AddJob returns the new index, or -1 for a refused file.
    int AddJob(const QString& path);
    bool AcceptsFile(const QString& path) const;
    void ClearJobs(); // only while no worker runs
    int JobCount() const;
    ConversionJob GetJob(int index) const; // empty record for a bad index
    QString JobReason(int index) const;
    void SetJobStatus(int status, int index);
    void SetJobReason(int index, const QString& reason);

    void SetCallback(StatusCallback callback, void* userData);
    // The driver's way to show a notice to the user; called on the worker.
    void SetNoticeHandler(NoticeHandler handler);
    void ReportNotice(const QString& text);

    // Starts a run over the job list. A previous worker is waited for first.
    // False only when no thread could be started.
    bool Start();
    // Only while running: status becomes StatusStopRequested, reported as an
    // engine status.
    void RequestStop();
    // Waits until the worker has ended (no stop is requested).
    void WaitForWorker();
    // Asks a running worker to stop, quietly, and waits for it to end.
    void StopAndWait();

    // folder + "/" + the source's file name with the target extension.
    QString BuildTargetPath(const QString& folder, const QString& source) const;

    // Tool runner (worker thread): writes the launcher and runs the command
    // while the engine is running; false when the tool did not run to its end
    // or a stop was requested. `timeoutMs` 0 means no time limit.
    QString WriteLaunchBatch(const QString& command);
    // `heldFd`, when given, stays open in the tool's processes (a claim that
    // must last as long as any of them).
    bool RunTool(const QString& command, int timeoutMs = 0, int heldFd = -1);
    const ToolRunReport& LastToolRun() const;

    // A step of the current job's progress (the first as the job begins, one
    // after each stage), reported as StatusProgress for it. The bar it moves
    // is RunProgress's arithmetic, which progressPos and progressBase follow.
    void TickJobProgress();

    // Books converted at once; set before Start. 1, the default, converts
    // them one after another on the worker.
    int parallelJobs = 1;
    // True while (and after) a run that converts several books at once.
    bool ConvertsInParallel() const { return lanes > 1; }
    // The order in which the books of such a run start, by their file sizes
    // and target keys: the largest first, books of one target in list order.
    static std::vector<int> LaneOrder(const std::vector<qint64>& sizes, const std::vector<QString>& keys);

    // Whether Convert may replace an entry at the target of the job it
    // converts: only one that existed when the job began and that the user
    // agreed to replace.
    bool MayReplaceTarget() const;

    // jobShare is set as each job begins; progressPos and progressBase before
    // each report, so that when books convert one after another a callback
    // reads them for the report it gets. When books convert at once the
    // position is the whole run's (a callback may already see a later
    // report's) and the base what the books that ended are worth.
    std::atomic<int> jobShare{0};     // percent one job is worth: 100 / job count
    std::atomic<int> progressPos{0};  // bar position after the latest report, 0..100
    std::atomic<int> progressBase{0}; // bar position when the current job began
    std::atomic<int> status{StatusNone};
    std::atomic<int> currentJob{-1};

    // Set before Start, while no worker runs.
    QString outputFolder;
    bool saveInSourceFolder = false;

protected:
    // The reason the current job failed (for Convert).
    void SetFailureReason(const QString& reason);

private:
    struct Lane;
    struct RunTargets;
    static void WorkerMain(CorvidEng* engine);
    void RunJobs();
    void RunLanes(int count, RunTargets& targets);
    void ConvertJob(int index, RunTargets& targets);
    QString TargetFor(const QString& source) const;
    int ThisJob() const;
    ToolRunner& ThisRunner();
    int Report(int kind, int index, int value);
    void FollowProgress(int kind, int index, int value, int reply);

    // The lane the calling thread converts in; null on the worker of a run
    // that converts one book after another.
    static thread_local Lane* thisLane;
    std::atomic<int> lanes{1};
    std::mutex progressLock; // lanes report at once
    RunProgress progress{*this};

    mutable std::mutex jobLock; // the job list and each job's fields
    std::thread workerThread;
    StatusCallback callback = nullptr;
    void* userData = nullptr;
    NoticeHandler noticeHandler;
    std::vector<std::unique_ptr<ConversionJob>> jobs;
    ToolRunner toolRunner;
};
