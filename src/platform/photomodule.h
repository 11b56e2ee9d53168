#pragma once

#include "platform/picturesink.h"

#include <QImage>
#include <functional>

class QIODevice;
class QString;

// The photo decoders (and the TIFF, WebP and GIF ones) live in a module of their
// own, loaded when the first such picture is decoded: their libraries take a
// launch tens of milliseconds to load and set up, which no JPEG or PNG
// should wait for.

struct PhotoDecoders {
    QImage (*decodeHeif)(const uchar* data, qint64 size, PictureSink* sink);
    QSize (*heifHeaderSize)(QIODevice* device);
    QImage (*decodeJxl)(const uchar* data, qint64 size, PictureSink* sink);
    QSize (*jxlHeaderSize)(const uchar* data, qint64 size);
    QImage (*decodeRaw)(const uchar* data, qint64 size, bool* handled, PictureSink* sink,
                        QSize need);
    QImage (*decodeRawFile)(const QString& path, bool* handled, PictureSink* sink, QSize need);
    QSize (*rawFileHeaderSize)(const QString& path);
    QImage (*decodeTiff)(QIODevice* device, bool* handled, PictureSink* sink);
    DecodeFootprint (*tiffFootprint)(QIODevice* device);
    QImage (*decodeWebp)(QIODevice* device, bool* handled, PictureSink* sink);
    QImage (*decodeGif)(const uchar* data, qint64 size, bool* handled, PictureSink* sink);
};

// What the module takes from the program: the JPEG decoder, for the
// previews inside RAW files, its large picture buffers, and its workers, over
// which a tiled picture's decode is spread.
struct PhotoHost {
    QImage (*decodeJpeg)(const uchar* data, qint64 size, bool* handled, PictureSink* sink);
    QSize (*jpegHeaderSize)(const uchar* data, qint64 size);
    int (*jpegExifOrientation)(const uchar* data, qint64 size);
    QImage (*newPictureBuffer)(int width, int height, QImage::Format format);
    void (*startWorker)(std::function<void()> job, int priority);
    int (*workerCount)();
};

// Changes whenever either table does, so a stale module is refused.
inline constexpr int kPhotoModuleVersion = 5;
inline constexpr char kPhotoModuleEntry[] = "korvane_photo_decoders";
using PhotoModuleEntry = const PhotoDecoders* (*)(const PhotoHost* host, int version);

// The module's decoders, loaded on the first call from any thread; null
// when the module cannot be loaded (said once on the terminal).
const PhotoDecoders* photoDecoders();
