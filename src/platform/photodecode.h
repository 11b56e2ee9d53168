#pragma once

#include <QImage>

class PictureSink;
class QIODevice;

// The photo formats of phones and cameras (HEIC/HEIF/AVIF, JPEG XL, camera
// RAW), each through its own library, told apart by their first bytes.

// True when head (a file's first bytes) starts like one of them.
bool looksLikePhoto(const uchar* head, qint64 size);

// Decodes the whole file's bytes. `handled` is false when none of the photo
// decoders takes them (a TIFF that is no RAW, say) and another reader should
// try.
QImage decodePhoto(const uchar* data, qint64 size, bool* handled, PictureSink* sink = nullptr);

// The size a decode would give, reading as little of the device as the
// format allows; invalid when unknown.
QSize photoHeaderSize(QIODevice* device);
