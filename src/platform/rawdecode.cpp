#include "platform/rawdecode.h"

#include "platform/jpegdecode.h"
#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QFile>

#include <libraw.h>

#include <cstring>
#include <memory>

namespace {

// LibRaw's own working memory: its working picture takes four 16-bit values
// a pixel. A hostile header asking for more is refused.
constexpr unsigned kMaxRawMemoryMb = unsigned(kDecoderMaxPixels * 8 / (1024 * 1024)) + 64;

bool withinCap(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= kDecoderMaxPixels;
}

// LibRaw's flip: bit 2 swaps the axes, bit 1 turns rows bottom-up and bit 0
// mirrors them (after the swap). The same as the TIFF orientation it came from.
int orientationOf(int flip) {
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

QImage turned(const QImage& image, int orientation) {
    QTransform t;
    switch (orientation) {
    case 3: t.rotate(180); break;
    case 6: t.rotate(90); break;
    case 8: t.rotate(270); break;
    default: return image;
    }
    return image.transformed(t);
}

// Polled by LibRaw between its steps: a picture no one waits for any more
// stops there.
int onProgress(void* data, LibRaw_progress, int, int) {
    const auto* sink = static_cast<PictureSink*>(data);
    return sink && sink->abandoned() ? 1 : 0;
}

// The real size as LibRaw will output it, turned by the orientation.
QSize realSize(const LibRaw& raw) {
    const auto& s = raw.imgdata.sizes;
    int w = s.width, h = s.height;
    // Non-square sensor pixels are stretched to square ones on output.
    if (s.pixel_aspect > 1.001)
        w = int(w * s.pixel_aspect + 0.5);
    else if (s.pixel_aspect < 0.999)
        h = int(h / s.pixel_aspect + 0.5);
    return s.flip & 4 ? QSize(h, w) : QSize(w, h);
}

bool covers(QSize have, QSize need) {
    return have.width() >= need.width() && have.height() >= need.height();
}

// The embedded preview when it is a JPEG at least as large as need.
QImage embeddedPreview(LibRaw& raw, QSize real, QSize need) {
    const auto& t = raw.imgdata.thumbnail;
    const bool turnedAxes = raw.imgdata.sizes.flip & 4;
    const QSize stated = turnedAxes ? QSize(t.theight, t.twidth) : QSize(t.twidth, t.theight);
    if (t.tformat != LIBRAW_THUMBNAIL_JPEG && stated.isValid() && !covers(stated, need))
        return {};
    if (raw.unpack_thumb() != LIBRAW_SUCCESS || t.tformat != LIBRAW_THUMBNAIL_JPEG || !t.thumb)
        return {};
    const auto* jpeg = reinterpret_cast<const uchar*>(t.thumb);
    const qint64 length = t.tlength;
    // A preview that states its own orientation is already upright; most do
    // not and take the RAW's.
    const int own = jpegExifOrientation(jpeg, length);
    const QSize header = jpegHeaderSize(jpeg, length);
    if (!header.isValid())
        return {};
    const int orientation = own == 1 ? orientationOf(raw.imgdata.sizes.flip) : 1;
    const QSize upright = orientation >= 5 ? header.transposed() : header;
    if (!covers(upright, need))
        return {};
    bool handled = false;
    QImage image = decodeJpeg(jpeg, length, &handled);
    if (image.isNull())
        return {};
    image = turned(image, orientation);
    // Some cameras' previews keep a few more rows or columns than the
    // sensor's visible area; the picture is shown at its own size. A smaller
    // preview that covers need stays as it is: enlarging it adds no detail.
    if (image.size() != real && covers(image.size(), real))
        image = image.scaled(real, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage sensorPicture(LibRaw& raw, QSize real, QSize need, PictureSink* sink) {
    auto& p = raw.imgdata.params;
    p.half_size = need.isValid() && covers(QSize(real.width() / 2, real.height() / 2), need);
    p.use_camera_wb = 1;
    p.output_bps = 8;
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> made(
        raw.dcraw_make_mem_image(&error), LibRaw::dcraw_clear_mem);
    if (!made || error != LIBRAW_SUCCESS || made->type != LIBRAW_IMAGE_BITMAP ||
        made->bits != 8 || (made->colors != 3 && made->colors != 1))
        return {};
    const int w = made->width, h = made->height, colours = made->colors;
    if (!withinCap(w, h) || qint64(made->data_size) < qint64(w) * h * colours)
        return {};
    QImage image = newPictureBuffer(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uchar* const bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    if (sink)
        sink->begin(image);
    for (int y = 0; y < h; ++y) {
        const uchar* s = made->data + qsizetype(y) * w * colours;
        auto* d = reinterpret_cast<QRgb*>(bits + y * bpl);
        for (int x = 0; x < w; ++x, s += colours)
            d[x] = colours == 3 ? qRgb(s[0], s[1], s[2]) : qRgb(s[0], s[0], s[0]);
        if (sink && (y % 64 == 63 || y == h - 1))
            sink->rowsDone(y + 1);
    }
    return image;
}

// LibRaw that has taken the data (opened by `open`), or null.
template <typename Open> std::unique_ptr<LibRaw> openRaw(Open open) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->imgdata.params.max_raw_memory_mb = kMaxRawMemoryMb;
    if (open(*raw) != LIBRAW_SUCCESS)
        return nullptr;
    const auto& s = raw->imgdata.sizes;
    if (!withinCap(s.raw_width, s.raw_height) || !withinCap(s.width, s.height))
        return nullptr;
    return raw;
}

template <typename Open> QSize headerSize(Open open) {
    try {
        const auto raw = openRaw(open);
        if (!raw)
            return {};
        const QSize real = realSize(*raw);
        return withinCap(real.width(), real.height()) ? real : QSize();
    } catch (...) {
        return {};
    }
}

template <typename Open>
QImage decodeWith(Open open, bool* handled, PictureSink* sink, QSize need) {
    *handled = false;
    // LibRaw reports most faults by code but may throw (out of memory, its
    // own I/O exceptions); nothing of it leaves this function.
    try {
        const auto raw = openRaw(open);
        if (!raw)
            return {};
        *handled = true;
        const QSize real = realSize(*raw);
        if (!withinCap(real.width(), real.height()))
            return {};
        if (!need.isValid())
            need = real;
        raw->set_progress_handler(onProgress, sink);
        QImage image = embeddedPreview(*raw, real, need);
        if (image.isNull())
            image = sensorPicture(*raw, real, need, sink);
        return image;
    } catch (...) {
        return {};
    }
}

auto fromBuffer(const uchar* data, qint64 size) {
    // LibRaw takes a writable pointer but only reads through it.
    return [=](LibRaw& raw) { return raw.open_buffer(const_cast<uchar*>(data), size_t(size)); };
}

auto fromFile(const QString& path) {
    return [name = QFile::encodeName(path)](LibRaw& raw) { return raw.open_file(name.constData()); };
}

bool fileMayBeRaw(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(16);
    return mayBeRaw(reinterpret_cast<const uchar*>(head.constData()), head.size());
}

} // namespace

QSize rawHeaderSize(const uchar* data, qint64 size) {
    return mayBeRaw(data, size) ? headerSize(fromBuffer(data, size)) : QSize();
}

QSize rawFileHeaderSize(const QString& path) {
    return fileMayBeRaw(path) ? headerSize(fromFile(path)) : QSize();
}

QImage decodeRaw(const uchar* data, qint64 size, bool* handled, PictureSink* sink, QSize need) {
    *handled = false;
    return mayBeRaw(data, size) ? decodeWith(fromBuffer(data, size), handled, sink, need) : QImage();
}

QImage decodeRawFile(const QString& path, bool* handled, PictureSink* sink, QSize need) {
    *handled = false;
    return fileMayBeRaw(path) ? decodeWith(fromFile(path), handled, sink, need) : QImage();
}
