// Drives the real window on a real X server (Xvfb) and saves what it shows:
// panel-page.png (the advertisement panel showing a page from a local
// server), start.png, panel-picture.png (the panel showing its picture),
// books.png, resized.png, hover.png, pressed.png, focus.png (a skinned button
// with keyboard focus), about.png, duplicates.png (the box that names forty
// books added again), and of a run that converts two books at once:
// two-lanes.png (two rows converting), running.png, stop.png (the Stop
// question, answered No), overwrite.png (the first replace question),
// overwrite-all.png (the next one, alone, with its four answers),
// failures.png (the end's box naming the failed books with their reasons and
// the run's notice), failed.png (a failed row's reason), menu-failed.png and
// menu-finished.png (the context menus of a failed and a finished row).
// Usage: tavistel-screenshots OUT_DIR (run by scripts/screenshot.sh).
#include "LocalHttpServer.h"

#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "ui/CAboutDlg.h"
#include "ui/CAdsDialog.h"
#include "ui/CCorvidApp.h"
#include "ui/CCorvidDlg.h"
#include "ui/CxSkinButton.h"
#include "ui/DialogPrompts.h"
#include "ui/ListNoticeDlg.h"
#include "ui/RunController.h"
#include "ui/SourceListModel.h"
#include "ui/WebExplorer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

bool Save(const QPixmap& shot, const QString& path)
{
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "tavistel-screenshots: could not save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// What the X server shows of the window, not a re-rendering of the widget.
// The screen where the window stands, boxes over it included.
QPixmap ScreenShot(QWidget* window)
{
    const QRect area = window->frameGeometry();
    return window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// Waits until `done` holds, up to `ms` milliseconds.
template <typename Done> bool WaitFor(Done done, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (done())
            return true;
        QTest::qWait(50);
    }
    return done();
}

QPixmap Shot(QWidget* window, const QRect& part = {})
{
    QTest::qWait(300);
    const QRect area = part.isNull() ? QRect(QPoint(0, 0), window->size()) : part;
    return window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height());
}

// An advertisement as the maker's server might send it, drawn for the panel.
const char* const kAdPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Harrowgate Reader</title><style>
html, body { margin: 0; height: 100%; }
body { background: linear-gradient(#1d5fa8, #123d6e); color: #fff; font-family: 'Liberation Sans', sans-serif;
       text-align: center; }
.ad { padding: 28px 24px 0 8px; }
h1 { font-size: 24px; margin: 0 0 6px; }
.lead { font-size: 13px; color: #cfe0f5; margin: 0 0 28px; }
.offer { background: #fff; color: #123d6e; border-radius: 6px; padding: 18px 10px; margin: 0 4px 28px; }
.offer b { display: block; font-size: 30px; }
.button { display: inline-block; background: #f0a020; color: #1b1b1b; font-weight: bold; font-size: 14px;
          padding: 10px 18px; border-radius: 4px; }
</style></head><body><div class="ad">
<h1>Harrowgate Reader</h1>
<p class="lead">Your EPUB books on every screen: phone, tablet and desktop.</p>
<div class="offer">Free for 30 days<b>0.00</b>then 2.99 a month</div>
<span class="button">Try it now</span>
</div></body></html>)";

void MakeBook(const QString& path, int bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, 'x'));
}

} // namespace

int main(int argc, char* argv[])
{
    CCorvidApp app(argc, argv);
    SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR "/"));
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: tavistel-screenshots OUT_DIR\n");
        return 2;
    }
    const QDir out(app.arguments().at(1));
    QDir().mkpath(out.path());
    QTemporaryDir books;
    const QStringList names{QStringLiteral("The Iron Coast.azw"), QStringLiteral("A Winter in Harrowgate.azw"),
                            QStringLiteral("Field Notes on Rooks.azw"), QStringLiteral("Tidewater.azw"),
                            QStringLiteral("The Long Road North.azw")};
    const int sizes[] = {412331, 1893001, 268550, 734208, 1204224};

    AzwEpubEng engine;
    DialogPrompts prompts;
    bool ok = true;
    {
        // A window whose panel finds its server: the page, once it has loaded.
        LocalHttpServer server;
        server.page = kAdPage;
        qputenv("TAVISTEL_ADS_URL", server.Address().toEncoded());
        CCorvidDlg window(engine, prompts, &WebExplorer::Make);
        qunsetenv("TAVISTEL_ADS_URL");
        window.show();
        auto* panel = window.findChild<CAdsDialog*>();
        if (!QTest::qWaitForWindowExposed(&window) || !WaitFor([&] { return panel->PageShown(); }, 30000))
            return 1;
        QTest::qWait(700); // the page's first paint
        ok = Save(Shot(&window), out.filePath(QStringLiteral("panel-page.png")));
    }

    CCorvidDlg window(engine, prompts, &WebExplorer::Make);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    ok = Save(Shot(&window), out.filePath(QStringLiteral("start.png"))) && ok;
    const QRect panelArea = window.findChild<QFrame*>(QStringLiteral("adsFrame"))->geometry().adjusted(-5, -5, 5, 5);
    ok = Save(Shot(&window, panelArea), out.filePath(QStringLiteral("panel-picture.png"))) && ok;

    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << books.filePath(names[i]);
        MakeBook(paths.last(), sizes[i]);
    }
    window.AddBooks(paths);
    window.SourceModel()->SetChecked(1, true);
    window.SourceModel()->SetChecked(3, true);
    ok = Save(Shot(&window), out.filePath(QStringLiteral("books.png"))) && ok;

    window.resize(1400, 900);
    QTest::qWait(300);
    ok = Save(Shot(&window), out.filePath(QStringLiteral("resized.png"))) && ok;
    window.resize(850, 650);
    QTest::qWait(300);

    // The top band with Add File(s) hovered, then held down.
    auto* addFiles = window.findChild<CxSkinButton*>(QStringLiteral("addFiles"));
    const QRect band(0, 0, 700, 92);
    QTest::mouseMove(addFiles, addFiles->rect().center());
    ok = Save(Shot(&window, band), out.filePath(QStringLiteral("hover.png"))) && ok;
    QTest::mousePress(addFiles, Qt::LeftButton, {}, addFiles->rect().center());
    ok = Save(Shot(&window, band), out.filePath(QStringLiteral("pressed.png"))) && ok;
    // Released outside: no click, so no file dialog.
    QTest::mouseMove(addFiles, QPoint(-20, -20));
    QTest::mouseRelease(addFiles, Qt::LeftButton, {}, QPoint(-20, -20));
    // Tab from the first control: Add Folder shows its focus outline.
    QTest::mouseMove(&window, QPoint(window.width() / 2, window.height() - 5));
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "tavistel-screenshots: the window is not active: no keyboard focus\n");
        ok = false;
    }
    addFiles->setFocus();
    QTest::keyClick(addFiles, Qt::Key_Tab);
    ok = Save(Shot(&window, band), out.filePath(QStringLiteral("focus.png"))) && ok;

    window.ShowAbout();
    auto* about = window.findChild<CAboutDlg*>();
    if (!about || !QTest::qWaitForWindowExposed(about))
        return 1;
    ok = Save(Shot(about), out.filePath(QStringLiteral("about.png"))) && ok;
    about->accept();

    // Boxes are shot and answered as they come up, each kind shot once: the
    // window with the box over it, or the box alone (`boxOnly`).
    struct BoxShot {
        QString text;
        QString file;
        QMessageBox::StandardButton answer;
        bool boxOnly = false;
    };
    QList<BoxShot> boxShots{
        {QStringLiteral("books are already added"), QStringLiteral("duplicates.png"), QMessageBox::Ok, true},
        {QStringLiteral("Are you sure that you want to stop?"), QStringLiteral("stop.png"), QMessageBox::No},
        // Two lanes ask in either order: the first question shot is
        // answered Yes, the second To All.
        {QStringLiteral(".epub' already exists"), QStringLiteral("overwrite.png"), QMessageBox::Yes},
        {QStringLiteral(".epub' already exists"), QStringLiteral("overwrite-all.png"), QMessageBox::YesToAll, true},
        {QStringLiteral("books could not be converted"), QStringLiteral("failures.png"), QMessageBox::Ok, true},
        {QStringLiteral("' could not be converted"), QStringLiteral("failed.png"), QMessageBox::Ok}};
    auto shootBox = [&](QWidget* box, const QString& text) {
        for (qsizetype i = 0; i < boxShots.size(); ++i) {
            if (!text.contains(boxShots[i].text))
                continue;
            QTest::qWait(300);
            ok = Save(ScreenShot(boxShots[i].boxOnly ? box : &window), out.filePath(boxShots[i].file)) && ok;
            return boxShots.takeAt(i).answer;
        }
        return QMessageBox::NoButton;
    };
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* list = qobject_cast<ListNoticeDlg*>(modal)) {
            shootBox(list, list->findChild<QLabel*>(QStringLiteral("text"))->text());
            list->accept();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        QMessageBox::StandardButton answer = shootBox(box, box->text());
        if (answer == QMessageBox::NoButton)
            answer = box->buttons().contains(box->button(QMessageBox::Yes)) ? QMessageBox::Yes : QMessageBox::Ok;
        box->button(answer)->click();
    });
    boxes.start(100);

    // A series of forty books added twice: the second time one box names them.
    const QString series = books.filePath(QStringLiteral("The Rook Chronicles"));
    QDir().mkpath(series);
    for (int i = 1; i <= 40; ++i)
        MakeBook(series + QStringLiteral("/The Rook Chronicles, Book %1.azw").arg(i, 2, 10, QLatin1Char('0')), 1024);
    window.AddBooks({series});
    window.AddBooks({series});

    // A run over real books: two EPUBs exist, one book is locked, one is cut
    // short, and one has a picture too large to use.
    window.findChild<QAbstractButton*>(QStringLiteral("removeAll"))->click();
    const QString outFolder = books.filePath(QStringLiteral("EPUB books"));
    QDir().mkpath(outFolder);
    const QString data = QStringLiteral(TAVISTEL_TEST_DATA "/");
    const QList<QPair<QString, QString>> runBooks{
        {"toc.azw", "Field Notes on Rooks.azw"}, {"basic.azw", "A Winter in Harrowgate.azw"},
        {"drm.azw", "Tidewater (locked).azw"},   {"bomb_png.azw", "Harbour Lights.azw"},
        {"basic.azw", "The Iron Coast.azw"},     {"basic.azw", "The Salt Road (cut short).azw"}};
    QStringList runPaths;
    for (const auto& [fixture, name] : runBooks) {
        runPaths << books.filePath(name);
        QFile::remove(runPaths.last());
        QFile::copy(data + fixture, runPaths.last());
    }
    QFile::resize(runPaths.last(), 2000);
    for (const QString& name : {QStringLiteral("A Winter in Harrowgate.epub"), QStringLiteral("The Iron Coast.epub")}) {
        QFile existing(outFolder + QLatin1Char('/') + name);
        if (existing.open(QIODevice::WriteOnly))
            existing.write("an older copy");
    }
    window.findChild<QLineEdit*>(QStringLiteral("outputFolder"))->setText(outFolder);
    window.AddBooks(runPaths);

    auto status
        = [&](int row) { return window.SourceModel()->index(row, SourceListModel::ColStatus).data().toString(); };
    auto converting = [&] {
        int rows = 0;
        for (int row = 0; row < window.SourceModel()->rowCount(); ++row)
            rows += status(row) == QStringLiteral("Converting...");
        return rows;
    };
    auto pending = [&](const char* file) {
        return std::any_of(boxShots.begin(), boxShots.end(),
                           [&](const BoxShot& shot) { return shot.file == QLatin1String(file); });
    };
    auto* stop = window.findChild<QWidget*>(QStringLiteral("stop"));
    window.Run()->lanes = 2;
    window.findChild<QAbstractButton*>(QStringLiteral("convertAll"))->click();
    // Two books at once, once both replace questions have been answered.
    if (WaitFor(
            [&] { return converting() == 2 && !pending("overwrite-all.png") && !QApplication::activeModalWidget(); },
            30000)) {
        QTest::qWait(300); // the window painted again where the box was
        ok = Save(ScreenShot(&window), out.filePath(QStringLiteral("two-lanes.png"))) && ok;
    } else {
        ok = false;
    }
    if (WaitFor([&] { return stop->isVisible() && status(0) == QStringLiteral("Converting..."); }, 30000))
        ok = Save(ScreenShot(&window), out.filePath(QStringLiteral("running.png"))) && ok;
    else
        ok = false;
    // Stop asks first; the answer No lets the run go on.
    qobject_cast<QAbstractButton*>(stop)->click();
    auto* convertAll = window.findChild<QWidget*>(QStringLiteral("convertAll"));
    // The run's end shows its failed books in one box, shot before anything else.
    if (!WaitFor([&] { return convertAll->isVisible() && !pending("failures.png"); }, 180000))
        return 1;

    // The failed row's reason, asked for by a double click.
    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("sourceList"));
    list->setCurrentIndex(window.SourceModel()->index(2, 0));
    emit list->doubleClicked(window.SourceModel()->index(2, 0));

    // The rows' context menus: a failed row's, then a finished row's.
    QString menuShot;
    QTimer menus;
    QObject::connect(&menus, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menuShot.isEmpty())
            return;
        QTest::qWait(300);
        ok = Save(ScreenShot(&window), out.filePath(menuShot)) && ok;
        menuShot.clear();
        menu->close();
    });
    menus.start(100);
    for (const auto& [row, name] : {std::pair{2, "menu-failed.png"}, std::pair{1, "menu-finished.png"}}) {
        menuShot = QLatin1String(name);
        // As a right click does: the row is selected, then its menu opens.
        list->setCurrentIndex(window.SourceModel()->index(row, 0));
        const QRect cell = list->visualRect(window.SourceModel()->index(row, 0));
        emit list->customContextMenuRequested(cell.center());
        if (!menuShot.isEmpty()) {
            std::fprintf(stderr, "tavistel-screenshots: no menu for row %d\n", row);
            ok = false;
        }
    }
    for (const BoxShot& missed : boxShots) {
        std::fprintf(stderr, "tavistel-screenshots: no box said \"%s\"\n", qPrintable(missed.text));
        ok = false;
    }
    return ok ? 0 : 1;
}
