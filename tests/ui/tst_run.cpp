// A run from the window with the real engine and tools: the checks and their
// messages, two books to the end, a failing book of each kind (its reason
// kept, the run going on), a run's notices in one box, the overwrite question, Convert Selected, Stop
// during WeasyPrint (no tool left, no EPUB), the close refused during a
// run, and the end a log-out or shut-down brings.
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/EngineBridge.h"
#include "ui/SessionEndSignals.h"
#include "ui/SourceListModel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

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

// Makes `folder` one that cannot be written: by its rights for a user; for
// root, who writes anywhere, by a read-only bind mount of it in a mount
// namespace of this test's own. False when neither can be had here.
bool MakeReadOnly(const QString& folder)
{
    if (geteuid() != 0)
        return QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    static const bool ownMounts
        = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const QByteArray path = QFile::encodeName(folder);
    return ownMounts && mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
        && mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void MakeWritable(const QString& folder)
{
    if (geteuid() == 0)
        umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    else
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestRun : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    QTemporaryDir cache; // the tools' working folders: no other run's
    std::unique_ptr<QTemporaryDir> work;
    QString closedFolder; // made read-only by a test, opened again after it
    ScriptedPrompts prompts;
    std::unique_ptr<AzwEpubEng> engine;
    std::unique_ptr<CCorvidDlg> window;

    QString Fixture(const char* fixture, const QString& name)
    {
        const QString path = work->filePath(name);
        QFile::copy(QStringLiteral(TAVISTEL_TEST_DATA "/") + QLatin1String(fixture), path);
        return path;
    }
    QString Out() { return work->filePath(QStringLiteral("out")); }
    void Click(const char* name) { QTest::mouseClick(Control(name), Qt::LeftButton); }
    QWidget* Control(const char* name) { return window->findChild<QWidget*>(QLatin1String(name)); }
    QString Status(int row) { return window->SourceModel()->index(row, SourceListModel::ColStatus).data().toString(); }
    void SetOutput(const QString& folder) { qobject_cast<QLineEdit*>(Control("outputFolder"))->setText(folder); }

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
        engine = std::make_unique<AzwEpubEng>();
        window = std::make_unique<CCorvidDlg>(*engine, prompts);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SetOutput(Out());
    }

    void cleanup()
    {
        window.reset();
        engine.reset();
        if (!closedFolder.isEmpty())
            MakeWritable(closedFolder);
        closedFolder.clear();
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
        QTest::newRow("all, folder missing")
            << "convertAll" << 2 << false << false << "The output folder doesn't exist.";
        QTest::newRow("selected, folder missing")
            << "convertSelected" << 2 << true << false << "The output folder doesn't exist.";
    }

    void checksBeforeARun()
    {
        QFETCH(QString, command);
        QFETCH(int, rows);
        QFETCH(bool, checkOne);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        for (int i = 0; i < rows; ++i)
            window->AddSourceFile(Fixture("basic.azw", QStringLiteral("b%1.azw").arg(i)),
                                  QStringLiteral("b%1.azw").arg(i));
        if (checkOne)
            window->SourceModel()->SetChecked(0, true);
        if (!folderExists)
            SetOutput(work->filePath(QStringLiteral("gone")));
        QTest::mouseClick(window->findChild<QWidget*>(command), Qt::LeftButton);
        QCOMPARE(prompts.log, QStringList{QStringLiteral("inform: ") + message});
        QCOMPARE(window->Engine().status.load(), int(StatusNone));
    }

    void theFolderIsNotCheckedWhenTargetsGoBesideTheirBooks()
    {
        const QString book = Fixture("basic.azw", QStringLiteral("beside.azw"));
        window->AddSourceFile(book, QStringLiteral("beside.azw"));
        SetOutput(QString());
        Click("saveInSource");
        Click("convertAll");
        QTRY_COMPARE_WITH_TIMEOUT(Status(0), QStringLiteral("Finished"), 60000);
        QVERIFY(QFile::exists(work->filePath(QStringLiteral("beside.epub"))));
        QVERIFY(prompts.log.isEmpty());
    }

    void twoBooksToTheEnd()
    {
        window->AddSourceFile(Fixture("basic.azw", QStringLiteral("one.azw")), QStringLiteral("one.azw"));
        window->AddSourceFile(Fixture("toc.azw", QStringLiteral("two.azw")), QStringLiteral("two.azw"));
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progress"));
        QList<int> positions;
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });
        Click("convertAll");
        // The window stays open while the run goes on.
        QVERIFY(!window->close());
        QCOMPARE(prompts.log,
                 QStringList{QStringLiteral("inform: Operation is not supported.\nPlease stop the converting.")});
        QTRY_VERIFY_WITH_TIMEOUT(Control("convertAll")->isVisible() && !Status(1).isEmpty(), 90000);
        QCOMPARE(Status(0), QStringLiteral("Finished"));
        QCOMPARE(Status(1), QStringLiteral("Finished"));
        QCOMPARE(bar->value(), 100);
        QVERIFY(!Control("stop")->isVisible());
        QVERIFY(Control("addFiles")->isEnabled());
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Tavistel"));
        QList<int> sorted = positions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(positions, sorted); // the bar never goes back
        QVERIFY(QFile::exists(Out() + QStringLiteral("/one.epub")));
        QVERIFY(QFile::exists(Out() + QStringLiteral("/two.epub")));
        // Convert again right after the end: a new run, no hang.
        prompts.yesNo << true << true;
        Click("convertAll");
        QTRY_VERIFY_WITH_TIMEOUT(Control("convertAll")->isVisible() && Status(1) == QStringLiteral("Finished"), 90000);
    }

    void aFailedBookKeepsItsReasonAndTheRunGoesOn_data()
    {
        QTest::addColumn<QString>("fixture"); // empty: a file of no bytes
        QTest::addColumn<int>("bytes");       // the fixture's first bytes only; -1: all of it
        QTest::addColumn<bool>("closedFolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("DRM-locked") << "drm.azw" << -1 << false << "the book is DRM-protected";
        QTest::newRow("no bytes") << "" << 0 << false << "the file is empty";
        QTest::newRow("truncated") << "basic.azw" << 3000 << false << "the book is damaged or truncated";
        QTest::newRow("target folder cannot be written") << "basic.azw" << -1 << true << "cannot write into ";
    }

    void aFailedBookKeepsItsReasonAndTheRunGoesOn()
    {
        QFETCH(QString, fixture);
        QFETCH(int, bytes);
        QFETCH(bool, closedFolder);
        QFETCH(QString, reason);
        // Each target lands beside its book, so only the failing one's folder is closed.
        const QString folder = work->filePath(QStringLiteral("failing"));
        QDir().mkpath(folder);
        const QString book = folder + QStringLiteral("/bad.azw");
        QByteArray content;
        if (!fixture.isEmpty()) {
            QFile source(QStringLiteral(TAVISTEL_TEST_DATA "/") + fixture);
            QVERIFY(source.open(QIODevice::ReadOnly));
            content = source.readAll();
        }
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes < 0 ? content : content.left(bytes));
        file.close();
        if (closedFolder) {
            if (!MakeReadOnly(folder))
                QSKIP("no folder that cannot be written can be made here");
            this->closedFolder = folder;
            reason += folder + QStringLiteral(": ");
        }
        window->AddSourceFile(book, QStringLiteral("bad.azw"));
        window->AddSourceFile(Fixture("basic.azw", QStringLiteral("fine.azw")), QStringLiteral("fine.azw"));
        Click("saveInSource");
        Click("convertAll");
        QTRY_VERIFY_WITH_TIMEOUT(Control("convertAll")->isVisible() && Status(1) == QStringLiteral("Finished"), 90000);
        QCOMPARE(Status(0), QStringLiteral("Failed"));
        const QString tip = window->SourceModel()->index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("\nFailed: ") + reason), qPrintable(tip));
        // A double click says why, in a box.
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("sourceList"));
        emit list->doubleClicked(window->SourceModel()->index(0, 0));
        QVERIFY2(prompts.log.last().startsWith(QStringLiteral("inform: 'bad.azw' could not be converted:\n") + reason),
                 qPrintable(prompts.log.last()));
        emit list->doubleClicked(window->SourceModel()->index(1, 0)); // a finished row: nothing to say
        QCOMPARE(prompts.log.size(), 1);
        QVERIFY(window->SourceModel()->TargetAt(1).endsWith(QStringLiteral("/fine.epub")));
        QVERIFY(QFile::exists(work->filePath(QStringLiteral("fine.epub"))));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/bad.epub")));
    }

    void overwriteAnsweredNoKeepsTheTarget()
    {
        window->AddSourceFile(Fixture("basic.azw", QStringLiteral("kept.azw")), QStringLiteral("kept.azw"));
        window->AddSourceFile(Fixture("basic.azw", QStringLiteral("new.azw")), QStringLiteral("new.azw"));
        const QString target = Out() + QStringLiteral("/kept.epub");
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me byte for byte");
        existing.close();
        prompts.yesNo << false;
        Click("convertAll");
        QTRY_VERIFY_WITH_TIMEOUT(Control("convertAll")->isVisible() && Status(1) == QStringLiteral("Finished"), 90000);
        QCOMPARE(prompts.log.first(),
                 QStringLiteral("ask: '%1' already exists.\nDo you want to replace it?").arg(target));
        QCOMPARE(Status(0), QStringLiteral("Stopped"));
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("keep me byte for byte"));
        QCOMPARE(window->findChild<QProgressBar*>(QStringLiteral("progress"))->value(), 100);
    }

    void aRunsNoticesComeInOneBoxAtItsEnd()
    {
        auto* bridge = window->findChild<EngineBridge*>();
        window->AddSourceFile(Fixture("basic.azw", QStringLiteral("one.azw")), QStringLiteral("one.azw"));
        Click("convertAll");
        emit bridge->notice(QStringLiteral("one.azw: the picture a.webp was left out: damaged"));
        emit bridge->notice(QStringLiteral("one.azw: the picture b.jpg was left out: damaged"));
        QVERIFY(prompts.log.isEmpty()); // no box holds up the run
        QTRY_COMPARE_WITH_TIMEOUT(
            prompts.log,
            QStringList{QStringLiteral("inform: one.azw: the picture a.webp was left out: damaged\n"
                                       "one.azw: the picture b.jpg was left out: damaged")},
            60000);
        QCOMPARE(Status(0), QStringLiteral("Finished"));
        // Outside a run a notice is shown at once.
        emit bridge->notice(QStringLiteral("later"));
        QCOMPARE(prompts.log.last(), QStringLiteral("inform: later"));
    }

    void convertSelectedTakesOnlyTheCheckedRow()
    {
        for (int i = 1; i <= 5; ++i)
            window->AddSourceFile(Fixture("basic.azw", QStringLiteral("%1.azw").arg(i)),
                                  QStringLiteral("%1.azw").arg(i));
        window->SourceModel()->SetChecked(2, true);
        Click("convertSelected");
        QTRY_VERIFY_WITH_TIMEOUT(Control("convertSelected")->isVisible() && Status(2) == QStringLiteral("Finished"),
                                 60000);
        for (int row : {0, 1, 3, 4})
            QCOMPARE(Status(row), QString());
        QVERIFY(window->SourceModel()->IsChecked(2));
    }

    void stopAnsweredYesDuringWeasyPrint()
    {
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
        prompts.yesNo << true;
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
