#pragma once

#include "platform/photosniff.h"
#include "platform/picturesink.h"

#include <QImage>

class PictureSink;
class QIODevice;

// TIFF through libtiff, the first page, read from the device as it decodes.
// Rows are published to a sink as each strip, or each row of tiles, is
// read. The pixel formats are those Qt's reader gives for 8-bit samples:
// grey and palette as they are stored, everything else converted by libtiff
// to RGB32 or ARGB32. 16-bit grey, RGB and RGBA keep their high bytes, as
// Grayscale8, RGB32 and (premultiplied or not, as stored) ARGB32, narrowed
// row by row. `handled` is false when the data should go to the
// general reader instead: no TIFF, or a layout left to it (floating point,
// unusual sample counts, any orientation but top-left, tiles that are not
// multiples of 16 pixels or are larger than the picture).
QImage decodeTiff(QIODevice* device, bool* handled, PictureSink* sink = nullptr);

// What decodeTiff holds for the device's picture, from its directory alone;
// no size when the layout is left to the general reader.
DecodeFootprint tiffFootprint(QIODevice* device);
