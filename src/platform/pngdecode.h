#pragma once

#include <QImage>

class PictureSink;
class QIODevice;

// PNG through libspng, read from the device as it decodes. Rows of a
// picture that is not interlaced become final one after another, and a sink
// sees them as they do; an interlaced one is final only at its end. 8-bit
// pictures come as RGB32 or ARGB32, 16-bit ones as RGBX64 or RGBA64, as
// Qt's reader gives them. `handled` is false when the data should go to the
// general reader instead (no PNG header it can read).
QImage decodePng(QIODevice* device, bool* handled, PictureSink* sink = nullptr);

bool looksLikePng(const uchar* data, qint64 size);
