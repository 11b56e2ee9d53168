#include "platform/pngdecode.h"

#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QColorSpace>
#include <QIODevice>
#include <QRgb>

#include <algorithm>
#include <cstring>
#include <memory>
#include <spng.h>

namespace {

// Ancillary chunks (profiles, text) are small; a hostile file may claim more.
constexpr size_t kChunkLimit = 64 * 1024 * 1024;
// How many rows are published at once: often enough for a screen to fill
// early, rarely enough that the viewer's repaints cost nothing.
constexpr int kPublishRows = 16;

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

int readDevice(spng_ctx*, void* user, void* dest, size_t length) {
    auto* device = static_cast<QIODevice*>(user);
    auto* at = static_cast<char*>(dest);
    while (length > 0) {
        const qint64 n = device->read(at, qint64(length));
        if (n <= 0)
            return SPNG_IO_EOF;
        at += n;
        length -= size_t(n);
    }
    return 0;
}

// libspng gives R, G, B, A bytes; the viewer paints 0xAARRGGBB words. Not
// premultiplied: the colour under a transparent pixel stays as the file has
// it, as Qt's reader keeps it.
void toArgb32(uchar* row, int width) {
    auto* out = reinterpret_cast<quint32*>(row);
    for (int x = 0; x < width; ++x) {
        const uchar* p = row + 4 * x;
        out[x] = qRgba(p[0], p[1], p[2], p[3]);
    }
}

bool hasAlpha(spng_ctx* ctx, const spng_ihdr& ihdr) {
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
        return true;
    spng_trns trns{};
    return spng_get_trns(ctx, &trns) == 0;
}

QColorSpace colorSpaceOf(spng_ctx* ctx) {
    spng_iccp iccp{};
    if (spng_get_iccp(ctx, &iccp) == 0)
        return QColorSpace::fromIccProfile(QByteArray(iccp.profile, qsizetype(iccp.profile_len)));
    uint8_t intent = 0;
    if (spng_get_srgb(ctx, &intent) == 0)
        return QColorSpace::SRgb;
    return {};
}

// Adam7: the grid the first n passes fill between them, for n = 1..7.
constexpr int kGridX[8] = {0, 8, 4, 4, 2, 2, 1, 1};
constexpr int kGridY[8] = {0, 8, 8, 4, 4, 2, 2, 1};

// An interlaced picture that broke off in pass `pass` (from 0) at its row
// `brokenRow`: every pixel takes the nearest one above and left of it that
// came, from the finest grid the passes gave there, as a viewer shows such a
// picture while it loads; grey where none did. Works on the RGBA bytes
// libspng writes (a 4-byte copy whatever their order). Gives the rows that
// got pixels of their own area.
int fillFromPasses(uchar* bits, qsizetype bpl, int w, int h, int pass, int brokenRow) {
    static_assert(kMissingPixel == 0xFF808080); // the same in RGBA bytes
    for (int y = 0; y < h; ++y) {
        // The finer grid above where the broken pass reached, else the grid
        // of the passes that came whole.
        int n = pass + 1;
        if (y - y % kGridY[n] >= brokenRow)
            n = pass;
        auto* row = reinterpret_cast<quint32*>(bits + y * bpl);
        if (n == 0) {
            std::fill(row, row + w, kMissingPixel);
            continue;
        }
        const auto* from = reinterpret_cast<const quint32*>(bits + (y - y % kGridY[n]) * bpl);
        for (int x = 0; x < w; ++x)
            row[x] = from[x - x % kGridX[n]];
    }
    return pass > 0 ? h : std::min(h, (brokenRow + 7) / 8 * 8);
}

bool decodeInto(spng_ctx* ctx, QImage* out, bool* handled, PictureSink* sink) {
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx, &ihdr) != 0)
        return false;
    *handled = true;
    if (qint64(ihdr.width) * ihdr.height > kDecoderMaxPixels)
        return false;
    const int w = int(ihdr.width), h = int(ihdr.height);
    const bool alpha = hasAlpha(ctx, ihdr);
    // 16-bit samples too: libspng keeps their high bytes row by row, so no
    // picture of 8 bytes a pixel is ever held only to be converted after.
    const int fmt = SPNG_FMT_RGBA8;
    *out = newPictureBuffer(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out->isNull())
        return false;
    // Taken before the buffer is shared: a writing call on a shared image
    // would copy it.
    uchar* const bits = out->bits();
    const qsizetype bpl = out->bytesPerLine();
    const size_t rowBytes = size_t(w) * 4;
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (sink)
        sink->begin(*out);

    if (spng_decode_image(ctx, nullptr, 0, fmt, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
        return false;
    // Rows the file gave; fewer than h when it broke off.
    int decoded = h;
    bool broken = false;
    if (interlaced) {
        // Rows come in passes over the whole picture, each pass's pixels put
        // in place in the picture's rows: none is final early.
        spng_row_info info{};
        for (int ret = 0; ret != SPNG_EOI;) {
            ret = spng_get_row_info(ctx, &info);
            if (ret == 0 && int(info.row_num) < h) {
                ret = spng_decode_row(ctx, bits + qsizetype(info.row_num) * bpl, rowBytes);
                if (sink && sink->abandoned())
                    return false;
            }
            if (ret != 0 && ret != SPNG_EOI) {
                broken = true;
                decoded = fillFromPasses(bits, bpl, w, h, std::clamp(info.pass, 0, 6),
                                         int(info.row_num));
                if (decoded <= 0)
                    return false;
                break;
            }
        }
        for (int y = 0; y < h; ++y)
            toArgb32(bits + y * bpl, w);
        if (sink)
            sink->rowsDone(h);
    } else {
        for (int y = 0; y < h; ++y) {
            uchar* row = bits + y * bpl;
            const int ret = spng_decode_row(ctx, row, rowBytes);
            if (ret != 0 && !(ret == SPNG_EOI && y == h - 1)) {
                // Broken off: the rows above stay, grey below.
                if (y == 0)
                    return false;
                broken = true;
                decoded = y;
                fillMissingRows(bits, bpl, w, y, h);
                if (sink)
                    sink->rowsDone(h);
                break;
            }
            toArgb32(row, w);
            if (sink && ((y + 1) % kPublishRows == 0 || y == h - 1)) {
                if (sink->abandoned())
                    return false;
                sink->rowsDone(y + 1);
            }
        }
    }
    if (broken && sink)
        sink->damaged(decoded, h);
    out->setColorSpace(colorSpaceOf(ctx));
    return true;
}

} // namespace

bool looksLikePng(const uchar* data, qint64 size) {
    static constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

namespace {

std::unique_ptr<spng_ctx, ContextFree> newContext(QIODevice* device) {
    std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(0));
    if (!ctx)
        return ctx;
        // As libpng does: a damaged picture chunk is an error, a damaged note
        // is left out.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated bytes must reach the decoder, not stop at the checksums.
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
#else
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
#endif
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    spng_set_png_stream(ctx.get(), readDevice, device);
    return ctx;
}

int channelsOf(const spng_ihdr& ihdr) {
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

} // namespace

DecodeFootprint pngFootprint(QIODevice* device) {
    const auto ctx = newContext(device);
    spng_ihdr ihdr{};
    if (!ctx || spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
        qint64(ihdr.width) * ihdr.height > kDecoderMaxPixels)
        return {};
    DecodeFootprint footprint;
    footprint.size = QSize(int(ihdr.width), int(ihdr.height));
    footprint.format = hasAlpha(ctx.get(), ihdr) ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    // libspng keeps the row being unfiltered and the one above it as stored.
    const qint64 storedRow = (qint64(ihdr.width) * channelsOf(ihdr) * ihdr.bit_depth + 7) / 8 + 1;
    footprint.workBytes = 2 * storedRow;
    return footprint;
}

QImage decodePng(QIODevice* device, bool* handled, PictureSink* sink) {
    *handled = false;
    const auto ctx = newContext(device);
    if (!ctx)
        return {};
    QImage image;
    const bool ok = decodeInto(ctx.get(), &image, handled, sink);
    return ok ? image : QImage();
}
