#pragma once
// Fitting a saved window box to the screen it opens on.
#include <QRect>
#include <QSize>

// A window box as the settings hold it: the frame's left and top edge, the inner size.
struct WinBox {
    long left;
    long top;
    long width;
    long height;
};

// The box shrunk to the available area (frame = what the window manager's frame adds to
// the inner size; minimum = the smallest inner size the window takes) and moved so that
// it lies inside the area. Works on any values, also ones that would overflow an int.
WinBox fitBox(const WinBox& box, const QRect& area, const QSize& frame, const QSize& minimum);
