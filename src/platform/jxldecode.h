#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;

// JPEG XL through libjxl, bare code stream or container: the first frame,
// turned by its orientation, in 8 bits a channel, its alpha kept.
QImage decodeJxl(const uchar* data, qint64 size, PictureSink* sink = nullptr);

// The size the decode would give, from the basic information; invalid when
// the data is no JPEG XL file or the picture is over the pixel cap.
QSize jxlHeaderSize(const uchar* data, qint64 size);

