#pragma once

#include <QRect>
#include <QSize>

// Where the full-screen preview puts its picture. Plain arithmetic on sizes,
// so the rules can be checked without a window.
namespace preview {

enum class Layout {
    Centred,   // natural size, centred; parts beyond the screen are cut off
    Stretched, // scaled, aspect kept, until it covers the whole screen
    Tiled,     // natural size, repeated from the top left corner
    Fit,       // shrunk, aspect kept, until it fits; never enlarged
};

// The picture at its natural size centred on the client area. The offsets
// are halved with truncation toward zero and are negative for a picture
// larger than the client.
QRect centred(QSize client, QSize picture);

// The rectangle the picture is drawn into for a layout. For Tiled it is the
// first tile; the others repeat it across the client.
QRect placement(Layout layout, QSize client, QSize picture);

// The picture's pixels under a rectangle of the drawn picture when the
// drawing is flipped left to right. width is the drawn width.
QRect mirroredSource(const QRect& drawn, int width);

// Whether a Fit layout leaves the picture at its natural size.
bool fitsUnscaled(QSize client, QSize picture);

} // namespace preview
