// Drives the real window on a real X server (Xvfb) and saves what it shows:
// start.png, books.png, resized.png, hover.png, pressed.png, about.png.
// Usage: tavistel-screenshots OUT_DIR (run by scripts/screenshot.sh).
#include "ui/CAboutDlg.h"
#include "ui/CCorvidApp.h"
#include "ui/CCorvidDlg.h"
#include "ui/CDialogPrompts.h"
#include "ui/CSourceListModel.h"
#include "ui/CxSkinButton.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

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
QPixmap Shot(QWidget* window, const QRect& part = {})
{
    QTest::qWait(300);
    const QRect area = part.isNull() ? QRect(QPoint(0, 0), window->size()) : part;
    return window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height());
}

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

    CDialogPrompts prompts;
    CCorvidDlg window(prompts);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    bool ok = Save(Shot(&window), out.filePath(QStringLiteral("start.png")));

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

    window.ShowAbout();
    auto* about = window.findChild<CAboutDlg*>();
    if (!about || !QTest::qWaitForWindowExposed(about))
        return 1;
    ok = Save(Shot(about), out.filePath(QStringLiteral("about.png"))) && ok;
    about->accept();
    return ok ? 0 : 1;
}
