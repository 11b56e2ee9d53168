// The photo decoders' module: the one symbol the program looks up, and the
// program's JPEG decoder handed in for the RAW previews.
#include "platform/photomodule.h"

#include "common/workers.h"

#include "platform/gifdecode.h"
#include "platform/heifdecode.h"
#include "platform/jpegdecode.h"
#include "platform/jxldecode.h"
#include "platform/picturebuffer.h"
#include "platform/rawdecode.h"
#include "platform/tiffdecode.h"
#include "platform/webpdecode.h"

namespace {
// Lets the module's decoders call the program's helpers by their usual names: a RAW preview's
// decodeJpeg call lands here and goes on through this table. The entry function stores the pointer
// before it hands out the decoders, and the forwarders use it unchecked, so none may run earlier.
// Only the pointer is kept, so the program's table must outlive its use.
const PhotoHost* host = nullptr;
} // namespace

QImage decodeJpeg(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    return host->decodeJpeg(data, size, handled, sink);
}

QSize jpegHeaderSize(const uchar* data, qint64 size) {
    return host->jpegHeaderSize(data, size);
}

int jpegExifOrientation(const uchar* data, qint64 size) {
    return host->jpegExifOrientation(data, size);
}

QImage newPictureBuffer(int width, int height, QImage::Format format) {
    return host->newPictureBuffer(width, height, format);
}

void startWorker(std::function<void()> job, int priority) {
    host->startWorker(std::move(job), priority);
}

int workerCount() {
    return host->workerCount();
}

// C linkage keeps the name unmangled, so it must match kPhotoModuleEntry exactly.
extern "C" __attribute__((visibility("default"))) const PhotoDecoders*
korvane_photo_decoders(const PhotoHost* program, int version) {
    // Checked before the table is used, since another version may lay out its fields differently.
    if (version != kPhotoModuleVersion || !program)
        return nullptr;
    host = program;
    // Filled by position, so the order must follow PhotoDecoders; static, so the returned pointer
    // stays valid.
    static const PhotoDecoders decoders{
        &decodeHeif,
        static_cast<QSize (*)(QIODevice*)>(&heifHeaderSize),
        &decodeJxl,
        &jxlHeaderSize,
        &decodeRaw,
        &decodeRawFile,
        &rawFileHeaderSize,
        &decodeTiff,
        &tiffFootprint,
        &decodeWebp,
        &decodeGif,
    };
    return &decoders;
}
