#pragma once

#include <QRect>

// The window's layout was drawn in dialog units of an 8-point dialog font at
// 96 DPI: 4 horizontal units are 6 pixels, 8 vertical units are 13 pixels,
// rounded to the nearest pixel (halves away from zero).
constexpr int DluToPixelsX(int units)
{
    return (units * 6 + 2) / 4;
}

constexpr int DluToPixelsY(int units)
{
    return (units * 13 + 4) / 8;
}

constexpr QRect DluRect(int x, int y, int width, int height)
{
    return QRect(DluToPixelsX(x), DluToPixelsY(y), DluToPixelsX(width), DluToPixelsY(height));
}
