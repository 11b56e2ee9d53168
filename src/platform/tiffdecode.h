#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;
class QIODevice;

// TIFF through libtiff, the first page, read from the device as it decodes.
// Rows are published to a sink as each strip, or each row of tiles, is
// read. The pixel formats are those Qt's reader gives: grey, palette and
// 16-bit layouts as they are stored, everything else converted by libtiff
// to RGB32 or ARGB32. `handled` is false when the data should go to the
// general reader instead: no TIFF, or a layout left to it (floating point,
// unusual sample counts, any orientation but top-left, tiles that are not
// multiples of 16 pixels or are larger than the picture).
QImage decodeTiff(QIODevice* device, bool* handled, PictureSink* sink = nullptr);

