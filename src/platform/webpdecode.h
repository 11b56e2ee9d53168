#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;
class QIODevice;

// A still WebP (lossy, lossless, with or without alpha) through libwebp's
// incremental decoder: rows become final from the top as the data is fed
// to it, and a sink sees them as they do. Comes as ARGB32 when the file
// says it has alpha, RGB32 otherwise, as Qt's reader gives it. `handled` is
// false when the data should go to the general reader instead (no WebP, or
// an animation).
QImage decodeWebp(QIODevice* device, bool* handled, PictureSink* sink = nullptr);

