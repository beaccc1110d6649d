#pragma once

#include <QList>
#include <QRect>

class QWidget;

// The main window's outer rectangle and maximized state, kept as "Left",
// "Top", "Right", "Bottom" and "Maximized" in the settings.

// Outer size the window never goes below, and the size of the first start.
constexpr int kMinWindowWidth = 850;
constexpr int kMinWindowHeight = 650;

// Where a window with the stored outer rectangle goes, given the available
// areas of the screens (the primary first). A rectangle that was never
// stored (right edge 0), is smaller than the minimum or lies off every screen
// gives 850 x 650 at the top-left corner of the primary screen. Negative
// edges are kept when they lie on a screen (one left of or above the primary).
QRect PlacementFor(const QRect& stored, const QList<QRect>& screens);

// Reads the placement and applies it to the window (before it is shown); a
// stored maximized state maximizes it. Returns the outer rectangle applied,
// so the window can take its frame off once the window manager has framed it.
QRect RestoreWindowPlacement(QWidget* window);
// Writes "Maximized", and the outer rectangle unless the window is maximized.
void SaveWindowPlacement(const QWidget* window);
