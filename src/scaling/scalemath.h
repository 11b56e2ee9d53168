#pragma once

#include <QSize>
#include <QString>
#include <optional>

// Arithmetic of zoom, fit and the size box. Sizes are in pixels; nothing
// here divides by zero or returns a negative or overflowing size.
namespace scaling {

// No displayed side grows past this: a zoom step that would is refused and a
// size-box percentage is reduced until the larger side fits. A million pixels
// is 170 times a 24-megapixel picture and keeps every scroll sum and product
// far inside 64-bit arithmetic.
inline constexpr int kMaxDisplayedSide = 1 << 20;

// Who asked for a fit. Only the menu item enlarges a picture that already
// fits while fit-all mode is on.
enum class FitOrigin { Button, MenuItem, Frame, Window };

// Doubles both sides; a size already at the limit stays as it is.
QSize zoomedIn(QSize displayed);
// Halves both sides, rounded half to even (7 -> 4, 5 -> 2).
QSize zoomedOut(QSize displayed);
// Scroll position after a zoom: a quarter of the client extent is added to
// the old position and the sum scaled by new over old extent. An old extent
// of 0 keeps the position.
int zoomedScrollPosition(int clientExtent, int position, int newExtent, int oldExtent);

// The scale shown in the size box: displayed over picture width as a whole
// percentage; 100 for an empty picture.
int percentOf(int displayedWidth, int pictureWidth);
QString sizeBoxText(int displayedWidth, int pictureWidth);

struct SizeBoxScan {
    bool isNumber = false; // false when the scan stopped at the first character
    qint64 percent = 0;    // saturates far beyond any useful percentage
};
// Blanks, an optional sign, then decimal digits up to the first other character.
SizeBoxScan scanSizeBox(const QString& text);
// The picture scaled by a percentage; 0 x 0 for 0 or a negative percentage.
QSize sizeForPercent(QSize picture, qint64 percent);

// The fitted displayed size for a window client area (the picture area is 4
// pixels smaller each way), or nothing when the size is to stay (fit-all mode
// does not enlarge a picture that fits unless the menu item asked).
// An empty picture fits to 0 x 0.
std::optional<QSize> fittedSize(QSize picture, QSize windowClient, bool fitAllMode,
                                FitOrigin origin);

} // namespace scaling
