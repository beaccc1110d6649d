#include "ui/RunController.h"

#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "ui/EngineBridge.h"
#include "ui/SourceListModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <filesystem>
#include <system_error>
#include <utility>

Q_LOGGING_CATEGORY(lcRun, "tavistel.window", QtWarningMsg)

namespace {

// A job's status as its row shows it; empty for the rest.
QString StatusText(int jobStatus)
{
    switch (jobStatus) {
    case StatusRunning: return QStringLiteral("Converting...");
    case StatusStopped: return QStringLiteral("Stopped");
    case StatusFinished: return QStringLiteral("Finished");
    case StatusFailed: return QStringLiteral("Failed");
    }
    return QString();
}

} // namespace

RunController::RunController(AzwEpubEng& engine, SourceListModel& model, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_model(model)
    , m_bridge(new EngineBridge(engine, this))
    , m_progress(engine)
    , m_shownTitle(Title())
{
    connect(m_bridge, &EngineBridge::engineStatus, this, &RunController::OnEngineStatus);
    connect(m_bridge, &EngineBridge::jobStatus, this, &RunController::OnJobStatus);
    connect(m_bridge, &EngineBridge::notice, this, &RunController::OnNotice);
    m_bridge->askOverwrite = [this](int index) { return AskOverwrite(index); };
    m_bridge->tellStopped = [this] { Inform(QStringLiteral("The converting stopped.")); };
}

RunController::~RunController()
{
    Close();
    m_engine.SetCallback(nullptr, nullptr);
    m_engine.SetNoticeHandler({});
}

QString RunController::Title() const
{
    if (!m_inRun || m_jobRows.isEmpty())
        return QStringLiteral("Tavistel");
    return QStringLiteral("Tavistel \u2014 %1/%2").arg(m_progress.Ended()).arg(m_jobRows.size());
}

bool RunController::Busy() const
{
    return m_engine.status == StatusRunning || m_bridge->RunActive();
}

void RunController::Inform(const QString& text)
{
    if (inform)
        inform(text);
}

bool RunController::OutputFolderReady(const QString& outputFolder)
{
    // Only checked when the targets go there.
    if (m_engine.saveInSourceFolder || QFileInfo(outputFolder).isDir())
        return true;
    const QString missing = QStringLiteral("The output folder doesn't exist.");
    // A relative path would be made wherever the program was started.
    if (!QDir::isAbsolutePath(outputFolder)) {
        Inform(missing);
        return false;
    }
    if (!ask || !ask(missing + QStringLiteral("\nDo you want to create '%1'?").arg(outputFolder)))
        return false;
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(outputFolder).toStdString(), error);
    if (!error)
        return true;
    QString reason = QString::fromLocal8Bit(error.message());
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower(); // in the words of the sentence
    Inform(QStringLiteral("The output folder '%1' could not be created: %2.").arg(outputFolder, reason));
    return false;
}

bool RunController::Convert(Rows rows, const QString& outputFolder, BookLayout layout)
{
    // A click in the moment between the last report and the worker's end
    // does nothing; once the reports are in, the ending worker is joined
    // before its job list is touched.
    if (m_bridge->RunActive())
        return false;
    m_engine.WaitForWorker();
    m_model.ClearStatuses();
    m_converting = true;
    if (m_model.rowCount() == 0) {
        Inform(QStringLiteral("Please add source files."));
        return false;
    }
    const bool all = rows == Rows::All;
    // Convert All says so before it touches a row; Convert Selected first
    // says when no row is checked.
    if (all && !OutputFolderReady(outputFolder))
        return false;
    m_engine.ClearJobs();
    m_jobRows.clear();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (all)
            m_model.SetChecked(row, false);
        else if (!m_model.IsChecked(row))
            continue;
        if (m_engine.AddJob(m_model.PathAt(row)) != -1)
            m_jobRows << row;
    }
    if (!all && m_jobRows.isEmpty()) {
        Inform(QStringLiteral("Please select file(s) to convert."));
        return false;
    }
    if (!all && !OutputFolderReady(outputFolder))
        return false;
    Start(outputFolder, layout);
    return true;
}

void RunController::Start(const QString& outputFolder, BookLayout layout)
{
    m_inRun = true;
    m_replaceAll.reset();
    m_engine.SetCallback(&EngineBridge::Callback, m_bridge);
    m_engine.outputFolder = outputFolder;
    m_engine.layout = layout;
    m_engine.parallelJobs = lanes;
    m_shownBar = -1; // a new run's bar starts from nothing, whatever the last one showed
    ShowBar(0);
    // Its report that the run starts begins the new count (or, when no
    // worker could start, ends the run at once).
    m_engine.Start();
    ShowTitle();
}

void RunController::Stop()
{
    if (ask && ask(QStringLiteral("Are you sure that you want to stop?")) && m_engine.status == StatusRunning)
        m_engine.RequestStop();
}

void RunController::Close()
{
    m_bridge->Close();
    m_engine.StopAndWait();
}

bool RunController::AskOverwrite(int index)
{
    bool replace = m_replaceAll.value_or(false);
    // Yes or No to All answers every question left in this run.
    if (!m_replaceAll) {
        using Answer = Prompts::Answer;
        const QString target = m_engine.GetJob(index).target;
        const Answer answer = askForAll
            ? askForAll(QStringLiteral("'%1' already exists.\nDo you want to replace it?").arg(target))
            : Answer::No;
        replace = answer == Answer::Yes || answer == Answer::YesToAll;
        if (answer == Answer::YesToAll || answer == Answer::NoToAll)
            m_replaceAll = replace;
    }
    m_progress.OnReport(NotifyAskOverwrite, index, 0, replace ? 1 : 0);
    return replace;
}

void RunController::OnEngineStatus(int value)
{
    static const char* const words[]
        = {"", "", "started...", "pausing...", "stopped...", "finished...", "failed...", "processing..."};
    qCDebug(lcRun, "Convert %s", value >= 0 && value < 8 ? words[value] : "");
    m_progress.OnReport(NotifyEngineStatus, -1, value);
    if (value != StatusStopped && value != StatusFinished)
        return;
    m_inRun = false;
    ShowRunControls(false);
    ShowTitle();
    // The books that failed and the run's notices (pictures left out, a
    // missing template) come in one box at its end, so a batch is not held
    // up by a box per picture and no failure goes unseen.
    const QStringList notices = std::exchange(m_notices, {});
    QStringList failures;
    for (int row : std::as_const(m_jobRows)) {
        if (const QString reason = m_model.ReasonAt(row); !reason.isEmpty())
            failures << QStringLiteral("%1: %2").arg(FileNameOf(m_model.PathAt(row)), reason);
    }
    if (failures.isEmpty()) {
        if (!notices.isEmpty())
            Inform(notices.join(QLatin1Char('\n')));
        return;
    }
    const QString head = failures.size() == 1 ? QStringLiteral("1 book could not be converted:")
                                              : QStringLiteral("%1 books could not be converted:").arg(failures.size());
    if (!notices.isEmpty())
        failures << QString() << notices;
    if (informList)
        informList(head, failures);
}

void RunController::OnNotice(const QString& text)
{
    if (m_inRun)
        m_notices << text;
    else
        Inform(text);
}

void RunController::OnJobStatus(int index, int value)
{
    m_progress.OnReport(NotifyJobStatus, index, value);
    if (index < 0 || index >= m_jobRows.size())
        return;
    const int row = m_jobRows[index];
    const QString text = StatusText(value);
    if (!text.isEmpty())
        m_model.SetStatus(row, text);
    if (value == StatusFailed) {
        // A failed row always has a reason: it marks the row and names it at the end.
        const QString reason = m_engine.JobReason(index);
        m_model.SetReason(row, reason.isEmpty() ? QStringLiteral("no reason was given") : reason);
    }
    if (value == StatusFinished)
        m_model.SetTarget(row, m_engine.GetJob(index).target);
    ShowBar(m_progress.Bar());
    // A job's turn shows the run's controls; the end of the last job to end
    // (the last in the list when they convert one after another), whether or
    // not it is the last row, gives the Convert buttons back.
    bool running = m_controlsShown;
    if (value == StatusRunning)
        running = true;
    else if ((value == StatusStopped || value == StatusFinished || value == StatusFailed)
             && m_progress.Ended() == m_jobRows.size())
        running = false;
    ShowRunControls(running);
    ShowTitle();
    qCDebug(lcRun, "Item %d state : %s", index, qPrintable(text.isEmpty() ? QStringLiteral("Waiting...") : text));
}

void RunController::ShowRunControls(bool running)
{
    if (m_converting == running && m_controlsShown == running)
        return;
    m_converting = running;
    m_controlsShown = running;
    emit runControlsChanged(running);
}

void RunController::ShowBar(int value)
{
    if (value == m_shownBar)
        return;
    m_shownBar = value;
    emit barChanged(value);
}

void RunController::ShowTitle()
{
    const QString title = Title();
    if (title == m_shownTitle)
        return;
    m_shownTitle = title;
    emit titleChanged(title);
}
