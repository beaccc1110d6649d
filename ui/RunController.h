#pragma once

#include "base/BookLayout.h"
#include "base/CoreCount.h"
#include "engine/RunProgress.h"
#include "ui/Prompts.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AzwEpubEng;
class EngineBridge;
class SourceListModel;

// A conversion run as the window shows it, without any widget: the checks
// before a run and its job list (which row each job is), the run's status
// and reason per row, written into the source list, the bar, the title's
// count, the failed books and the notices named together when the run ends,
// and whether the run's controls (Stop and the bar) or the Convert buttons
// show. The engine's reports come through an EngineBridge of its own. The
// window wires its widgets to the signals and answers inform and ask with
// its boxes.
class RunController : public QObject {
    Q_OBJECT

public:
    // The rows a Convert command takes: every row (Convert All, which
    // clears their check boxes) or the checked ones (Convert Selected).
    enum class Rows { All, Checked };

    // `engine` and `model` must outlive the controller.
    RunController(AzwEpubEng& engine, SourceListModel& model, QObject* parent = nullptr);
    // The worker has ended and the engine reports to it no more.
    ~RunController() override;

    // A notice with OK, one that names many things (the failed books), a
    // question answered Yes (true) or No, and the overwrite question, which
    // may also be answered for the rest of the run: the window's boxes.
    // Without them notices go unseen and questions are No.
    std::function<void(const QString& text)> inform;
    std::function<void(const QString& text, const QStringList& items)> informList;
    std::function<bool(const QString& text)> ask;
    std::function<Prompts::Answer(const QString& text)> askForAll;
    // Books a run converts at once, as the command line does by default:
    // one per core. 1 converts them one after another.
    int lanes = CoreCount();

    // A Convert command: the checks (each failing one says why), the job
    // list, and the run started writing into `outputFolder` (unless targets
    // go beside their books) on the route `layout`. True when it started.
    bool Convert(Rows rows, const QString& outputFolder, BookLayout layout);
    // The Stop command: asks first, then asks a running engine to stop.
    void Stop();
    // From now on no report waits for an answer (a question is No) and a
    // run stops as Stop stops it; returns once the worker has ended.
    void Close();

    // From Start until the worker's last report: the window stays open.
    bool Busy() const;
    // Which button group the window's background leaves alone: set by a
    // Convert command (whether or not the run starts), then true while the
    // run's controls show.
    bool Converting() const { return m_converting; }
    // "Tavistel", or during a run "Tavistel — <ended>/<jobs>".
    QString Title() const;
    // The bar, and how the jobs of the latest run ended.
    const RunProgress& Progress() const { return m_progress; }

signals:
    // Stop and the bar show (true), or the Convert buttons (false).
    void runControlsChanged(bool running);
    void barChanged(int value);
    void titleChanged(const QString& title);

private:
    // The folder the targets go into is there, or says why not; a missing
    // one is made when the user says so.
    bool OutputFolderReady(const QString& outputFolder);
    void Start(const QString& outputFolder, BookLayout layout);
    void OnEngineStatus(int value);
    void OnJobStatus(int index, int value);
    void OnNotice(const QString& text);
    bool AskOverwrite(int index);
    void Inform(const QString& text);
    void ShowRunControls(bool running);
    void ShowBar(int value);
    void ShowTitle();

    AzwEpubEng& m_engine;
    SourceListModel& m_model;
    EngineBridge* m_bridge;
    RunProgress m_progress;       // the bar and the counts, from the reports in their order
    QList<int> m_jobRows;         // entry k: the list row of job k of the current run
    bool m_inRun = false;         // from Start until the run's final engine status
    QStringList m_notices;        // gathered while in a run, shown together at its end
    bool m_converting = false;    // see Converting()
    bool m_controlsShown = false; // Stop and the bar show
    int m_shownBar = 0;
    QString m_shownTitle;
    // Once an overwrite question of this run was answered for all: whether
    // to replace.
    std::optional<bool> m_replaceAll;
};
