#include "platform/webpdecode.h"

#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QColorSpace>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// How much data the decoder gets at once: small pieces until the first rows
// are final, then growing ones, as each call has its cost (small pieces
// throughout measured slower than Qt's whole decode on a large picture).
constexpr qsizetype kFirstFeed = 64 * 1024;
constexpr qsizetype kLargestFeed = 1024 * 1024;
// Compressed data larger than the largest picture we show would take.
constexpr qint64 kLargestFile = kDecoderMaxPixels * 4;

struct DecoderFree {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
struct DemuxFree {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

QColorSpace colorSpaceOf(const QByteArray& data) {
    const WebPData whole{reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
    std::unique_ptr<WebPDemuxer, DemuxFree> demux(WebPDemux(&whole));
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return {};
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
        return {};
    QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
    WebPDemuxReleaseChunkIterator(&chunk);
    return space;
}

QImage decode(const QByteArray& data, bool* handled, PictureSink* sink) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    // Judged on the header alone, as Qt's reader judges it: whether the
    // file has alpha is what its header says.
    WebPBitstreamFeatures features{};
    constexpr qsizetype kHeader = sizeof(WebPBitstreamFeatures);
    if (data.size() < kHeader ||
        WebPGetFeatures(bytes, size_t(kHeader), &features) != VP8_STATUS_OK ||
        features.has_animation)
        return {};
    *handled = true;
    if (features.width <= 0 || features.height <= 0 ||
        qint64(features.width) * features.height > kDecoderMaxPixels)
        return {};
    QImage image = newPictureBuffer(features.width, features.height,
                                    features.has_alpha ? QImage::Format_ARGB32
                                                       : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Before the buffer is shared: metadata set on a shared image copies it.
    image.setColorSpace(colorSpaceOf(data));
    uchar* const bits = image.bits();
    const int h = image.height();
    // BGRA bytes are the viewer's 0xAARRGGBB words on a little-endian machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    std::unique_ptr<WebPIDecoder, DecoderFree> decoder(WebPINewRGB(
        MODE_BGRA, bits, size_t(image.sizeInBytes()), int(image.bytesPerLine())));
    if (!decoder)
        return {};
    if (sink)
        sink->begin(image);
    int published = 0;
    // The data broke off or went wrong: the rows final by then stay, grey
    // below them.
    const auto broken = [&] {
        if (published <= 0)
            return QImage();
        fillMissingRows(bits, image.bytesPerLine(), image.width(), published, h);
        if (sink) {
            sink->rowsDone(h);
            sink->damaged(published, h);
        }
        return image;
    };
    qsizetype feed = kFirstFeed;
    for (qsizetype fed = 0; fed < data.size();) {
        fed = std::min(data.size(), fed + feed);
        const VP8StatusCode status = WebPIUpdate(decoder.get(), bytes, size_t(fed));
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
            return broken();
        int done = 0;
        if (!WebPIDecGetRGB(decoder.get(), &done, nullptr, nullptr, nullptr))
            done = 0;
        if (status == VP8_STATUS_OK && done != h)
            return broken();
        if (done > published) {
            if (sink) {
                if (sink->abandoned())
                    return {};
                sink->rowsDone(done);
            }
            published = done;
        }
        if (status == VP8_STATUS_OK)
            return image;
        // Alpha and headers come before the first row: the pieces grow
        // only once rows do.
        if (done > 0)
            feed = std::min(feed * 2, kLargestFeed);
    }
    // The data ended before the picture did.
    return broken();
}

} // namespace

QImage decodeWebp(QIODevice* device, bool* handled, PictureSink* sink) {
    *handled = false;
    // libwebp parses the container from memory; the file is read whole
    // first, which costs little beside decoding it.
    if (device->size() > kLargestFile) {
        *handled = true;
        return {};
    }
    try {
        const QByteArray data = device->readAll();
        return decode(data, handled, sink);
    } catch (...) {
        return {};
    }
}
