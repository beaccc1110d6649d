// Settings and window placement: first start, maximized exit, typed folder,
// page size kept, where the file dialogs open, and where a stored placement
// puts the window.
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/COptions.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Qt Test suite that drives CCorvidDlg against a throwaway QSettings store and checks what it
// reads on start and writes on exit. initTestCase points settings at the temporary folder once,
// and init clears them before each test, so each test begins as a first start. Tests build the
// dialog, act on child widgets found by object name, then let it go out of scope and read the keys
// back through Stored. The shared engine and ScriptedPrompts are handed to every dialog, and
// prompts records the folder each file dialog opened at. The placement rows call PlacementFor
// directly with a fixed two-screen list and no window.
class TestSettings : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    AzwEpubEng engine;
    ScriptedPrompts prompts;

    // Opens a fresh default QSettings on each call, so it sees what the dialog wrote on close; a
    // missing key gives an invalid QVariant, which toInt turns into 0.
    static QVariant Stored(const char* name) { return QSettings().value(QLatin1String(name)); }

private slots:
    void initTestCase() { UseTemporarySettings(config); }
    // Runs before every test function and every data row, so keys stored by one test never reach
    // the next.
    void init() { ClearSettings(); }

    void firstStart()
    {
        {
            // The window lives only inside these braces: the checks after them expect g_options to
            // exist with the dialog, be gone once it is destroyed, and the settings to be written
            // by then.
            CCorvidDlg window(engine, prompts);
            QVERIFY(g_options);
            QCOMPARE(g_options->m_outputPath, QDir::homePath());
            QCOMPARE(g_options->m_pageWidth, 210);
            QCOMPARE(g_options->m_pageHeight, 297);
            QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("outputFolder"))->text(), QDir::homePath());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.frameGeometry().topLeft(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
            // QTRY_COMPARE retries until the size settles, because the window system may apply the
            // frame size after the window is exposed.
            QTRY_COMPARE(window.frameGeometry().size(), QSize(850, 650));
            QVERIFY(!window.isMaximized());
            window.close();
        }
        QVERIFY(!g_options);
        QCOMPARE(Stored("OutputPath").toString(), QDir::homePath());
        QCOMPARE(Stored("PageWidth").toInt(), 210);
        QCOMPARE(Stored("PageHeight").toInt(), 297);
        QCOMPARE(Stored("Maximized").toInt(), 0);
        const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
        QCOMPARE(Stored("Left").toInt(), corner.x());
        QCOMPARE(Stored("Top").toInt(), corner.y());
        // Right and Bottom are stored as corner plus size, not minus one: with a corner at (0,
        // 40), Right is 850 and Bottom is 690.
        QCOMPARE(Stored("Right").toInt(), corner.x() + 850);
        QCOMPARE(Stored("Bottom").toInt(), corner.y() + 650);
    }

    void maximizedExitKeepsTheNormalRectangle()
    {
        QSettings settings;
        // These stored values give a 900 by 700 rectangle, and they must survive a maximized exit
        // instead of being replaced by the maximized geometry.
        settings.setValue(QStringLiteral("Left"), 10);
        settings.setValue(QStringLiteral("Top"), 20);
        settings.setValue(QStringLiteral("Right"), 910);
        settings.setValue(QStringLiteral("Bottom"), 720);
        settings.sync();
        {
            CCorvidDlg window(engine, prompts);
            window.showMaximized();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.close();
        }
        QCOMPARE(Stored("Maximized").toInt(), 1);
        QCOMPARE(Stored("Left").toInt(), 10);
        QCOMPARE(Stored("Top").toInt(), 20);
        QCOMPARE(Stored("Right").toInt(), 910);
        QCOMPARE(Stored("Bottom").toInt(), 720);

        // The next start restores that rectangle, then maximizes.
        CCorvidDlg again(engine, prompts);
        // The state is checked before show(), so the constructor itself must restore the rectangle
        // and then set the maximized state.
        QVERIFY(again.windowState() & Qt::WindowMaximized);
        QCOMPARE(again.normalGeometry(), QRect(10, 20, 900, 700));
    }

    void typedFolderIsSavedAndPageSizeWrittenBack()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("PageWidth"), 148);
        settings.setValue(QStringLiteral("PageHeight"), 105);
        settings.sync();
        {
            CCorvidDlg window(engine, prompts);
            window.show();
            auto* edit = window.findChild<QLineEdit*>(QStringLiteral("outputFolder"));
            edit->clear();
            // The folder is typed, never confirmed, and no conversion runs, yet the text must
            // still be stored as it stands on close.
            QTest::keyClicks(edit, QStringLiteral("/srv/typed but never used"));
            window.close();
        }
        QCOMPARE(Stored("OutputPath").toString(), QStringLiteral("/srv/typed but never used"));
        // A page size other than the default comes back unchanged after a start and exit.
        QCOMPARE(Stored("PageWidth").toInt(), 148);
        QCOMPARE(Stored("PageHeight").toInt(), 105);
    }

    // The layout choice starts unchecked ("pages"), is written back as the
    // box shows it, comes back at the next start, and reaches the engine.
    void layoutIsStoredAndReachesTheEngine()
    {
        {
            CCorvidDlg window(engine, prompts);
            auto* reflow = window.findChild<QCheckBox*>(QStringLiteral("reflowableText"));
            QVERIFY(reflow);
            QVERIFY(!reflow->isChecked());
            window.show();
            // The window must be exposed before the click, or the mouse event would not reach the
            // check box.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::mouseClick(reflow, Qt::LeftButton, {}, QPoint(6, reflow->height() / 2));
            QVERIFY(reflow->isChecked());
            window.close();
        }
        QCOMPARE(Stored("Layout").toString(), QStringLiteral("reflow"));
        {
            CCorvidDlg again(engine, prompts);
            QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("reflowableText"))->isChecked());
        }
        // An unrecognised Layout value must fall back to the unchecked pages layout.
        QSettings().setValue(QStringLiteral("Layout"), QStringLiteral("sideways"));
        CCorvidDlg unknown(engine, prompts);
        QVERIFY(!unknown.findChild<QCheckBox*>(QStringLiteral("reflowableText"))->isChecked());
    }

    // Add File(s) and Add Folder open where books were last taken from,
    // also after a restart; Browse opens at the output folder the box names
    // (or the nearest folder above it that exists); else the home folder.
    void fileDialogsOpenWhereTheUserLastWas()
    {
        QTemporaryDir root;
        const QString novels = root.filePath(QStringLiteral("novels"));
        const QString poems = root.filePath(QStringLiteral("poems"));
        QDir().mkpath(novels);
        QDir().mkpath(poems);
        // Resets the scripted answers and the recorded dialog folders, so nothing left over from
        // earlier tests changes the expected list.
        prompts = ScriptedPrompts();
        {
            CCorvidDlg window(engine, prompts);
            auto click = [&](const char* name) {
                QTest::mouseClick(window.findChild<QWidget*>(QLatin1String(name)), Qt::LeftButton);
            };
            window.show();
            click("addFiles");
            prompts.files << QStringList{novels + QStringLiteral("/a.azw"), novels + QStringLiteral("/b.azw")};
            click("addFiles");
            click("addFiles");
            prompts.folders << poems;
            click("addFolder");
            click("addFolder");
            auto* edit = window.findChild<QLineEdit*>(QStringLiteral("outputFolder"));
            edit->setText(novels);
            click("browse");
            edit->setText(novels + QStringLiteral("/not yet/made"));
            click("browse");
            edit->setText(QString());
            click("browse");
            window.close();
        }
        // Trace: the first Add File(s) has no answer and opens at home; the second opens at home
        // and takes a.azw and b.azw; the third opens at novels. Add Folder opens at novels and
        // takes poems, then opens at poems. Browse opens at novels, then at novels again for the
        // missing subfolder, then at home for the empty box.
        QCOMPARE(
            prompts.dialogFolders,
            (QStringList{QDir::homePath(), QDir::homePath(), novels, novels, poems, novels, novels, QDir::homePath()}));
        prompts.dialogFolders.clear();
        CCorvidDlg again(engine, prompts);
        again.show();
        QTest::mouseClick(again.findChild<QWidget*>(QStringLiteral("addFiles")), Qt::LeftButton);
        // After the restart, Add File(s) opens at poems, so the last folder chosen with Add Folder
        // is the stored starting place for Add File(s) as well.
        QCOMPARE(prompts.dialogFolders, QStringList{poems});
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        // Primary 1920 x 1040 below a 40-pixel panel; a second monitor to its left.
        const QRect fallback(0, 40, 850, 650);
        QTest::newRow("never stored") << QRect() << fallback;
        QTest::newRow("fits the primary") << QRect(100, 120, 900, 700) << QRect(100, 120, 900, 700);
        // A width of 700 is rejected while 900 passes; the next row does the same for a height of
        // 500 against 700.
        QTest::newRow("narrower than the minimum") << QRect(100, 120, 700, 700) << fallback;
        QTest::newRow("shorter than the minimum") << QRect(100, 120, 900, 500) << fallback;
        // Coordinates of -32000 lie on neither screen, so the default placement is used.
        QTest::newRow("closed while minimized") << QRect(-32000, -32000, 900, 700) << fallback;
        QTest::newRow("on the monitor to the left") << QRect(-1200, 100, 900, 700) << QRect(-1200, 100, 900, 700);
        // Spanning x from -30 to 870 overlaps both monitors, and the rectangle is kept as stored.
        QTest::newRow("slightly off the left edge") << QRect(-30, 60, 900, 700) << QRect(-30, 60, 900, 700);
        QTest::newRow("on a monitor unplugged since") << QRect(2100, 100, 900, 700) << fallback;
        // From x 1880 only 40 pixels overlap the primary, which ends at 1920, and that is not
        // enough to keep the rectangle.
        QTest::newRow("only a sliver left on screen") << QRect(1880, 100, 900, 700) << fallback;
    }

    void placement()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        // The primary's available area starts below the 40-pixel panel; the second screen covers x
        // from -1280 to 0.
        const QList<QRect> screens{QRect(0, 40, 1920, 1040), QRect(-1280, 0, 1280, 1024)};
        QCOMPARE(PlacementFor(stored, screens), expected);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
