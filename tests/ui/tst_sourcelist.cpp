// The source list: adding books (files, folders, drops, the command line)
// with the duplicate rule and one box for a command's duplicates, sizes,
// removing, the header check box, the column widths, and what a row's menu
// offers and opens.
#include "ScriptedPrompts.h"
#include "UiTestEnv.h"

#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/CMyListCtrl.h"
#include "ui/CheckHeaderView.h"
#include "ui/SourceListModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

// The add-files dialog's filters: every Kindle book first (the one it opens
// on), then only .azw files.
constexpr char kFilter[] = "Kindle books (*.azw *.azw3 *.azw4 *.mobi *.prc);;Files (*.azw)";

// Each test drives a real CCorvidDlg built on one engine and one ScriptedPrompts. init builds a
// fresh window per test, but the engine, the temporary folders and the prompts object live as long
// as the test object, so prompts is reset by assignment and files persist between tests.
class TestSourceList : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    // Every file that Book writes lives under this folder for the whole run, so files from one
    // test or data row are still on disk in the next. That is why each test writes into a
    // subfolder of its own, such as order/, dup/ or five/.
    QTemporaryDir books;
    AzwEpubEng engine;
    // The window reads its answers from here (files, folders, desktopOpens), and the tests read
    // back what it asked for (log, openedUrls).
    ScriptedPrompts prompts;
    std::unique_ptr<CCorvidDlg> window;

    // Makes any missing parent folders, then writes `bytes` copies of 'x' and returns the full
    // path under books. If the file cannot be opened, the path is still returned with nothing
    // written.
    QString Book(const QString& relative, int bytes = 10)
    {
        const QString path = books.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(bytes, 'x'));
        return path;
    }
    // Looked up on every call, because init replaces the window before each test.
    SourceListModel* Model() { return window->SourceModel(); }
    // Found by the object name "sourceList", the same name the other file's window tests use.
    CMyListCtrl* List() { return window->findChild<CMyListCtrl*>(QStringLiteral("sourceList")); }
    // Reads the ColFile text of every row from top to bottom, so one comparison checks both which
    // books are listed and their order.
    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < Model()->rowCount(); ++row)
            names << Model()->index(row, SourceListModel::ColFile).data().toString();
        return names;
    }
    // Clicks the centre of the window's child with that object name, as a user's click would, so
    // the button's own handler runs.
    void Click(const char* button)
    {
        QTest::mouseClick(window->findChild<QWidget*>(QLatin1String(button)), Qt::LeftButton);
    }
    // Clicks the header viewport at the centre of the rectangle CheckHeaderView reports for its
    // box, not at the centre of the section, so the click toggles the box.
    void ClickHeaderCheck()
    {
        CheckHeaderView* header = List()->CheckHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->CheckBoxRect().center());
    }

private slots:
    // Runs once before every test, passing the temporary config folder to UseTemporarySettings.
    // init still clears settings before each test.
    void initTestCase() { UseTemporarySettings(config); }

    void init()
    {
        // Cleared before the window is built, so the new window starts from what ClearSettings
        // leaves and not from values a previous test stored.
        ClearSettings();
        // Resets the object in place, clearing queued answers and both logs; otherwise the last
        // test's entries would appear in this test's comparisons.
        prompts = ScriptedPrompts();
        window = std::make_unique<CCorvidDlg>(engine, prompts);
        // 850 x 650 is the size that headingsAndTheWindowsList relies on for its column widths.
        window->resize(850, 650);
        window->show();
        // Clicks, visualRect and context menus below need the window to be mapped on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Destroying the window here means the next init always starts from an empty list.
    void cleanup() { window.reset(); }

    // The dialog answers c, a, b. The rows must keep that order unsorted, the dialog must be asked
    // once, the path column must show the containing folder, and the tooltip must hold the full
    // path. A new row starts with an empty status and is unchecked.
    void addFilesAddsEachInTheDialogsOrder()
    {
        const QStringList chosen{Book("order/c.azw"), Book("order/a.azw"), Book("order/b.azw")};
        prompts.files << chosen;
        Click("addFiles");
        // The log entry is "files: ", then the title, then " | ", then the filter, so it checks
        // both the dialog's title and its filter string.
        QCOMPARE(prompts.log, QStringList{QStringLiteral("files: Select Files | ") + QLatin1String(kFilter)});
        QCOMPARE(Names(), (QStringList{"c.azw", "a.azw", "b.azw"}));
        // For c.azw the path column holds books/order, the folder, not the file's own path.
        QCOMPARE(Model()->index(0, SourceListModel::ColPath).data().toString(), books.filePath("order"));
        QCOMPARE(Model()->index(0, SourceListModel::ColStatus).data().toString(), QString());
        QCOMPARE(Model()->index(0, SourceListModel::ColFile).data(Qt::ToolTipRole).toString(), chosen[0]);
        QCOMPARE(Model()->index(0, SourceListModel::ColFile).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // second is a path relative to books, added after dup/book.azw; duplicate says whether it must
    // be refused. The letter-case row expects a separate entry, because dup/Book.azw is a distinct
    // file that duplicates creates.
    void duplicates_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("the same path") << "dup/book.azw" << true;
        QTest::newRow("the same name in another folder") << "other/book.azw" << false;
        QTest::newRow("another letter case") << "dup/Book.azw" << false;
        // The doubled slash is the empty segment left when a folder written with a trailing "/" is
        // joined to a name with another "/".
        QTest::newRow("a trailing slash on the folder") << "dup//book.azw" << true;
        QTest::newRow("dot-dot in the folder") << "dup/../dup/book.azw" << true;
        QTest::newRow("a link to the folder") << "dup-link/book.azw" << true;
        QTest::newRow("a link to the file") << "dup/link.azw" << true;
    }

    // For every row this creates the three real files and two symbolic links, then adds
    // dup/book.azw, which must succeed, then adds the row's path.
    void duplicates()
    {
        QFETCH(QString, second);
        QFETCH(bool, duplicate);
        const QString first = Book("dup/book.azw");
        Book("other/book.azw");
        Book("dup/Book.azw");
        // dup-link points to the dup folder and dup/link.azw points to the first file; the two
        // link rows use them.
        QFile::link(books.filePath("dup"), books.filePath("dup-link"));
        QFile::link(first, books.filePath("dup/link.azw"));

        QVERIFY(window->AddSourceFile(first, "book.azw"));
        // Joined with a plain "/" and never cleaned, so "//" and ".." reach AddSourceFile exactly
        // as written.
        const QString path = books.path() + "/" + second;
        const QString name = QFileInfo(path).fileName();
        // A refused add returns false and leaves one row. For example, "dup/../dup/book.azw" gives
        // the name book.azw and the single log entry "inform: 'book.azw' is already added.".
        QCOMPARE(window->AddSourceFile(path, name), !duplicate);
        QCOMPARE(Model()->rowCount(), duplicate ? 1 : 2);
        const QStringList expected
            = duplicate ? QStringList{QStringLiteral("inform: '%1' is already added.").arg(name)} : QStringList();
        QCOMPARE(prompts.log, expected);
    }

    // However many books of one Add File(s), Add Folder, drop or command
    // line are listed already, one box says so.
    void duplicatesOfOneCommandInOneBox_data()
    {
        // "files" clicks addFiles, "folder" clicks addFolder, and "arguments" calls AddBooks as
        // the command line does.
        QTest::addColumn<QString>("command"); // "files", "folder" or "arguments"
        QTest::addColumn<int>("listed");      // of the folder's books a.azw, b.azw, c.azw, listed before
        QTest::addColumn<QStringList>("log");
        const QString files = QStringLiteral("files: Select Files | ") + QLatin1String(kFilter);
        const QString folder = QStringLiteral("folder: Select a folder");
        // When all three books are already listed, one list box gives the count and then the
        // names, one per line.
        const QString three = QStringLiteral("list: 3 books are already added:\na.azw\nb.azw\nc.azw");
        QTest::newRow("Add Folder, every book listed") << "folder" << 3 << QStringList{folder, three};
        // A single duplicate gets the one-line inform box, not a list of one.
        QTest::newRow("Add Folder, one listed")
            << "folder" << 1 << QStringList{folder, QStringLiteral("inform: 'a.azw' is already added.")};
        QTest::newRow("Add File(s), every book listed") << "files" << 3 << QStringList{files, three};
        // The command line opens no dialog, so the list box is the only entry in the log.
        QTest::newRow("the command line, two listed")
            << "arguments" << 2 << QStringList{QStringLiteral("list: 2 books are already added:\na.azw\nb.azw")};
        // With nothing listed before, the only entry is the folder prompt and no box appears.
        QTest::newRow("Add Folder, none listed") << "folder" << 0 << QStringList{folder};
    }

    // Both a files answer and a folder answer are queued, so whichever command runs finds its
    // answer. In every row the list ends as a, b, c, each listed once.
    void duplicatesOfOneCommandInOneBox()
    {
        QFETCH(QString, command);
        QFETCH(int, listed);
        QFETCH(QStringList, log);
        const QStringList paths{Book("series/a.azw"), Book("series/b.azw"), Book("series/c.azw")};
        // The first `listed` of a, b, c are added directly, which asks nothing and so adds nothing
        // to the log.
        for (int i = 0; i < listed; ++i)
            QVERIFY(window->AddSourceFile(paths[i], QFileInfo(paths[i]).fileName()));
        prompts.files << paths;
        prompts.folders << books.filePath("series");
        // AddBooks takes the paths themselves, so no prompt is consumed.
        if (command == QLatin1String("arguments"))
            window->AddBooks(paths);
        else
            Click(command == QLatin1String("files") ? "addFiles" : "addFolder");
        QCOMPARE(prompts.log, log);
        QCOMPARE(Names(), (QStringList{"a.azw", "b.azw", "c.azw"}));
    }

    // Sizes are whole kilobytes rounded down. 1023 / 1024 shows 0, and 2047 / 1024 = 1.999 shows
    // 1.
    void sizeInWholeKilobytes_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << 0 << "0";
        QTest::newRow("1023 bytes") << 1023 << "0";
        QTest::newRow("1024 bytes") << 1024 << "1";
        QTest::newRow("2047 bytes") << 2047 << "1";
    }

    void sizeInWholeKilobytes()
    {
        QFETCH(int, bytes);
        QFETCH(QString, shown);
        // The byte count is part of the file name, so each data row gets its own file even though
        // the books folder persists between rows.
        const QString path = Book(QStringLiteral("size/%1.azw").arg(bytes), bytes);
        window->AddSourceFile(path, QFileInfo(path).fileName());
        QCOMPARE(Model()->index(0, SourceListModel::ColSize).data().toString(), shown);
        // The alignment flags are masked, so a vertical flag set with AlignRight still passes.
        QCOMPARE(Model()->index(0, SourceListModel::ColSize).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
    }

    // The file is never created; the add still succeeds, and the size column shows 0.
    void unreadableFileIsAddedWithSizeZero()
    {
        QVERIFY(window->AddSourceFile(books.filePath("gone/missing.azw"), "missing.azw"));
        QCOMPARE(Model()->index(0, SourceListModel::ColSize).data().toString(), QStringLiteral("0"));
    }

    // Five books are added, rows 0 to 2 are checked, and row 3 is highlighted. Remove Selected
    // must take only the checked rows, leaving 4.azw and 5.azw.
    void removeSelectedTakesOnlyCheckedRows()
    {
        for (int i = 1; i <= 5; ++i)
            window->AddSourceFile(Book(QStringLiteral("five/%1.azw").arg(i)), QStringLiteral("%1.azw").arg(i));
        for (int row : {0, 1, 2})
            Model()->SetChecked(row, true);
        List()->selectRow(3); // the highlighted selection does not count
        Click("removeSelected");
        QCOMPARE(Names(), (QStringList{"4.azw", "5.azw"}));
    }

    // Remove All is tried on an empty list first. Then one job goes straight into the engine with
    // no row, and two books are added as rows. A second Remove All must leave both the list and
    // the engine's job count at zero.
    void removeAll()
    {
        Click("removeAll"); // empty: nothing happens
        QCOMPARE(Model()->rowCount(), 0);
        window->Engine().AddJob(Book("all/x.azw"));
        window->AddSourceFile(Book("all/a.azw"), "a.azw");
        window->AddSourceFile(Book("all/b.azw"), "b.azw");
        Click("removeAll");
        QCOMPARE(Model()->rowCount(), 0);
        QCOMPARE(window->Engine().JobCount(), 0);
    }

    // The folder holds three .azw files in mixed case, a .txt file, a file named azw with no dot,
    // a book one level down in sub, and a folder named folder.azw. Only the three top-level .azw
    // files may be added.
    void addFolderTakesItsBooksWhateverTheCase()
    {
        Book("mixed/a.azw");
        Book("mixed/B.AZW");
        Book("mixed/c.Azw");
        Book("mixed/notes.txt");
        Book("mixed/azw");
        Book("mixed/sub/deeper.azw");
        QDir().mkpath(books.filePath("mixed/folder.azw"));
        auto* edit = window->findChild<QLineEdit*>(QStringLiteral("outputFolder"));
        edit->setText(QStringLiteral("/typed"));
        prompts.folders << books.filePath("mixed");
        Click("addFolder");
        // Sorted, because the order in which files are read from the folder is not what is checked
        // here.
        QStringList names = Names();
        names.sort();
        QCOMPARE(names, (QStringList{"B.AZW", "a.azw", "c.Azw"}));
        // Folder and name are joined with a single "/".
        QCOMPARE(Model()->PathAt(0), books.filePath("mixed") + "/" + Names()[0]);
        QCOMPARE(edit->text(), QStringLiteral("/typed")); // a typed output folder stays
        // Cancelled: nothing more.
        Click("addFolder");
        // No folder answer is left in prompts, so the list stays at the three rows from the first
        // Add Folder.
        QCOMPARE(Model()->rowCount(), 3);
    }

    // Every kind of Kindle book in any letter case, by Add Folder, a drop or
    // the command line; nothing else.
    void everyKindOfKindleBookIsAdded_data()
    {
        QTest::addColumn<QString>("command"); // "folder", "drop" or "arguments"
        QTest::newRow("Add Folder") << "folder";
        QTest::newRow("a drop") << "drop";
        QTest::newRow("the command line") << "arguments";
    }

    // Eleven files are added. Seven use the five accepted extensions in mixed case; the rest are
    // .kfx, .epub, a double extension ending in .txt, and a bare "mobi" with no dot. Every route
    // must keep exactly the seven.
    void everyKindOfKindleBookIsAdded()
    {
        QFETCH(QString, command);
        QStringList paths;
        for (const char* name : {"a.azw", "b.AZW3", "c.mobi", "d.Mobi", "e.prc", "f.PRC", "g.azw4", "h.kfx", "i.epub",
                                 "j.mobi.txt", "mobi"})
            paths << Book(QStringLiteral("kinds/") + QLatin1String(name));
        const QString folder = books.filePath("kinds");
        if (command == QLatin1String("folder")) {
            prompts.folders << folder;
            Click("addFolder");
        } else if (command == QLatin1String("drop")) {
            // The drop is built like a real one: the enter event goes to the viewport first, then
            // the drop, both carrying the file URLs.
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls << QUrl::fromLocalFile(path);
            mime.setUrls(urls);
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(List()->viewport(), &enter);
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(List()->viewport(), &drop);
        } else {
            window->AddBooks(paths);
        }
        QStringList names = Names();
        // Sorting ignores case, so b.AZW3 falls between a.azw and c.mobi.
        names.sort(Qt::CaseInsensitive);
        QCOMPARE(names, (QStringList{"a.azw", "b.AZW3", "c.mobi", "d.Mobi", "e.prc", "f.PRC", "g.azw4"}));
    }

    // What the dialog makes of the filter: two choices, every Kindle book
    // first and chosen, whatever the letter case of the books.
    void theAddFilesDialogOpensOnEveryKindleBook()
    {
        // Seven files are created; five match the first filter under some letter case, and
        // notes.txt and e.epub do not.
        for (const char* name : {"a.azw", "b.AZW3", "c.mobi", "d.prc", "f.Azw4", "notes.txt", "e.epub"})
            Book(QStringLiteral("dialog/") + QLatin1String(name));
        // The engine's own filter string is used. Without the native dialog, the widget dialog and
        // its QFileSystemModel child exist and can be inspected.
        QFileDialog dialog(nullptr, QStringLiteral("Select Files"), books.filePath("dialog"),
                           window->Engine().OpenFileFilter());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.nameFilters(),
                 (QStringList{"Kindle books (*.azw *.azw3 *.azw4 *.mobi *.prc)", "Files (*.azw)"}));
        QCOMPARE(dialog.selectedNameFilter(), dialog.nameFilters().first());
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model);
        // The folder's index in the dialog's model. That model fills in the background, so the row
        // count that follows is polled.
        const QModelIndex root = model->index(books.filePath("dialog"));
        // Files the filter leaves out are not in the model.
        QTRY_COMPARE(model->rowCount(root), 5);
        QStringList shown;
        for (int row = 0; row < model->rowCount(root); ++row)
            shown << model->index(row, 0, root).data().toString();
        shown.sort(Qt::CaseInsensitive);
        QCOMPARE(shown, (QStringList{"a.azw", "b.AZW3", "c.mobi", "d.prc", "f.Azw4"}));
    }

    // The folder answer ends in "/", and the stored path must still have a single separator before
    // x.azw.
    void addFolderAddsNoSeparatorAfterOneTheFolderEndsWith()
    {
        Book("slash/x.azw");
        prompts.folders << books.filePath("slash") + "/";
        Click("addFolder");
        QCOMPARE(Model()->PathAt(0), books.filePath("slash/x.azw"));
    }

    // One drop carries a file, a folder and a .txt file. The folder expands to its two books and
    // the .txt file is ignored. The same books are then named again on the command line, so all
    // three are duplicates.
    void dropAndCommandLineAddBooksAndFolders()
    {
        const QString single = Book("drop/one.azw");
        Book("drop/folder/two.azw");
        Book("drop/folder/three.AZW");
        const QString text = Book("drop/readme.txt");
        // The mime data is deleted only after both events have been delivered.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(books.filePath("drop/folder")),
                       QUrl::fromLocalFile(text)});
        QWidget* target = List()->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // The enter must be accepted; otherwise the test would not be checking a drop the list
        // agreed to take.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(Names(), (QStringList{"one.azw", "three.AZW", "two.azw"}));
        delete mime;

        // The same books named on the command line, one by a relative path.
        QDir::setCurrent(books.filePath("drop"));
        // "one.azw" resolves against the drop folder made current just before, and the folder
        // gives two and three again, so all three are reported in one box. That folder stays
        // current for the rest of the process.
        window->AddBooks({QStringLiteral("one.azw"), books.filePath("drop/folder")});
        QCOMPARE(Model()->rowCount(), 3);
        QCOMPARE(prompts.log,
                 QStringList{QStringLiteral("list: 3 books are already added:\none.azw\nthree.AZW\ntwo.azw")});
    }

    // Clicking the header on an empty list leaves it unchecked. With three rows, one click checks
    // all three and the next clears all three. Changing a single row's check state through setData
    // clears or restores the header.
    void headerCheckFollowsTheRows()
    {
        ClickHeaderCheck(); // empty list: stays unchecked
        QVERIFY(!List()->CheckHeader()->IsChecked());
        for (int i = 1; i <= 3; ++i)
            window->AddSourceFile(Book(QStringLiteral("head/%1.azw").arg(i)), QStringLiteral("%1.azw").arg(i));

        ClickHeaderCheck();
        QCOMPARE(Model()->CheckedPaths().size(), 3);
        QVERIFY(List()->CheckHeader()->IsChecked());
        ClickHeaderCheck();
        QCOMPARE(Model()->CheckedPaths().size(), 0);
        QVERIFY(!List()->CheckHeader()->IsChecked());

        // All three rows are checked again, as the setData steps below require.
        ClickHeaderCheck();
        // Unchecking one row by its own check box clears the header.
        const QModelIndex first = Model()->index(1, SourceListModel::ColFile);
        QVERIFY(Model()->setData(first, Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!List()->CheckHeader()->IsChecked());
        Model()->setData(first, Qt::Checked, Qt::CheckStateRole);
        QVERIFY(List()->CheckHeader()->IsChecked());

        // Removing the rows one by one down to none leaves it unchecked.
        Model()->SetChecked(0, false);
        // Only row 2 stays checked, so Remove Selected removes it and leaves two unchecked rows,
        // with the header unchecked.
        Model()->SetChecked(1, false);
        Click("removeSelected");
        QCOMPARE(Model()->rowCount(), 2);
        QVERIFY(!List()->CheckHeader()->IsChecked());
        Model()->SetChecked(0, true);
        Model()->SetChecked(1, true);
        QVERIFY(List()->CheckHeader()->IsChecked());
        Click("removeSelected");
        QCOMPARE(Model()->rowCount(), 0);
        // After the last checked rows are gone, no rows remain and the header is unchecked, even
        // though every row was checked just before the removal.
        QVERIFY(!List()->CheckHeader()->IsChecked());
    }

    // client is the list's inner width, and afterResize picks SizeColumns over SetupColumns. The
    // widths are listed in column order. They sum to 650 for 650, 612 for 663 and 545 for 590.
    void columnWidths_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<bool>("afterResize");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("650 at creation") << 650 << false << QList<int>{200, 150, 200, 100};
        QTest::newRow("663 after a resize") << 663 << true << QList<int>{204, 102, 204, 102};
        QTest::newRow("590 after a resize") << 590 << true << QList<int>{180, 90, 180, 95};
    }

    // A standalone list with a model of its own. Its outer width is the client width plus one
    // frame on each side, so ClientWidth comes out exactly as client.
    void columnWidths()
    {
        QFETCH(int, client);
        QFETCH(bool, afterResize);
        QFETCH(QList<int>, widths);
        SourceListModel model;
        CMyListCtrl list;
        list.SetSourceModel(&model);
        list.resize(client + 2 * list.frameWidth(), 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QCOMPARE(list.ClientWidth(), client);
        // The ternary runs the resize rule or the creation rule, whichever the row names.
        afterResize ? list.SizeColumns() : list.SetupColumns();
        QList<int> shown;
        for (int column = 0; column < SourceListModel::ColumnCount; ++column)
            shown << list.columnWidth(column);
        QCOMPARE(shown, widths);
    }

    // In the window, after its resize to 850 x 650, the File and Status columns must match
    // ResizeWidths for the list's client width, which is the resize rule, not the creation rule.
    void headingsAndTheWindowsList()
    {
        const QStringList headings{"File", "Size(KB)", "Path", "Status"};
        for (int column = 0; column < headings.size(); ++column)
            QCOMPARE(Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), headings[column]);
        QVERIFY(List()->showGrid());
        // At 850 x 650 the list's client width shares out after a resize.
        const auto expected = CMyListCtrl::ResizeWidths(List()->ClientWidth());
        QCOMPARE(List()->columnWidth(0), expected.file);
        QCOMPARE(List()->columnWidth(3), expected.status);
    }

    // reason and target are set on row 0, and newRun then calls ClearStatuses. texts are the
    // expected menu entries; explanation and opens are what those entries inform and open, empty
    // when there are none.
    void rowActions_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("newRun"); // the statuses cleared for a new run
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("explanation");
        QTest::addColumn<QString>("opens");
        const QString why = QStringLiteral("Why did it fail?");
        const QString folder = QStringLiteral("Open the EPUB's folder");
        QTest::newRow("a row not converted yet") << ""
                                                 << "" << false << QStringList() << ""
                                                 << "";
        // The explanation puts the file name and the reason together on two lines.
        QTest::newRow("a failed book says why")
            << "the book is DRM-protected"
            << "" << false << QStringList{why} << "'book.azw' could not be converted:\nthe book is DRM-protected"
            << "";
        // The path contains a space, and the entry opens the EPUB's parent folder, "/srv/out/sub
        // dir".
        QTest::newRow("a finished book opens its EPUB's folder, not the EPUB")
            << ""
            << "/srv/out/sub dir/book.epub" << false << QStringList{folder} << ""
            << "/srv/out/sub dir";
        // For an EPUB directly in the root, the parent folder is "/", not an empty string.
        QTest::newRow("an EPUB in the root folder") << ""
                                                    << "/book.epub" << false << QStringList{folder} << ""
                                                    << "/";
        // Both a reason and a target are set, then cleared, so the row offers no entry at all.
        QTest::newRow("a new run offers nothing of the last") << "gone"
                                                              << "/srv/out/book.epub" << true << QStringList() << ""
                                                              << "";
    }

    void rowActions()
    {
        QFETCH(QString, reason);
        QFETCH(QString, target);
        QFETCH(bool, newRun);
        QFETCH(QStringList, texts);
        QFETCH(QString, explanation);
        QFETCH(QString, opens);
        window->AddSourceFile(Book("menu/book.azw"), "book.azw");
        Model()->SetReason(0, reason);
        Model()->SetTarget(0, target);
        if (newRun)
            Model()->ClearStatuses();
        QStringList shown;
        QString explained;
        QString opened;
        // Each row yields at most one entry, so the concatenated explanation and open equal that
        // entry's own values, or stay empty when there is none.
        for (const SourceListModel::RowAction& action : Model()->RowActions(0)) {
            shown << action.text;
            explained += action.explanation;
            opened += action.open;
        }
        QCOMPARE(shown, texts);
        QCOMPARE(explained, explanation);
        QCOMPARE(opened, opens);
        QCOMPARE(Model()->Explanation(0), explanation);
        // Only row 0 exists, so asking for row 1 must give no actions.
        QVERIFY(Model()->RowActions(1).isEmpty()); // no such row

        // The menu itself: each entry does what the query says.
        QStringList menuTexts;
        // The menu is opened once per expected entry, and each opening triggers a different entry.
        // With no entries the loop never opens the menu.
        for (int entry = 0; entry < texts.size(); ++entry) {
            // The timer is armed before the signal is emitted, so once the menu is up the queued
            // lambda finds it as the active popup, records its texts, triggers one entry and
            // closes the menu.
            QTimer::singleShot(0, this, [&, entry] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (QAction* action : menu->actions())
                    menuTexts << action->text();
                menu->actions().at(entry)->trigger();
                menu->close();
            });
            // The signal is emitted directly at the centre of row 0's first cell, with no real
            // right-click.
            emit List()->customContextMenuRequested(List()->visualRect(Model()->index(0, 0)).center());
        }
        // menuTexts holds the entries of every opening, so only the first texts.size() are
        // compared.
        QCOMPARE(menuTexts.mid(0, texts.size()), texts);
        // The why entry must show its explanation in one inform box, and the folder entry must ask
        // the desktop, through prompts, to open the folder's local URL.
        QCOMPARE(prompts.log, explanation.isEmpty() ? QStringList() : QStringList{"inform: " + explanation});
        QCOMPARE(prompts.openedUrls, opens.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(opens)});
    }
};

QTEST_MAIN(TestSourceList)
#include "tst_sourcelist.moc"
