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

// The same from a device at its start. A RAW file is read by LibRaw itself,
// only as far as it needs; the rest are read whole. A valid need (the size
// the picture is displayed at) lets a RAW file give fewer pixels than its
// real size, as long as they cover need (see decodeRaw).
QImage decodePhoto(QIODevice* device, bool* handled, PictureSink* sink = nullptr, QSize need = {});

// The size a decode would give, reading as little of the device as the
// format allows; invalid when unknown.
QSize photoHeaderSize(QIODevice* device);
