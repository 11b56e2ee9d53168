#pragma once

#include "platform/photosniff.h"

#include <QImage>

class PictureSink;
class QIODevice;

// HEIC, HEIF and AVIF through libheif: the file's primary picture, turned and
// cropped as the file says, in 8 bits a channel, its alpha kept.
QImage decodeHeif(const uchar* data, qint64 size, PictureSink* sink = nullptr);

// The primary picture's size as it is shown; invalid when the data is no
// HEIF file or the picture is over the pixel cap.
QSize heifHeaderSize(const uchar* data, qint64 size);

// The same read from a device, which libheif reads only as far as the
// picture's properties go (not the picture data).
QSize heifHeaderSize(QIODevice* device);

