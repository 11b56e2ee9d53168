#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;

// Camera RAW through LibRaw. The largest embedded preview is shown when it is
// at least as large as `need` (the picture's own size when need is invalid);
// otherwise the sensor data is decoded, at half size when that still covers
// need. The result is turned by the file's orientation; it has the picture's
// real size unless need is smaller, when it may be any size from need up
// (rawHeaderSize tells the real one). `handled` is false when LibRaw does not
// take the data.
QImage decodeRaw(const uchar* data, qint64 size, bool* handled, PictureSink* sink = nullptr,
                 QSize need = {});

// The same, LibRaw reading the file itself: a preview needs only the
// file's directories and the preview's bytes, not the whole sensor data.
QImage decodeRawFile(const QString& path, bool* handled, PictureSink* sink = nullptr,
                     QSize need = {});

// The picture's real size, turned by its orientation; invalid when LibRaw
// does not take the data or it is over the pixel cap.
QSize rawHeaderSize(const uchar* data, qint64 size);
QSize rawFileHeaderSize(const QString& path);

