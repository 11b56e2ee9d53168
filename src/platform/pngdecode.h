#pragma once

#include "platform/picturesink.h"

#include <QImage>

class QIODevice;

// PNG through libspng, read from the device as it decodes. Rows of a
// picture that is not interlaced become final one after another, and a sink
// sees them as they do; an interlaced one is final only at its end. Every
// picture comes as RGB32 or ARGB32 (not premultiplied, as Qt's reader keeps
// it); 16-bit samples keep their high byte. `handled` is false when the data
// should go to the general reader instead (no PNG header it can read).
QImage decodePng(QIODevice* device, bool* handled, PictureSink* sink = nullptr);

bool looksLikePng(const uchar* data, qint64 size);

// What decodePng holds for the device's picture, from the chunks before its
// pixels; no size when it is no PNG it reads.
DecodeFootprint pngFootprint(QIODevice* device);
