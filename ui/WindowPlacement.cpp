/*
 * Restores and saves the main window's outer rectangle through QSettings. RestoreWindowPlacement
 * reads the stored edges, lets PlacementFor check them against the screens' available areas
 * (primary first), then applies the result to the frame. SaveWindowPlacement writes the frame's
 * edges back, leaving them untouched while maximized so the last normal rectangle survives.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

// Enough of a window on a screen to grab its title bar and move it.
constexpr int kMinVisibleWidth = 100;
constexpr int kMinVisibleHeight = 50;

// The primary goes first so PlacementFor's fallback takes its corner; the loop then skips it so it
// is not listed twice.
QList<QRect> AvailableScreens()
{
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    }
    return areas;
}

} // namespace

QRect PlacementFor(const QRect& stored, const QList<QRect>& screens)
{
    const QPoint corner = screens.isEmpty() ? QPoint(0, 0) : screens.first().topLeft();
    const QRect fallback(corner, QSize(kMinWindowWidth, kMinWindowHeight));
    if (stored.right() == 0 || stored.width() < kMinWindowWidth || stored.height() < kMinWindowHeight)
        return fallback;
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(stored);
        // Example: on a 1920 x 1080 screen, a stored rectangle with left edge 1870 overlaps by 50
        // pixels wide, under 100, so unless another screen shows enough of it the fallback is
        // used.
        if (seen.width() >= kMinVisibleWidth && seen.height() >= kMinVisibleHeight)
            return stored;
    }
    return fallback;
}

QRect RestoreWindowPlacement(QWidget* window)
{
    QSettings settings;
    const int left = settings.value(QStringLiteral("Left"), 0).toInt();
    const int top = settings.value(QStringLiteral("Top"), 0).toInt();
    const int right = settings.value(QStringLiteral("Right"), 0).toInt();
    const int bottom = settings.value(QStringLiteral("Bottom"), 0).toInt();
    // Stored as Windows keeps a rectangle: right and bottom are exclusive.
    const QRect stored(QPoint(left, top), QSize(right - left, bottom - top));
    // A right edge of 0 means nothing was stored; the empty QRect() then fails the size check.
    const QRect outer = PlacementFor(right == 0 ? QRect() : stored, AvailableScreens());

    // move() places the frame; resize() sizes the inside, so take the frame
    // off (nothing before the window manager has framed the window).
    const QSize frame = window->frameGeometry().size() - window->size();
    window->move(outer.topLeft());
    window->resize(outer.size() - frame);
    if (settings.value(QStringLiteral("Maximized"), 0).toInt() != 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return outer;
}

void SaveWindowPlacement(const QWidget* window)
{
    QSettings settings;
    const bool maximized = window->isMaximized();
    settings.setValue(QStringLiteral("Maximized"), maximized ? 1 : 0);
    if (maximized)
        return;
    const QRect outer = window->frameGeometry();
    settings.setValue(QStringLiteral("Left"), outer.left());
    settings.setValue(QStringLiteral("Top"), outer.top());
    // top + height is one past QRect::bottom(), the exclusive edge read back: top 10, height 650
    // stores 660, restoring height 650.
    settings.setValue(QStringLiteral("Bottom"), outer.top() + outer.height());
    settings.setValue(QStringLiteral("Right"), outer.left() + outer.width());
}
