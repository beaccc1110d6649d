// The main window: the layout in pixels, Enter and Esc, the About box, the
// close refused during a run, Help and the link (and a desktop that cannot
// open what they name), the box that names many books, the radios and
// Browse; the order Tab takes the controls in and what a screen reader calls
// them.
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "engine/AzwEpubEng.h"
#include "ui/CAboutDlg.h"
#include "ui/CCorvidDlg.h"
#include "ui/CxSkinButton.h"
#include "ui/ListNoticeDlg.h"
#include "ui/SourceListModel.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// The window is built exactly as in the source-list tests but is not resized in init, so it keeps
// its own starting size unless a test resizes it.
class TestWindow : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    AzwEpubEng engine;
    ScriptedPrompts prompts;
    std::unique_ptr<CCorvidDlg> window;

    // Looks up a child of the window by its object name; the result is null when no child has that
    // name.
    QWidget* Control(const char* name) { return window->findChild<QWidget*>(QLatin1String(name)); }
    // Opens the list's menu on `row` and triggers its entry `entry`.
    void ChooseFromRowMenu(int row, int entry)
    {
        // Armed before the signal, so the lambda runs once the popup is up. A failing QVERIFY in
        // it returns only from the lambda, not from the test.
        QTimer::singleShot(0, this, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().at(entry)->trigger();
            menu->close();
        });
        auto* list = window->findChild<QAbstractItemView*>(QStringLiteral("sourceList"));
        // The signal is emitted directly at the centre of the row's first cell.
        emit list->customContextMenuRequested(list->visualRect(window->SourceModel()->index(row, 0)).center());
    }

private slots:
    // Runs once before every test, handing the config folder to UseTemporarySettings; init clears
    // settings before each test.
    void initTestCase() { UseTemporarySettings(config); }

    void init()
    {
        // Cleared before the window is built, so values a previous test saved do not shape this
        // window.
        ClearSettings();
        // Reset in place, so queued answers and both logs from the last test are gone.
        prompts = ScriptedPrompts();
        window = std::make_unique<CCorvidDlg>(engine, prompts);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Each test then starts with a new window in init.
    void cleanup() { window.reset(); }

    // Each control gets two data rows, one per client size, named for example "850x650
    // sourceList". From 850 x 650 to 1400 x 900 the list grows by 550 and 250 (590 to 1140, 366 to
    // 616), the right-hand panel moves 550 right and grows 250 taller, and the bottom controls
    // move 550 right and 250 down. The link moves only down, and the top row stays put.
    void layout_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        struct Row {
            const char* name;
            QRect at850, at1400;
        };
        // Client 850 x 650 and 1400 x 900; the panel's frame is 245 wide.
        const Row rows[] = {
            {"sourceList", {5, 92, 590, 366}, {5, 92, 1140, 616}},
            {"help", {725, 26, 80, 35}, {1275, 26, 80, 35}},
            {"adsFrame", {600, 92, 245, 553}, {1150, 92, 245, 803}},
            {"outputLabel", {72, 500, 78, 13}, {622, 750, 78, 13}},
            {"saveInSource", {163, 500, 209, 16}, {713, 750, 209, 16}},
            {"customize", {163, 525, 78, 16}, {713, 775, 78, 16}},
            {"outputFolder", {242, 525, 209, 23}, {792, 775, 209, 23}},
            {"browse", {460, 525, 69, 23}, {1010, 775, 69, 23}},
            {"convertSelected", {170, 560, 186, 50}, {720, 810, 186, 50}},
            {"convertAll", {370, 560, 144, 48}, {920, 810, 144, 48}},
            {"link", {17, 615, 126, 23}, {17, 865, 126, 23}},
            {"progress", {170, 565, 284, 23}, {720, 815, 284, 23}},
            {"stop", {460, 565, 39, 25}, {1010, 815, 39, 25}},
            // The top row keeps the template's places, at the images' sizes.
            {"addFiles", {6, 23, 156, 44}, {6, 23, 156, 44}},
            {"addFolder", {165, 23, 156, 44}, {165, 23, 156, 44}},
            {"removeSelected", {324, 23, 156, 44}, {324, 23, 156, 44}},
            {"removeAll", {486, 23, 138, 44}, {486, 23, 138, 44}},
        };
        for (const Row& row : rows) {
            QTest::addRow("850x650 %s", row.name) << QSize(850, 650) << QString::fromLatin1(row.name) << row.at850;
            QTest::addRow("1400x900 %s", row.name) << QSize(1400, 900) << QString::fromLatin1(row.name) << row.at1400;
        }
    }

    // Resizes to the row's client size, confirms the window took that size, and compares the
    // control's geometry in its parent's coordinates.
    void layout()
    {
        QFETCH(QSize, client);
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        window->resize(client);
        // Without this check, a clamped resize would show up as a wrong geometry for the wrong
        // reason.
        QCOMPARE(window->size(), client);
        QWidget* widget = window->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(), geometry);
    }

    // Asking for 600 x 400 must leave the outer frame at 850 x 650.
    void neverSmallerThanTheMinimum()
    {
        window->resize(600, 400);
        QCOMPARE(window->frameGeometry().size(), QSize(850, 650));
    }

    // A new window shows both Convert buttons but not Stop or the progress bar, has the folder
    // choice selected, and leaves the engine's saveInSourceFolder off. Each skinned button's text
    // must be empty; QVERIFY2 names the failing button.
    void startState()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Tavistel"));
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(Control("convertAll")->isVisible());
        QVERIFY(Control("convertSelected")->isVisible());
        QVERIFY(!Control("stop")->isVisible());
        QVERIFY(!Control("progress")->isVisible());
        QVERIFY(qobject_cast<QRadioButton*>(Control("customize"))->isChecked());
        QVERIFY(!qobject_cast<QRadioButton*>(Control("saveInSource"))->isChecked());
        QVERIFY(!window->Engine().saveInSourceFolder);
        for (auto* button : window->findChildren<CxSkinButton*>())
            QVERIFY2(button->text().isEmpty(), qPrintable(button->objectName()));
    }

    void enterAndEscapeLeaveTheWindowOpen()
    {
        // The static_cast gives every element the type QWidget*, which a braced list needs to
        // deduce one element type.
        for (QWidget* target : {static_cast<QWidget*>(window.get()), Control("outputFolder"), Control("sourceList")}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
        }
        // Escape, Return and Enter, sent to the window, the folder box and the list, must neither
        // close the window nor raise a prompt.
        QVERIFY(window->isVisible());
        QVERIFY(prompts.log.isEmpty());
    }

    // The About action has a fixed text and shortcut, and triggering it opens a CAboutDlg as a
    // child of the window. QTRY_VERIFY keeps processing events until no such child is found after
    // OK.
    void aboutBox()
    {
        auto* about = window->findChild<QAction*>(QStringLiteral("aboutAction"));
        QVERIFY(about);
        QCOMPARE(about->text(), QStringLiteral("&About..."));
        QCOMPARE(about->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+A")));
        about->trigger();
        auto* box = window->findChild<CAboutDlg*>();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->findChild<QLabel*>(QStringLiteral("version"))->text(), QStringLiteral("Tavistel 1.0"));
        QVERIFY(!box->findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<CAboutDlg*>());
    }

    void closeIsRefusedWhileARunGoesOn()
    {
        // While the engine reports a run, close must be refused with one inform box. The status is
        // set back before the second close, which must succeed.
        window->Engine().status = StatusRunning;
        QVERIFY(!window->close());
        QCOMPARE(prompts.log,
                 QStringList{QStringLiteral("inform: Operation is not supported.\nPlease stop the converting.")});
        window->Engine().status = StatusNone;
        QVERIFY(window->close());
    }

    void helpAndLinkOpenTheGuide()
    {
        QTest::mouseClick(Control("help"), Qt::LeftButton);
        // linkActivated is emitted directly with the guide's URL, standing in for a click on the
        // link.
        emit qobject_cast<QLabel*>(Control("link"))->linkActivated(CCorvidDlg::MakerUrl().toString());
        QCOMPARE(prompts.openedUrls, (QList<QUrl>{CCorvidDlg::MakerUrl(), CCorvidDlg::MakerUrl()}));
        // The guide is a local file whose path ends in /core/guide.html.
        QVERIFY(CCorvidDlg::MakerUrl().toLocalFile().endsWith(QStringLiteral("/core/guide.html")));
    }

    // Whatever asks the desktop to open something, a desktop that cannot
    // is met with a box that names what was to be opened.
    void whatTheDesktopCannotOpenIsNamed_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("message");
        // The guide message embeds the guide's local path, so a user whose desktop fails can still
        // find the file.
        const QUrl guide = CCorvidDlg::MakerUrl();
        const QString guideMessage = QStringLiteral("The desktop could not open the user guide.\nIt is the file %1; "
                                                    "open it in a web browser.")
                                         .arg(guide.toLocalFile());
        QTest::newRow("Help") << "help" << guide << guideMessage;
        QTest::newRow("F1") << "F1" << guide << guideMessage;
        QTest::newRow("the link") << "link" << guide << guideMessage;
        // The menu route opens the EPUB's folder through the first entry of row 0's menu.
        QTest::newRow("the EPUB's folder") << "menu" << QUrl::fromLocalFile(QStringLiteral("/srv/out/sub dir"))
                                           << QStringLiteral("The desktop could not open the folder /srv/out/sub dir.");
    }

    // Each route runs twice: first with a desktop that opens, then with one that fails. Both
    // attempts must reach the desktop, and only the failure may raise a box naming what was asked
    // for.
    void whatTheDesktopCannotOpenIsNamed()
    {
        QFETCH(QString, way);
        QFETCH(QUrl, url);
        QFETCH(QString, message);
        // A row with a finished target gives the menu its open-folder entry at position 0.
        window->SourceModel()->Append(QStringLiteral("/srv/books/book.azw"), QStringLiteral("book.azw"));
        window->SourceModel()->SetTarget(0, QStringLiteral("/srv/out/sub dir/book.epub"));
        window->activateWindow();
        // The window must be active before a key is sent, so the F1 row's key press reaches it.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        for (bool opens : {true, false}) {
            prompts.desktopOpens = opens;
            if (way == QLatin1String("help"))
                QTest::mouseClick(Control("help"), Qt::LeftButton);
            else if (way == QLatin1String("F1"))
                QTest::keyClick(window.get(), Qt::Key_F1);
            else if (way == QLatin1String("link"))
                emit qobject_cast<QLabel*>(Control("link"))->linkActivated(url.toString());
            else
                ChooseFromRowMenu(0, 0);
        }
        QCOMPARE(prompts.openedUrls, (QList<QUrl>{url, url}));
        QCOMPARE(prompts.log, QStringList{QStringLiteral("inform: ") + message});
    }

    // A box that names books reads as any box for a few, and for hundreds
    // keeps the height of a few: the names scroll in a field of their own.
    void aListBoxFitsWhateverItsLength_data()
    {
        // kShownLines is the boundary: at exactly that many names no field is used, and one more
        // makes the names scroll.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("three") << 3 << false;
        QTest::newRow("as many as it shows") << ListNoticeDlg::kShownLines << false;
        QTest::newRow("one more") << ListNoticeDlg::kShownLines + 1 << true;
        QTest::newRow("three hundred") << 300 << true;
    }

    void aListBoxFitsWhateverItsLength()
    {
        QFETCH(int, count);
        QFETCH(bool, scrolls);
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QStringLiteral("Volume %1 of a long series.azw").arg(i);
        ListNoticeDlg box(QStringLiteral("%1 books are already added:").arg(count), names, window.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QString label = box.findChild<QLabel*>(QStringLiteral("text"))->text();
        QCOMPARE(box.ListField() != nullptr, scrolls);
        // With no field, the names are whatever follows the first blank line of the label, for
        // example after "3 books are already added:".
        QCOMPARE(scrolls ? box.ListField()->toPlainText() : label.section(QStringLiteral("\n\n"), 1),
                 names.join(QLatin1Char('\n')));
        // QVERIFY2 prints the actual height when the box is 480 pixels or taller.
        QVERIFY2(box.height() < 480, qPrintable(QString::number(box.height())));
        QCOMPARE(box.windowTitle(), QStringLiteral("Tavistel"));
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        QVERIFY(!box.isVisible());
    }

    // Choosing "beside the books" sets the engine flag, unchecks the other radio, and disables
    // Browse and the folder box; choosing the folder option reverses all four.
    void radiosChooseWhereTargetsGo()
    {
        QTest::mouseClick(Control("saveInSource"), Qt::LeftButton);
        QVERIFY(window->Engine().saveInSourceFolder);
        QVERIFY(!qobject_cast<QRadioButton*>(Control("customize"))->isChecked());
        QVERIFY(!Control("browse")->isEnabled());
        QVERIFY(!Control("outputFolder")->isEnabled());
        QTest::mouseClick(Control("customize"), Qt::LeftButton);
        QVERIFY(!window->Engine().saveInSourceFolder);
        QVERIFY(Control("browse")->isEnabled());
        QVERIFY(Control("outputFolder")->isEnabled());
    }

    void tabTakesTheControlsInReadingOrder_data()
    {
        QTest::addColumn<QString>("radio"); // the output choice clicked first
        QTest::addColumn<QStringList>("order");
        // The stops before the output choice, shared by both data rows.
        const QStringList top{"addFiles", "addFolder",  "removeSelected", "removeAll",
                              "help",     "sourceList", "reflowableText"};
        const QStringList bottom{"convertSelected", "convertAll", "link"};
        // The output choices are one stop, the chosen one (the arrows move
        // between them); the folder box and Browse only when they are used.
        QTest::newRow("output folder") << "customize"
                                       << top + QStringList{"customize", "outputFolder", "browse"} + bottom;
        // With the books' own folder chosen, the folder box and Browse are disabled and drop out
        // of the order.
        QTest::newRow("beside the books") << "saveInSource" << top + QStringList{"saveInSource"} + bottom;
    }

    // Two rows are added so the test can show Tab passing the list as one stop. Focus starts at
    // addFiles and is recorded before each Tab. After the full round, Backtab reaches the link,
    // and Return there opens the guide. Backtab then goes to convertAll, and Tab and Return on the
    // link open it a second time.
    void tabTakesTheControlsInReadingOrder()
    {
        QFETCH(QString, radio);
        QFETCH(QStringList, order);
        QTest::mouseClick(window->findChild<QWidget*>(radio), Qt::LeftButton);
        // Rows, which Tab does not walk: the arrows do.
        window->AddSourceFile(QStringLiteral("/books/a.azw"), QStringLiteral("a.azw"));
        window->AddSourceFile(QStringLiteral("/books/b.azw"), QStringLiteral("b.azw"));
        Control("addFiles")->setFocus();
        QStringList visited;
        for (int i = 0; i < order.size(); ++i) {
            // Recorded before the key press, so the first entry is addFiles.
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, order);
        QCOMPARE(QApplication::focusWidget(), Control("addFiles")); // round again
        // The link is one stop either way, and Enter follows it there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Control("link"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(prompts.openedUrls, QList<QUrl>{CCorvidDlg::MakerUrl()});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Control("convertAll"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(prompts.openedUrls.size(), 2);
    }

    void everyControlHasANameForScreenReaders()
    {
        // The skinned buttons say their captions, the others their labels
        // or what they hold; "+" where a description says more.
        const QList<std::pair<const char*, const char*>> names{
            {"addFiles", "Add File(s)+"},
            {"addFolder", "Add Folder+"},
            {"removeSelected", "Remove Selected+"},
            {"removeAll", "Remove All+"},
            {"help", "Help+"},
            {"sourceList", "Books+"},
            {"reflowableText", "Reflowable text (paragraphs, headings and links kept)+"},
            {"outputLabel", "Output folder"},
            {"saveInSource", "Save target file(s) in source folder.+"},
            {"customize", "Customize+"},
            {"outputFolder", "Output folder+"},
            {"browse", "Browse...+"},
            {"convertSelected", "Convert Selected+"},
            {"convertAll", "Convert All+"},
            {"progress", "Conversion progress"},
            {"stop", "Stop+"},
            {"link", "Tavistel user guide+"},
            {"adsFrame", "Advertisement"},
        };
        // For each control this reads its accessible name, and adds "+" when its description is
        // not empty and differs from the name, matching the table's notation.
        for (const auto& [name, expected] : names) {
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Control(name));
            QVERIFY2(control, name);
            QString said = control->text(QAccessible::Name);
            const QString description = control->text(QAccessible::Description);
            if (!description.isEmpty() && description != said)
                said += QLatin1Char('+');
            QCOMPARE(said, QLatin1String(expected));
        }
    }

    // The box that names many things: where its focus starts and goes on
    // Tab, and what a screen reader calls its parts ("+" as above).
    void aListBoxTakesTabInReadingOrderAndNamesItsParts_data()
    {
        // names holds "objectName=what it says"; the box itself is matched by its own object name.
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("order"); // from where the focus starts
        QTest::addColumn<QStringList>("names"); // object name = what it says
        // With three names the OK button is the only stop, so Tab comes back to it; the names are
        // read from the text label.
        QTest::newRow("a few, in the text")
            << 3 << QStringList{"ok"}
            << QStringList{"listNotice=Tavistel+", "text=3 books are already added:\n\na.azw\nb.azw\nc.azw", "ok=OK"};
        // With 300 names, focus goes from OK to the list field. The label holds only the heading,
        // and the field's name is that heading without its colon.
        QTest::newRow("many, in a field")
            << 300 << QStringList{"ok", "list"}
            << QStringList{"listNotice=Tavistel+",
                           "text=300 books are already added:", "list=300 books are already added", "ok=OK"};
    }

    void aListBoxTakesTabInReadingOrderAndNamesItsParts()
    {
        QFETCH(int, count);
        QFETCH(QStringList, order);
        QFETCH(QStringList, names);
        QStringList books;
        // Up to 26 books are named a.azw, b.azw and so on; more than that are numbered from 0.azw.
        for (int i = 0; i < count; ++i)
            books << (count <= 26 ? QString(QChar(u'a' + i)) : QString::number(i)) + QStringLiteral(".azw");
        ListNoticeDlg box(QStringLiteral("%1 books are already added:").arg(count), books, window.get());
        // Looked at while it runs as the window runs it, in its own loop.
        QStringList visited;
        QString focusAfterRound;
        QStringList said;
        // The checks run from a zero timer on the box, so they happen inside the box's own exec
        // loop, which blocks until the box closes.
        QTimer::singleShot(0, &box, [&] {
            box.activateWindow();
            // If the box never becomes active, the lambda ends without pressing Enter. The
            // 5-second reject then ends exec, and the Accepted comparison fails.
            if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }))
                return;
            for (int i = 0; i < order.size(); ++i) {
                visited << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            focusAfterRound = QApplication::focusWidget()->objectName();
            for (const QString& entry : names) {
                const QString name = entry.section(QLatin1Char('='), 0, 0);
                // The box is matched by its own object name; any other name is looked up among its
                // children.
                QWidget* part = name == box.objectName() ? &box : box.findChild<QWidget*>(name);
                QAccessibleInterface* control = part ? QAccessible::queryAccessibleInterface(part) : nullptr;
                // "(none)" stands in for a part that is missing, so the comparison shows which
                // part it was.
                QString text = control ? control->text(QAccessible::Name) : QStringLiteral("(none)");
                const QString description = control ? control->text(QAccessible::Description) : QString();
                if (!description.isEmpty() && description != text)
                    text += QLatin1Char('+');
                said << name + QLatin1Char('=') + text;
            }
            // Enter closes it wherever the focus is.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTimer::singleShot(5000, &box, &QDialog::reject); // should Enter not close it
        const int result = box.exec();
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(visited, order);
        // After exactly one round of Tab, focus must be back where it started.
        QCOMPARE(focusAfterRound, order.first()); // round again
        QCOMPARE(said, names);
    }

    // Browse fills the folder box from the folder answer. A second Browse, with no answer left in
    // prompts, is the cancelled one and must keep the folder typed in between; both prompts are
    // logged.
    void browseSetsTheFolderAndACancelKeepsTheTypedOne()
    {
        auto* edit = qobject_cast<QLineEdit*>(Control("outputFolder"));
        prompts.folders << QStringLiteral("/srv/books out");
        QTest::mouseClick(Control("browse"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("/srv/books out"));
        // Cancelled: the folder typed since stays for the next Convert.
        edit->setText(QStringLiteral("/typed"));
        QTest::mouseClick(Control("browse"), Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("/typed"));
        QCOMPARE(prompts.log.count(QStringLiteral("folder: Select a folder")), 2);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
