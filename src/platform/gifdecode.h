#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;

// A still GIF (one frame) through giflib: the rows of a frame that is not
// interlaced are published top-down as they decode; an interlaced one when
// it is whole. The picture is Qt's reader's for the same bytes: the logical
// screen's size, ARGB32 when a transparent index is set before the frame,
// RGB32 otherwise, and the screen around a smaller frame filled as Qt fills
// it. `handled` is false when the bytes should go to Qt's reader instead:
// an animation, a layout where Qt's result is not its pixels' (a local
// colour table under a smaller frame, an interlaced frame taller than the
// screen), or data giflib refuses.
QImage decodeGif(const uchar* data, qint64 size, bool* handled, PictureSink* sink = nullptr);
