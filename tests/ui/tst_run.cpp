// A run from the window. On a scripted engine, which runs no tool: the
// checks and their messages; a missing output folder made or not; a table
// of runs (each row's status and reason, a failed one standing out, the
// counts, the boxes, the failed books named at the end, the overwrite
// question and its answers for all, Stop, Convert Selected, rows that make
// no job); an answer for all that holds for its run only; the controls,
// title and bar during a run and a new run right after it; a folder left
// unchecked when targets go beside their books, its box and Browse still
// off after the run; a failed row's reason on a double click. Runs that
// convert two books at once: the bar; a failing book among good ones; the
// moment of full bar after the last book to end; Stop during two books; the
// overwrite questions one at a time, and none asked once one was answered
// for all; as many at once as cores by default. On the real engine and
// tools: Stop and a log-out or shut-down during WeasyPrint.
#include "../engine/EngineTestSupport.h"
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "base/CoreCount.h"
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/EngineBridge.h"
#include "ui/RunController.h"
#include "ui/SessionEndSignals.h"
#include "ui/SourceListModel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The processes whose command line names `text`, "pid: command line" each
// (a process that has ended and waits to be reaped has none).
QStringList ProcessesNaming(const QString& text)
{
    QStringList found;
    const QByteArray wanted = QFile::encodeName(text);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() <= 0 || !file.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = file.readAll();
        line.replace('\0', ' ');
        if (line.contains(wanted))
            found << pid + QStringLiteral(": ") + QString::fromLocal8Bit(line);
    }
    return found;
}

using Answer = Prompts::Answer;

const QByteArray kConverted("converted");
const QByteArray kOlderCopy("an older copy");

// An engine that converts each book as the test's script says, by its file
// name: six steps and the target written ("finish", also for a book the
// script does not name), a failure after one step ("fail:<reason>"), a
// notice and then "finish" ("notice:<text>"), or one step and a wait until
// the run is stopped (the book then stops) or the test lets it go ("hold").
class ScriptedEngine : public FakeEng {
public:
    ScriptedEngine()
    {
        convert = [this](FakeEng&, const QString& source, const QString& target) { return Play(source, target); };
    }
    ~ScriptedEngine() override { StopAndWait(); }

    QHash<QString, QString> script; // set while no run goes on
    std::atomic<bool> released{false};

private:
    bool Play(const QString& source, const QString& target)
    {
        const QString action = script.value(FileNameOf(source), QStringLiteral("finish"));
        TickJobProgress();
        if (action.startsWith(QLatin1String("fail:"))) {
            Fail(action.mid(5));
            return false;
        }
        if (action.startsWith(QLatin1String("notice:")))
            ReportNotice(action.mid(7));
        while (action == QLatin1String("hold") && status == StatusRunning && !released)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (status != StatusRunning)
            return false;
        for (int step = 1; step < 6; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // lanes take turns
            TickJobProgress();
        }
        QFile file(target);
        return file.open(QIODevice::WriteOnly) && file.write(kConverted) == kConverted.size();
    }
};

} // namespace

class TestRun : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir cache; // the tools' working folders: no other run's
    std::unique_ptr<QTemporaryDir> work;
    ScriptedPrompts prompts;
    std::unique_ptr<AzwEpubEng> engine;
    ScriptedEngine* scripted = nullptr; // the engine, unless a test asked for the real one
    std::unique_ptr<CCorvidDlg> window;

    QString Fixture(const char* fixture, const QString& name)
    {
        const QString path = work->filePath(name);
        QFile::copy(QStringLiteral(TAVISTEL_TEST_DATA "/") + QLatin1String(fixture), path);
        return path;
    }
    // A made-up book for the scripted engine, which never reads it; books
    // of several lanes start largest first.
    // x.azw and y.azw, each with an EPUB of an earlier run in the output folder.
    void AddBooksWithOlderTargets()
    {
        for (const char* name : {"x.azw", "y.azw"}) {
            AddBook(QLatin1String(name));
            QFile target(Out() + QLatin1Char('/') + QLatin1String(name).chopped(4) + QStringLiteral(".epub"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(kOlderCopy);
        }
    }

    void AddBook(const QString& name, int size = 8)
    {
        const QString path = work->filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        QVERIFY(window->AddSourceFile(path, name));
    }
    QString Out() { return work->filePath(QStringLiteral("out")); }
    // The bar's positions during a run: it never goes back and ends full.
    static void ExpectForwardToFull(const QList<int>& bar)
    {
        QList<int> sorted = bar;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(bar, sorted);
        QCOMPARE(bar.last(), 100);
    }
    void Click(const char* name) { QTest::mouseClick(Control(name), Qt::LeftButton); }
    QWidget* Control(const char* name) { return window->findChild<QWidget*>(QLatin1String(name)); }
    QString Status(int row) { return window->SourceModel()->index(row, SourceListModel::ColStatus).data().toString(); }
    QString Tip(int row)
    {
        return window->SourceModel()->index(row, SourceListModel::ColFile).data(Qt::ToolTipRole).toString();
    }
    void SetOutput(const QString& folder) { qobject_cast<QLineEdit*>(Control("outputFolder"))->setText(folder); }
    QProgressBar* Bar() { return window->findChild<QProgressBar*>(QStringLiteral("progress")); }

    void OpenWindow(std::unique_ptr<AzwEpubEng> withEngine)
    {
        window.reset();
        engine = std::move(withEngine);
        scripted = dynamic_cast<ScriptedEngine*>(engine.get());
        window = std::make_unique<CCorvidDlg>(*engine, prompts);
        // One book after another, the order the tests follow, unless a test
        // asks for more at once.
        window->Run()->lanes = 1;
        // No moment of full bar to wait out after each scripted run.
        if (scripted)
            window->findChild<EngineBridge*>()->fullBarPause = std::chrono::milliseconds(0);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SetOutput(Out());
    }
    // Until the worker's last report has reached the window.
    void WaitForRunEnd()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!window->Run()->Busy(), 10000);
        engine->WaitForWorker();
        QCoreApplication::sendPostedEvents();
    }
    bool RunControlsShown()
    {
        return Control("stop")->isVisible() && Control("progress")->isVisible() && !Control("convertAll")->isVisible()
            && !Control("convertSelected")->isVisible();
    }
    // The commands a run leaves alone, and those it takes away until it ends.
    QStringList EnabledCommands()
    {
        QStringList enabled;
        for (const char* name : {"addFiles", "addFolder", "removeSelected", "removeAll", "browse", "customize",
                                 "saveInSource", "help", "outputFolder", "reflowableText"}) {
            if (Control(name)->isEnabled())
                enabled << QLatin1String(name);
        }
        return enabled;
    }

private slots:
    void initTestCase()
    {
        UseTemporarySettings(config);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR "/"));
    }

    void init()
    {
        ClearSettings();
        prompts = ScriptedPrompts();
        work = std::make_unique<QTemporaryDir>();
        QDir().mkpath(Out());
        OpenWindow(std::make_unique<ScriptedEngine>());
    }

    void cleanup()
    {
        window.reset();
        engine.reset();
        work.reset();
    }

    void checksBeforeARun_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("checkOne");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("all, empty list") << "convertAll" << 0 << false << true << "Please add source files.";
        QTest::newRow("selected, empty list") << "convertSelected" << 0 << false << true << "Please add source files.";
        QTest::newRow("selected, none checked")
            << "convertSelected" << 2 << false << true << "Please select file(s) to convert.";
        QTest::newRow("all, an empty folder box")
            << "convertAll" << 2 << false << false << "The output folder doesn't exist.";
    }

    void checksBeforeARun()
    {
        QFETCH(QString, command);
        QFETCH(int, rows);
        QFETCH(bool, checkOne);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        for (int i = 0; i < rows; ++i)
            AddBook(QStringLiteral("b%1.azw").arg(i));
        if (checkOne)
            window->SourceModel()->SetChecked(0, true);
        if (!folderExists)
            SetOutput(QString());
        QTest::mouseClick(window->findChild<QWidget*>(command), Qt::LeftButton);
        QCOMPARE(prompts.log, QStringList{QStringLiteral("inform: ") + message});
        QCOMPARE(engine->status.load(), int(StatusNone));
        QVERIFY(!RunControlsShown());
    }

    // A missing output folder is offered to be made (a path relative to
    // nothing the user sees is only refused): Yes makes it and the run goes
    // on, No ends the command as the refusal did.
    void aMissingOutputFolder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("folder"); // WORK stands for the test's folder
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("runs");
        const QString ask
            = QStringLiteral("ask: The output folder doesn't exist.\nDo you want to create 'WORK/new/out'?");
        QTest::newRow("all, No") << "convertAll"
                                 << "WORK/new/out" << QList<Answer>{Answer::No} << QStringList{ask} << false;
        QTest::newRow("all, Yes makes it") << "convertAll"
                                           << "WORK/new/out" << QList<Answer>{Answer::Yes} << QStringList{ask} << true;
        QTest::newRow("selected, Yes makes it")
            << "convertSelected"
            << "WORK/new/out" << QList<Answer>{Answer::Yes} << QStringList{ask} << true;
        QTest::newRow("Yes, but a file stands in the way")
            << "convertAll"
            << "WORK/b0.azw/out" << QList<Answer>{Answer::Yes}
            << QStringList{"ask: The output folder doesn't exist.\nDo you want to create 'WORK/b0.azw/out'?",
                           "inform: The output folder 'WORK/b0.azw/out' could not be created: not a directory."}
            << false;
        QTest::newRow("a relative path") << "convertAll"
                                         << "new/out" << QList<Answer>()
                                         << QStringList{"inform: The output folder doesn't exist."} << false;
    }

    void aMissingOutputFolder()
    {
        QFETCH(QString, command);
        QFETCH(QString, folder);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, log);
        QFETCH(bool, runs);
        AddBook(QStringLiteral("b0.azw"));
        window->SourceModel()->SetChecked(0, true);
        folder.replace(QLatin1String("WORK"), work->path());
        SetOutput(folder);
        prompts.answers = answers;
        Click(qPrintable(command));
        WaitForRunEnd();
        QCOMPARE(prompts.log.join(QLatin1Char('|')),
                 log.join(QLatin1Char('|')).replace(QLatin1String("WORK"), work->path()));
        QCOMPARE(Status(0), runs ? QStringLiteral("Finished") : QString());
        QCOMPARE(QFile::exists(folder + QStringLiteral("/b0.epub")), runs);
        QVERIFY(!QFile::exists(work->filePath(QStringLiteral("new"))) || runs);
    }

    void aRun_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("books");     // the rows, in order
        QTest::addColumn<QStringList>("scripts");   // per row, see ScriptedEngine
        QTest::addColumn<QList<int>>("checked");    // rows checked before the command
        QTest::addColumn<QStringList>("existing");  // targets there before the run
        QTest::addColumn<QList<Answer>>("answers"); // to the questions, in order
        QTest::addColumn<int>("stopAt");            // Stop clicked while this row converts; -1: never
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QList<int>>("counts"); // finished, failed, stopped, skipped
        QTest::addColumn<QList<int>>("checkedAfter");
        QTest::addColumn<QStringList>("log"); // "OUT" stands for the output folder

        const QString finished = QStringLiteral("Finished");
        const QString failed = QStringLiteral("Failed");
        const QString stopped = QStringLiteral("Stopped");
        const QString stop = QStringLiteral("ask: Are you sure that you want to stop?");
        const QString replace = QStringLiteral("ask all: 'OUT/kept.epub' already exists.\nDo you want to replace it?");
        auto replaceBook = [](const char* name) {
            return QStringLiteral("ask all: 'OUT/%1' already exists.\nDo you want to replace it?")
                .arg(QLatin1String(name));
        };
        QTest::newRow("two books convert")
            << "convertAll" << QStringList{"one.azw", "two.azw"} << QStringList{"", ""} << QList<int>{1}
            << QStringList() << QList<Answer>() << -1 << QStringList{finished, finished} << QStringList{"", ""}
            << QList<int>{2, 0, 0, 0} << QList<int>() << QStringList();
        QTest::newRow("a failed book keeps its reason, the run goes on, and its end names it")
            << "convertAll" << QStringList{"bad.azw", "fine.azw"} << QStringList{"fail:the book is DRM-protected", ""}
            << QList<int>() << QStringList() << QList<Answer>() << -1 << QStringList{failed, finished}
            << QStringList{"the book is DRM-protected", ""} << QList<int>{1, 1, 0, 0} << QList<int>()
            << QStringList{"list: 1 book could not be converted:\nbad.azw: the book is DRM-protected"};
        QTest::newRow("a failure the engine gives no reason for still has one")
            << "convertAll" << QStringList{"mute.azw"} << QStringList{"fail:"} << QList<int>() << QStringList()
            << QList<Answer>() << -1 << QStringList{failed} << QStringList{"no reason was given"}
            << QList<int>{0, 1, 0, 0} << QList<int>()
            << QStringList{"list: 1 book could not be converted:\nmute.azw: no reason was given"};
        QTest::newRow("overwrite answered No keeps the target")
            << "convertAll" << QStringList{"kept.azw", "new.azw"} << QStringList{"", ""} << QList<int>()
            << QStringList{"kept.epub"} << QList<Answer>{Answer::No} << -1 << QStringList{stopped, finished}
            << QStringList{"", ""} << QList<int>{1, 0, 0, 1} << QList<int>() << QStringList{replace};
        QTest::newRow("overwrite answered Yes replaces it")
            << "convertAll" << QStringList{"kept.azw"} << QStringList{""} << QList<int>() << QStringList{"kept.epub"}
            << QList<Answer>{Answer::Yes} << -1 << QStringList{finished} << QStringList{""} << QList<int>{1, 0, 0, 0}
            << QList<int>() << QStringList{replace};
        QTest::newRow("Yes to All replaces every existing target without asking again")
            << "convertAll" << QStringList{"e1.azw", "new.azw", "e2.azw", "e3.azw"} << QStringList{"", "", "", ""}
            << QList<int>() << QStringList{"e1.epub", "e2.epub", "e3.epub"} << QList<Answer>{Answer::YesToAll} << -1
            << QStringList{finished, finished, finished, finished} << QStringList{"", "", "", ""}
            << QList<int>{4, 0, 0, 0} << QList<int>() << QStringList{replaceBook("e1.epub")};
        QTest::newRow("No to All after a Yes keeps the rest without asking")
            << "convertAll" << QStringList{"e1.azw", "e2.azw", "new.azw", "e3.azw"} << QStringList{"", "", "", ""}
            << QList<int>() << QStringList{"e1.epub", "e2.epub", "e3.epub"}
            << QList<Answer>{Answer::Yes, Answer::NoToAll} << -1 << QStringList{finished, stopped, finished, stopped}
            << QStringList{"", "", "", ""} << QList<int>{2, 0, 0, 2} << QList<int>()
            << QStringList{replaceBook("e1.epub"), replaceBook("e2.epub")};
        QTest::newRow("Convert Selected takes the checked row and leaves it checked")
            << "convertSelected" << QStringList{"1.azw", "2.azw", "3.azw", "4.azw", "5.azw"}
            << QStringList{"", "", "", "", ""} << QList<int>{2} << QStringList() << QList<Answer>() << -1
            << QStringList{"", "", finished, "", ""} << QStringList{"", "", "", "", ""} << QList<int>{1, 0, 0, 0}
            << QList<int>{2} << QStringList();
        QTest::newRow("Convert Selected: each job's report reaches its own row")
            << "convertSelected" << QStringList{"a.azw", "b.azw", "c.azw", "d.azw", "e.azw"}
            << QStringList{"", "fail:b said no", "", "", ""} << QList<int>{1, 3} << QStringList() << QList<Answer>()
            << -1 << QStringList{"", failed, "", finished, ""} << QStringList{"", "b said no", "", "", ""}
            << QList<int>{1, 1, 0, 0} << QList<int>{1, 3}
            << QStringList{"list: 1 book could not be converted:\nb.azw: b said no"};
        QTest::newRow("a row that makes no job: the rows after it keep their own reports")
            << "convertAll" << QStringList{"a.azw", "notes.txt", "c.azw"} << QStringList{"", "", "fail:c said no"}
            << QList<int>{1} << QStringList() << QList<Answer>() << -1 << QStringList{finished, "", failed}
            << QStringList{"", "", "c said no"} << QList<int>{1, 1, 0, 0} << QList<int>()
            << QStringList{"list: 1 book could not be converted:\nc.azw: c said no"};
        QTest::newRow("Stop answered Yes stops the book and those waiting")
            << "convertAll" << QStringList{"s1.azw", "s2.azw", "s3.azw"} << QStringList{"hold", "", ""} << QList<int>()
            << QStringList() << QList<Answer>{Answer::Yes} << 0 << QStringList{stopped, stopped, stopped}
            << QStringList{"", "", ""} << QList<int>{0, 0, 3, 0} << QList<int>()
            << QStringList{stop, "inform: The converting stopped."};
        QTest::newRow("Stop answered No lets the run go on")
            << "convertAll" << QStringList{"s1.azw", "s2.azw"} << QStringList{"hold", ""} << QList<int>()
            << QStringList() << QList<Answer>{Answer::No} << 0 << QStringList{finished, finished} << QStringList{"", ""}
            << QList<int>{2, 0, 0, 0} << QList<int>() << QStringList{stop};
        QTest::newRow("the run's notices come in one box at its end")
            << "convertAll" << QStringList{"one.azw", "two.azw"}
            << QStringList{"notice:one.azw: the picture a.webp was left out: damaged",
                           "notice:two.azw: the picture b.jpg was left out: damaged"}
            << QList<int>() << QStringList() << QList<Answer>() << -1 << QStringList{finished, finished}
            << QStringList{"", ""} << QList<int>{2, 0, 0, 0} << QList<int>()
            << QStringList{"inform: one.azw: the picture a.webp was left out: damaged\n"
                           "two.azw: the picture b.jpg was left out: damaged"};
        QTest::newRow("the failed books and the notices come in one box at the end")
            << "convertAll" << QStringList{"one.azw", "x.azw", "two.azw", "y.azw"}
            << QStringList{"notice:one.azw: the picture a.webp was left out: damaged", "fail:locked", "",
                           "fail:truncated"}
            << QList<int>() << QStringList() << QList<Answer>() << -1 << QStringList{finished, failed, finished, failed}
            << QStringList{"", "locked", "", "truncated"} << QList<int>{2, 2, 0, 0} << QList<int>()
            << QStringList{"list: 2 books could not be converted:\nx.azw: locked\ny.azw: truncated\n\n"
                           "one.azw: the picture a.webp was left out: damaged"};
    }

    void aRun()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, books);
        QFETCH(QStringList, scripts);
        QFETCH(QList<int>, checked);
        QFETCH(QStringList, existing);
        QFETCH(QList<Answer>, answers);
        QFETCH(int, stopAt);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, reasons);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, checkedAfter);
        QFETCH(QStringList, log);
        for (int row = 0; row < books.size(); ++row) {
            AddBook(books[row]);
            if (!scripts[row].isEmpty())
                scripted->script.insert(books[row], scripts[row]);
        }
        for (int row : checked)
            window->SourceModel()->SetChecked(row, true);
        for (const QString& name : existing) {
            QFile file(Out() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kOlderCopy);
        }
        prompts.answers = answers;

        Click(qPrintable(command));
        if (stopAt >= 0) {
            QTRY_COMPARE(Status(stopAt), QStringLiteral("Converting..."));
            Click("stop");
            scripted->released = true; // the run goes on when the answer was No
        }
        WaitForRunEnd();

        QStringList shownStatuses;
        QList<int> shownChecked;
        for (int row = 0; row < books.size(); ++row) {
            shownStatuses << Status(row);
            if (window->SourceModel()->IsChecked(row))
                shownChecked << row;
            const QString reason = window->SourceModel()->ReasonAt(row);
            QCOMPARE(reason, reasons[row]);
            QCOMPARE(Tip(row).contains(QStringLiteral("\nFailed: ") + reasons[row]), !reasons[row].isEmpty());
            // A failed row's status stands out: in red, with a mark.
            const QModelIndex status = window->SourceModel()->index(row, SourceListModel::ColStatus);
            const QColor ink = status.data(Qt::ForegroundRole).value<QColor>();
            QCOMPARE(ink.isValid() && ink.red() > 2 * ink.green() && ink.red() > 2 * ink.blue(), !reason.isEmpty());
            QCOMPARE(!status.data(Qt::DecorationRole).value<QIcon>().pixmap(16).isNull(), !reason.isEmpty());
        }
        QCOMPARE(shownStatuses, statuses);
        QCOMPARE(shownChecked, checkedAfter);
        const RunProgress& progress = window->Run()->Progress();
        QCOMPARE((QList<int>{progress.Finished(), progress.Failed(), progress.Stopped(), progress.Skipped()}), counts);
        QCOMPARE(prompts.log.join(QLatin1Char('|')), log.join(QLatin1Char('|')).replace(QLatin1String("OUT"), Out()));
        // Only a finished book's target was written; a kept one is as it was.
        for (int row = 0; row < books.size(); ++row) {
            QFile target(Out() + QLatin1Char('/') + QFileInfo(books[row]).completeBaseName() + QStringLiteral(".epub"));
            const bool there = target.open(QIODevice::ReadOnly);
            const QByteArray content = target.readAll();
            if (statuses[row] == QLatin1String("Finished"))
                QCOMPARE(content, kConverted);
            else if (existing.contains(target.fileName().section(QLatin1Char('/'), -1)))
                QCOMPARE(content, kOlderCopy);
            else
                QVERIFY2(!there, qPrintable(target.fileName()));
        }
        // The run is over: the Convert buttons, the commands, the title; the
        // bar, hidden, full.
        QVERIFY(Control("convertAll")->isVisible());
        QVERIFY(!Control("stop")->isVisible());
        QVERIFY(!Bar()->isVisible());
        QCOMPARE(Bar()->value(), 100);
        QCOMPARE(EnabledCommands().size(), 10);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavistel"));
        QVERIFY(!window->Run()->Converting());
    }

    void duringARunTheControlsTitleAndBarFollowTheJobs()
    {
        // Three books (share 33, step 5): the first fails after a step, the
        // second waits after its first step, the third converts.
        for (const char* name : {"a.azw", "b.azw", "c.azw"})
            AddBook(QLatin1String(name));
        scripted->script.insert(QStringLiteral("a.azw"), QStringLiteral("fail:a said no"));
        scripted->script.insert(QStringLiteral("b.azw"), QStringLiteral("hold"));
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        QList<int> bar;
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int v) { bar << v; });
        Click("convertAll");
        QTRY_COMPARE(Status(1), QStringLiteral("Converting..."));
        QTRY_COMPARE(Bar()->value(), 38); // a's whole share, then b's first step
        QVERIFY(RunControlsShown());
        QCOMPARE(EnabledCommands(), QStringList());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavistel \u2014 1/3"));
        QVERIFY(window->Run()->Converting());
        // The window stays open while the run goes on.
        QVERIFY(!window->close());
        QCOMPARE(prompts.log,
                 QStringList{QStringLiteral("inform: Operation is not supported.\nPlease stop the converting.")});

        scripted->released = true;
        WaitForRunEnd();
        QCOMPARE(Status(0), QStringLiteral("Failed"));
        QCOMPARE(Status(1), QStringLiteral("Finished"));
        QCOMPARE(Status(2), QStringLiteral("Finished"));
        QVERIFY(Control("convertAll")->isVisible() && !Control("stop")->isVisible());
        QCOMPARE(EnabledCommands().size(), 10);
        QStringList shown;
        for (const QList<QVariant>& title : titles)
            shown << title.at(0).toString();
        QCOMPARE(shown,
                 (QStringList{"Tavistel \u2014 0/3", "Tavistel \u2014 1/3", "Tavistel \u2014 2/3",
                              "Tavistel \u2014 3/3", "Tavistel"}));
        ExpectForwardToFull(bar);

        // Convert again right after the end: a new run from an empty bar, no
        // hang; the EPUBs of b and c are there now, and may go.
        bar.clear();
        prompts.log.clear();
        prompts.answers << Answer::Yes << Answer::Yes;
        Click("convertAll");
        WaitForRunEnd();
        QCOMPARE(bar.first(), 0);
        QCOMPARE(prompts.log.size(), 3); // the two questions and the failed book
        QCOMPARE(prompts.log.last(), QStringLiteral("list: 1 book could not be converted:\na.azw: a said no"));
        QCOMPARE(Status(2), QStringLiteral("Finished"));
    }

    void anAnswerToAllHoldsForItsRunOnly()
    {
        for (const char* name : {"a.azw", "b.azw"}) {
            AddBook(QLatin1String(name));
            QFile file(Out() + QLatin1Char('/') + QFileInfo(QLatin1String(name)).completeBaseName() + ".epub");
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        prompts.answers << Answer::NoToAll << Answer::YesToAll;
        Click("convertAll");
        WaitForRunEnd();
        QCOMPARE(window->Run()->Progress().Skipped(), 2);
        Click("convertAll");
        WaitForRunEnd();
        QCOMPARE(window->Run()->Progress().Finished(), 2);
        QCOMPARE(prompts.log.size(), 2); // one question in each run
    }

    void targetsBesideTheirBooks()
    {
        AddBook(QStringLiteral("beside.azw"));
        SetOutput(QString());
        Click("saveInSource");
        Click("convertAll");
        WaitForRunEnd();
        // The folder is not checked, and its box and Browse stay off after
        // the run, as the radio has them.
        QCOMPARE(Status(0), QStringLiteral("Finished"));
        QVERIFY(QFile::exists(work->filePath(QStringLiteral("beside.epub"))));
        QVERIFY(prompts.log.isEmpty());
        QCOMPARE(EnabledCommands(),
                 (QStringList{"addFiles", "addFolder", "removeSelected", "removeAll", "customize", "saveInSource",
                              "help", "reflowableText"}));
    }

    // a.azw and a.mobi of one folder make one a.epub: the first row writes
    // it, the second fails naming it, one after another or two at once.
    void booksOfOneNameAndTwoKindsMakeOneTarget_data()
    {
        QTest::addColumn<int>("lanes");
        QTest::newRow("one after another") << 1;
        QTest::newRow("two at once") << 2;
    }

    void booksOfOneNameAndTwoKindsMakeOneTarget()
    {
        QFETCH(int, lanes);
        window->Run()->lanes = lanes;
        AddBook(QStringLiteral("a.azw"));
        AddBook(QStringLiteral("a.mobi"));
        Click("convertAll");
        WaitForRunEnd();
        const QString target = Out() + QStringLiteral("/a.epub");
        const QString reason = QStringLiteral("another book of this run was written to ") + target;
        QCOMPARE(Status(0), QStringLiteral("Finished"));
        QCOMPARE(Status(1), QStringLiteral("Failed"));
        QCOMPARE(window->SourceModel()->ReasonAt(1), reason);
        QCOMPARE(prompts.log, QStringList{QStringLiteral("list: 1 book could not be converted:\na.mobi: ") + reason});
        QCOMPARE(scripted->converted, QStringList{work->filePath(QStringLiteral("a.azw"))});
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), kConverted);
    }

    void aFailedRowSaysWhyOnADoubleClick()
    {
        AddBook(QStringLiteral("bad.azw"));
        AddBook(QStringLiteral("fine.azw"));
        scripted->script.insert(QStringLiteral("bad.azw"), QStringLiteral("fail:the file is empty"));
        Click("convertAll");
        WaitForRunEnd();
        prompts.log.clear(); // the run's end named it
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("sourceList"));
        emit list->doubleClicked(window->SourceModel()->index(0, 0));
        QCOMPARE(prompts.log,
                 QStringList{QStringLiteral("inform: 'bad.azw' could not be converted:\nthe file is empty")});
        emit list->doubleClicked(window->SourceModel()->index(1, 0)); // a finished row: nothing to say
        QCOMPARE(prompts.log.size(), 1);
        QCOMPARE(window->SourceModel()->TargetAt(1), Out() + QStringLiteral("/fine.epub"));
        // Outside a run a notice is shown at once.
        engine->ReportNotice(QStringLiteral("later"));
        QCOMPARE(prompts.log.last(), QStringLiteral("inform: later"));
    }

    void twoBooksAtOnceMoveTheBarForwardToTheEnd()
    {
        window->Run()->lanes = 2;
        // Three books: a share of 33 each, so only their end fills the bar.
        for (const char* name : {"a.azw", "b.azw", "c.azw"})
            AddBook(QLatin1String(name));
        QList<int> bar;
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int v) { bar << v; });
        Click("convertAll");
        WaitForRunEnd();
        QVERIFY(engine->ConvertsInParallel());
        for (int row = 0; row < 3; ++row)
            QCOMPARE(Status(row), QStringLiteral("Finished"));
        ExpectForwardToFull(bar);
        // It moves in steps on the way, not at the end alone.
        QVERIFY2(bar.size() > 8, qPrintable(QString::number(bar.size())));
        QCOMPARE(window->Run()->Progress().Finished(), 3);
    }

    void twoAtOnceAFailingBookAmongGoodOnes()
    {
        // Lanes take the books in list order (one size): a holds, b fails at
        // once, c and d convert on the other lane and end before a.
        window->Run()->lanes = 2;
        for (const char* name : {"a.azw", "b.azw", "c.azw", "d.azw"})
            AddBook(QLatin1String(name));
        scripted->script.insert(QStringLiteral("a.azw"), QStringLiteral("hold"));
        scripted->script.insert(QStringLiteral("b.azw"), QStringLiteral("fail:b said no"));
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        QList<int> bar;
        connect(Bar(), &QProgressBar::valueChanged, this, [&](int v) { bar << v; });
        Click("convertAll");
        QTRY_COMPARE(Status(3), QStringLiteral("Finished"));
        // The last job has ended, not the run: a still converts.
        QCOMPARE(Status(0), QStringLiteral("Converting..."));
        QCOMPARE(Status(1), QStringLiteral("Failed"));
        QCOMPARE(Status(2), QStringLiteral("Finished"));
        QVERIFY(RunControlsShown());
        QCOMPARE(EnabledCommands(), QStringList());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavistel \u2014 3/4"));
        QVERIFY(window->Run()->Converting());
        QVERIFY(!window->close());

        scripted->released = true;
        WaitForRunEnd();
        QCOMPARE(Status(0), QStringLiteral("Finished"));
        QCOMPARE(window->SourceModel()->ReasonAt(1), QStringLiteral("b said no"));
        const RunProgress& progress = window->Run()->Progress();
        QCOMPARE((QList<int>{progress.Finished(), progress.Failed(), progress.Stopped(), progress.Skipped()}),
                 (QList<int>{3, 1, 0, 0}));
        QVERIFY(Control("convertAll")->isVisible() && !Control("stop")->isVisible());
        QCOMPARE(EnabledCommands().size(), 10);
        QStringList shown;
        for (const QList<QVariant>& title : titles)
            shown << title.at(0).toString();
        QCOMPARE(shown,
                 (QStringList{"Tavistel \u2014 0/4", "Tavistel \u2014 1/4", "Tavistel \u2014 2/4",
                              "Tavistel \u2014 3/4", "Tavistel \u2014 4/4", "Tavistel"}));
        ExpectForwardToFull(bar);
        // The refused close, then the run's end naming the failed book.
        QCOMPARE(prompts.log,
                 (QStringList{"inform: Operation is not supported.\nPlease stop the converting.",
                              "list: 1 book could not be converted:\nb.azw: b said no"}));
    }

    void twoAtOnceTheFullBarWaitsForTheLastBookToEnd()
    {
        // c and a start (the largest first); c, the last in the list, ends
        // first: its lane goes on with b at once, the moment of full bar is
        // not due before a has ended too.
        window->Run()->lanes = 2;
        window->findChild<EngineBridge*>()->fullBarPause = std::chrono::seconds(30);
        AddBook(QStringLiteral("a.azw"), 20);
        AddBook(QStringLiteral("b.azw"), 10);
        AddBook(QStringLiteral("c.azw"), 30);
        scripted->script.insert(QStringLiteral("a.azw"), QStringLiteral("hold"));
        Click("convertAll");
        QTRY_COMPARE(Status(1), QStringLiteral("Finished"));
        QCOMPARE(Status(0), QStringLiteral("Converting..."));
        QCOMPARE(Status(2), QStringLiteral("Finished"));
        // a ends stopped, not finished: no full bar to show.
        prompts.answers << Answer::Yes;
        Click("stop");
        WaitForRunEnd();
        QCOMPARE(Status(0), QStringLiteral("Stopped"));
    }

    void twoAtOnceStopEndsBothBooks()
    {
        window->Run()->lanes = 2;
        for (const char* name : {"a.azw", "b.azw", "c.azw"})
            AddBook(QLatin1String(name));
        scripted->script.insert(QStringLiteral("a.azw"), QStringLiteral("hold"));
        scripted->script.insert(QStringLiteral("b.azw"), QStringLiteral("hold"));
        Click("convertAll");
        QTRY_VERIFY(Status(0) == QStringLiteral("Converting...") && Status(1) == QStringLiteral("Converting..."));
        QCOMPARE(Status(2), QString());
        prompts.answers << Answer::Yes;
        Click("stop");
        WaitForRunEnd();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(Status(row), QStringLiteral("Stopped"));
        QCOMPARE(window->Run()->Progress().Stopped(), 3);
        // One question, one notice: the run stopped once, whatever its lanes.
        QCOMPARE(prompts.log,
                 (QStringList{"ask: Are you sure that you want to stop?", "inform: The converting stopped."}));
        QCOMPARE(QDir(Out()).entryList(QDir::Files), QStringList());
        QVERIFY(Control("convertAll")->isVisible() && !Control("stop")->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavistel"));
    }

    void twoAtOnceTheOverwriteQuestionsComeOneAtATime()
    {
        window->Run()->lanes = 2;
        AddBooksWithOlderTargets();
        // The first box stays open until the other lane's question has come
        // as far as it may: open beside it, or waiting for its turn.
        auto* bridge = window->findChild<EngineBridge*>();
        prompts.whileAsking = [&] {
            if (prompts.log.size() == 1)
                QVERIFY(
                    QTest::qWaitFor([&] { return prompts.mostOpen > 1 || bridge->QuestionsWaiting() == 1; }, 10000));
        };
        prompts.answers << Answer::Yes << Answer::No;
        Click("convertAll");
        WaitForRunEnd();
        QCOMPARE(prompts.mostOpen, 1);
        QCOMPARE(prompts.log.size(), 2);
        // Each answer went to the book it was asked for: the first replaced,
        // the second kept.
        const int first = prompts.log[0].contains(QStringLiteral("/x.epub")) ? 0 : 1;
        QVERIFY(prompts.log[1].contains(first == 0 ? QStringLiteral("/y.epub") : QStringLiteral("/x.epub")));
        QCOMPARE(Status(first), QStringLiteral("Finished"));
        QCOMPARE(Status(1 - first), QStringLiteral("Stopped"));
        QCOMPARE(window->Run()->Progress().Skipped(), 1);
        QFile kept(Out() + (first == 0 ? QStringLiteral("/y.epub") : QStringLiteral("/x.epub")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), kOlderCopy);
    }

    void twoAtOnceAnAnswerForAllAnswersTheWaitingQuestion_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes to All") << Answer::YesToAll << true;
        QTest::newRow("No to All") << Answer::NoToAll << false;
    }

    void twoAtOnceAnAnswerForAllAnswersTheWaitingQuestion()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, replaced);
        window->Run()->lanes = 2;
        AddBooksWithOlderTargets();
        // The first box stays open until the other lane's question waits for
        // its turn; answered for all, that one is never asked.
        auto* bridge = window->findChild<EngineBridge*>();
        prompts.whileAsking = [&] {
            if (prompts.log.size() == 1)
                QVERIFY(QTest::qWaitFor([&] { return bridge->QuestionsWaiting() == 1; }, 10000));
        };
        prompts.answers << answer << Answer::No << Answer::No;
        Click("convertAll");
        WaitForRunEnd();
        QCOMPARE(prompts.log.size(), 1);
        QVERIFY2(prompts.log[0].startsWith(QStringLiteral("ask all: ")), qPrintable(prompts.log[0]));
        for (int row = 0; row < 2; ++row)
            QCOMPARE(Status(row), replaced ? QStringLiteral("Finished") : QStringLiteral("Stopped"));
        QCOMPARE(window->Run()->Progress().Skipped(), replaced ? 0 : 2);
        for (const char* name : {"/x.epub", "/y.epub"}) {
            QFile target(Out() + QLatin1String(name));
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll() == kOlderCopy, !replaced);
        }
    }

    void aNewWindowConvertsAsManyBooksAtOnceAsTheCommandLine()
    {
        // As the program opens it, with the command line's default: one book
        // per core.
        window.reset();
        window = std::make_unique<CCorvidDlg>(*engine, prompts);
        window->findChild<EngineBridge*>()->fullBarPause = std::chrono::milliseconds(0);
        window->show();
        SetOutput(Out());
        const int cores = CoreCount();
        for (int i = 0; i <= cores; ++i) {
            AddBook(QStringLiteral("b%1.azw").arg(i));
            scripted->script.insert(QStringLiteral("b%1.azw").arg(i), QStringLiteral("hold"));
        }
        Click("convertAll");
        QTRY_COMPARE(window->SourceModel()
                         ->match(window->SourceModel()->index(0, SourceListModel::ColStatus), Qt::DisplayRole,
                                 QStringLiteral("Converting..."), -1)
                         .size(),
                     cores);
        QCOMPARE(Status(cores), QString());
        scripted->released = true;
        WaitForRunEnd();
        QCOMPARE(window->Run()->Progress().Finished(), cores + 1);
    }

    void stopAnsweredYesDuringWeasyPrint()
    {
        OpenWindow(std::make_unique<AzwEpubEng>());
        for (int i = 1; i <= 3; ++i)
            window->AddSourceFile(Fixture("toc.azw", QStringLiteral("s%1.azw").arg(i)),
                                  QStringLiteral("s%1.azw").arg(i));
        Click("convertAll");
        // WeasyPrint at work: the HTML-to-PDF step (html2pdf's python3) on a book of this test.
        auto weasyPrint = [this] {
            return ProcessesNaming(cache.path() + QStringLiteral("/Corvid/"))
                .filter(QStringLiteral("python3"))
                .filter(QStringLiteral(".pdf"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(!weasyPrint().isEmpty(), 60000);
        prompts.answers << Answer::Yes;
        Click("stop");
        QTRY_VERIFY_WITH_TIMEOUT(prompts.log.contains(QStringLiteral("inform: The converting stopped.")), 30000);
        QCOMPARE(prompts.log.first(), QStringLiteral("ask: Are you sure that you want to stop?"));
        QTRY_VERIFY(Control("convertAll")->isVisible());
        QVERIFY(!Control("stop")->isVisible());
        // The book in WeasyPrint and those after it stopped; one before it may have finished.
        QStringList finished;
        for (int row = 0; row < 3; ++row) {
            if (Status(row) == QStringLiteral("Finished"))
                finished << QStringLiteral("s%1.epub").arg(row + 1);
            else
                QCOMPARE(Status(row), QStringLiteral("Stopped"));
        }
        QVERIFY(finished.size() < 2);
        // No tool is left (a tool cut off from its files would end by itself
        // a moment later: look at once), and no partial EPUB where the EPUBs go.
        QCOMPARE(ProcessesNaming(cache.path()), QStringList());
        QCOMPARE(QDir(Out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), finished);
        QVERIFY(window->close());
    }

    void aLogOutDuringWeasyPrintStopsTheRunAndKeepsTheSettings_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (log-out, shut-down)") << int(SIGTERM);
        QTest::newRow("SIGHUP (the session went)") << int(SIGHUP);
    }

    void aLogOutDuringWeasyPrintStopsTheRunAndKeepsTheSettings()
    {
        QFETCH(int, signal);
        OpenWindow(std::make_unique<AzwEpubEng>());
        SessionEndSignals endSignals;
        QVERIFY(endSignals.IsListening());
        connect(&endSignals, &SessionEndSignals::ended, window.get(), &CCorvidDlg::EndSession);
        QSignalSpy ended(&endSignals, &SessionEndSignals::ended);
        window->AddSourceFile(Fixture("toc.azw", QStringLiteral("s.azw")), QStringLiteral("s.azw"));
        Click("convertAll");
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessesNaming(cache.path() + QStringLiteral("/Corvid/"))
                                      .filter(QStringLiteral("python3"))
                                      .filter(QStringLiteral(".pdf"))
                                      .isEmpty(),
                                 60000);
        raise(signal);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(ended.first().first().toInt(), signal);
        // Nothing was asked, nothing is left: no tool, no working folder, no
        // EPUB; the output folder the box holds is kept for the next start.
        QCOMPARE(prompts.log, QStringList());
        QCOMPARE(ProcessesNaming(cache.path()), QStringList());
        QCOMPARE(QDir(cache.path() + QStringLiteral("/Corvid")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(Out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QSettings().value(QStringLiteral("OutputPath")).toString(), Out());
        QVERIFY(window->close());
    }
};

QTEST_MAIN(TestRun)
#include "tst_run.moc"
