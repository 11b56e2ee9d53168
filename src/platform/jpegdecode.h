#pragma once

#include <QImage>

// JPEG through libjpeg-turbo straight into a display-ready RGB32 image, turned
// upright by its EXIF orientation as the rows arrive. `handled` is false when
// the data should go to the general reader instead (not a JPEG we decode,
// e.g. CMYK).
// A sink, when given, sees the rows as they become final.
class PictureSink;
QImage decodeJpeg(const uchar* data, qint64 size, bool* handled, PictureSink* sink = nullptr);

// The same, for a display of `need` device pixels (upright): a picture
// larger than twice that is reduced while it is decoded, by halves, to the
// smallest size that still covers need. An invalid need: the real size.
QImage decodeJpegFor(const uchar* data, qint64 size, bool* handled, PictureSink* sink, QSize need);

// Width and height from the frame header, turned by the EXIF orientation;
// invalid when the bytes end before it or the picture is over the pixel cap.
QSize jpegHeaderSize(const uchar* data, qint64 size);

bool looksLikeJpeg(const uchar* data, qint64 size);

// EXIF orientation 1..8 from the APP1 segment; 1 when absent or unreadable.
int jpegExifOrientation(const uchar* data, qint64 size);
