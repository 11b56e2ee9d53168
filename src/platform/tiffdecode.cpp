#include "platform/tiffdecode.h"

#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QColorSpace>
#include <QIODevice>
#include <QList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace {

// How many rows are published at least at once (whole strips are read).
constexpr int kPublishRows = 16;
// No single allocation inside libtiff needs more than a whole picture at
// 8 bytes a pixel; a hostile strip size asking for more is refused.
constexpr qint64 kLargestAllocation = kDecoderMaxPixels * 8;

tsize_t readProc(thandle_t handle, tdata_t data, tsize_t size) {
    return tsize_t(static_cast<QIODevice*>(handle)->read(static_cast<char*>(data), size));
}
tsize_t writeProc(thandle_t, tdata_t, tsize_t) {
    return -1;
}
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* device = static_cast<QIODevice*>(handle);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    // Nothing past the end is read; the device would warn about it.
    if (to < 0 || to > device->size() || !device->seek(to))
        return toff_t(-1);
    return toff_t(to);
}
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t handle) {
    return toff_t(static_cast<QIODevice*>(handle)->size());
}
int mapProc(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, tdata_t, toff_t) {}

// A damaged file is reported by its result; libtiff's messages would only
// fill the terminal.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// How the pixels are read: as stored (rows straight into the picture), or
// converted by libtiff's RGBA interface, as Qt's reader does for each layout.
enum class Path { Stored, Rgba };

struct Layout {
    QImage::Format format = QImage::Format_Invalid;
    Path path = Path::Rgba;
    // 16-bit samples, narrowed to their high byte a row at a time: a whole
    // picture at 8 bytes a pixel is never held.
    bool deep = false;
};

// The format Qt's reader picks for the first page, or Invalid for a layout
// left to it.
Layout layoutOf(TIFF* tiff) {
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return {};
    uint16_t bits = 0, samples = 0, sampleFormat = 0, planar = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return {};
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) && orientation != ORIENTATION_TOPLEFT)
        return {};
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (samples == 1) {
        if (grey && bits == 1)
            return {QImage::Format_Mono, Path::Stored};
        if (photometric == PHOTOMETRIC_MINISBLACK && bits == 8)
            return {QImage::Format_Grayscale8, Path::Stored};
        if (photometric == PHOTOMETRIC_MINISBLACK && bits == 16)
            return {QImage::Format_Grayscale8, Path::Stored, true};
        if ((grey || photometric == PHOTOMETRIC_PALETTE) && bits == 8)
            return {QImage::Format_Indexed8, Path::Stored};
    }
    if (bits == 16 && (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK)) {
        // Only the plain interleaved RGB(A) of these; the rest goes to Qt.
        if (photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG)
            return {};
        if (samples == 3)
            return {QImage::Format_RGB32, Path::Stored, true};
        if (samples != 4)
            return {};
    }
    if (samples < 4)
        return {QImage::Format_RGB32, Path::Rgba};
    // Alpha that is declared comes premultiplied out of libtiff; alpha that
    // is not is taken as it is.
    uint16_t count = 0;
    uint16_t* extra = nullptr;
    const bool declared = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &extra) && count > 0 &&
                          extra && extra[0] != EXTRASAMPLE_UNSPECIFIED;
    if (bits == 16) // 16-bit RGBA is read as stored, so unassociated alpha stays so
        return {declared && extra[0] != EXTRASAMPLE_UNASSALPHA ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_ARGB32,
                Path::Stored, true};
    return {declared ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32, Path::Rgba};
}

bool setColourTable(TIFF* tiff, QImage* image) {
    uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (image->format() == QImage::Format_Mono) {
        const QRgb black = 0xff000000, white = 0xffffffff;
        image->setColorTable(photometric == PHOTOMETRIC_MINISBLACK ? QList<QRgb>{black, white}
                                                                   : QList<QRgb>{white, black});
    } else if (image->format() == QImage::Format_Indexed8) {
        QList<QRgb> table(256);
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green ||
                !blue)
                return false;
            // The high byte of each 16-bit entry, as libtiff's own conversion.
            for (int i = 0; i < 256; ++i)
                table[i] = qRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
        } else {
            for (int i = 0; i < 256; ++i) {
                const int c = photometric == PHOTOMETRIC_MINISBLACK ? i : 255 - i;
                table[i] = qRgb(c, c, c);
            }
        }
        image->setColorTable(table);
    }
    return true;
}

void setMetadata(TIFF* tiff, QImage* image) {
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    float x = 0, y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        const double perMetre = unit == RESUNIT_CENTIMETER ? 100 : unit == RESUNIT_INCH ? 100 / 2.54 : 0;
        // A hostile value would not fit the image's integers.
        auto fits = [](double v) { return v >= 0 && v < 1e9; };
        if (perMetre > 0 && fits(x * perMetre) && fits(y * perMetre)) {
            image->setDotsPerMeterX(qRound(x * perMetre));
            image->setDotsPerMeterY(qRound(y * perMetre));
        }
    }
    uint32_t length = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile)
        image->setColorSpace(QColorSpace::fromIccProfile(
            QByteArray(static_cast<const char*>(profile), qsizetype(length))));
}

// libtiff packs R in the low byte; the viewer paints 0xAARRGGBB words.
void swapRedBlue(uchar* row, int width) {
    auto* p = reinterpret_cast<quint32*>(row);
    for (int x = 0; x < width; ++x) {
        const quint32 v = p[x];
        p[x] = (v & 0xff00ff00) | ((v & 0xff) << 16) | ((v >> 16) & 0xff);
    }
}

// 16-bit samples as stored (grey, RGB or RGBA, in the machine's order once
// libtiff has read them) to the picture's 8-bit pixels: the high byte of
// each, as libtiff's own conversions take it. Premultiplied colour stays
// within its alpha that way.
void narrowRow(const uchar* from, uchar* to, int width, QImage::Format format) {
    const auto* p = reinterpret_cast<const quint16*>(from);
    if (format == QImage::Format_Grayscale8) {
        for (int x = 0; x < width; ++x)
            to[x] = uchar(p[x] >> 8);
        return;
    }
    auto* out = reinterpret_cast<quint32*>(to);
    if (format == QImage::Format_RGB32) {
        for (int x = 0; x < width; ++x, p += 3)
            out[x] = qRgb(p[0] >> 8, p[1] >> 8, p[2] >> 8);
        return;
    }
    for (int x = 0; x < width; ++x, p += 4)
        out[x] = qRgba(p[0] >> 8, p[1] >> 8, p[2] >> 8, p[3] >> 8);
}

// Bytes a pixel takes as stored, for the layouts read as stored.
int storedPixelBytes(const Layout& layout) {
    if (!layout.deep)
        return QImage::toPixelFormat(layout.format).bitsPerPixel() / 8;
    return layout.format == QImage::Format_Grayscale8 ? 2
           : layout.format == QImage::Format_RGB32    ? 6
                                                      : 8;
}

bool publish(PictureSink* sink, int rows) {
    if (!sink)
        return true;
    if (sink->abandoned())
        return false;
    sink->rowsDone(rows);
    return true;
}

bool readStored(TIFF* tiff, uchar* bits, qsizetype bpl, int w, int h, const Layout& layout,
                PictureSink* sink) {
    const quint64 scanline = TIFFScanlineSize64(tiff);
    std::unique_ptr<uchar[]> stored;
    if (layout.deep) {
        if (scanline < quint64(w) * quint64(storedPixelBytes(layout)))
            return false;
        stored.reset(new uchar[size_t(scanline)]);
    } else if (bpl < 0 || quint64(bpl) < scanline) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = bits + y * bpl;
        if (TIFFReadScanline(tiff, stored ? stored.get() : row, uint32_t(y), 0) < 0)
            return false;
        if (stored)
            narrowRow(stored.get(), row, w, layout.format);
        if (((y + 1) % kPublishRows == 0 || y == h - 1) && !publish(sink, y + 1))
            return false;
    }
    return true;
}

// Qt's reader copies tiles as stored for these formats only when they are
// whole multiples of 16 pixels and no larger than the picture; it refuses
// the rest, which are left to it.
bool tilesFit(TIFF* tiff, const Layout& layout, qsizetype pictureBytes, int* pixelBytes) {
    uint32_t tileWidth = 0, tileLength = 0;
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) || !tileWidth || !tileLength ||
        tileWidth % 16 || tileLength % 16)
        return false;
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    if (tileBytes <= 0 || tileBytes > pictureBytes)
        return false;
    if (layout.path == Path::Rgba)
        return true;
    *pixelBytes = storedPixelBytes(layout);
    const qint64 rowBytes = layout.format == QImage::Format_Mono ? tileWidth / 8
                                                                 : qint64(tileWidth) * *pixelBytes;
    return tileBytes / tileLength >= rowBytes;
}

// A row of tiles at a time, each copied as stored into its place, as Qt's
// reader does; the band is published once its tiles are in.
bool readStoredTiles(TIFF* tiff, uchar* bits, qsizetype bpl, int w, int h, const Layout& layout,
                     int pixelBytes, PictureSink* sink) {
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    const bool mono = layout.format == QImage::Format_Mono;
    const qint64 rowBytes = mono ? (w + 7) / 8 : qint64(w) * pixelBytes;
    const qint64 tileRowBytes = mono ? tileWidth / 8 : qint64(tileWidth) * pixelBytes;
    const int outBytes = QImage::toPixelFormat(layout.format).bitsPerPixel() / 8;
    std::unique_ptr<uchar[]> tile(new uchar[size_t(TIFFTileSize(tiff))]);
    for (qint64 y = 0; y < h; y += tileLength) {
        const qint64 rows = std::min<qint64>(tileLength, h - y);
        for (qint64 x = 0; x < w; x += tileWidth) {
            if (TIFFReadTile(tiff, tile.get(), uint32_t(x), uint32_t(y), 0, 0) < 0)
                return false;
            const qint64 offset = mono ? x / 8 : x * pixelBytes;
            const qint64 bytes = std::min(tileRowBytes, rowBytes - offset);
            for (qint64 r = 0; r < rows; ++r) {
                const uchar* from = tile.get() + r * tileRowBytes;
                if (layout.deep)
                    narrowRow(from, bits + (y + r) * bpl + x * outBytes, int(bytes / pixelBytes),
                              layout.format);
                else
                    std::memcpy(bits + (y + r) * bpl + offset, from, size_t(bytes));
            }
        }
        if (!publish(sink, int(y + rows)))
            return false;
    }
    return true;
}

bool readRgba(TIFF* tiff, uchar* bits, int w, int h, PictureSink* sink) {
    char message[1024] = {};
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&img, tiff, 1, message))
        return false;
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&img, TIFFRGBAImageEnd);
    img.req_orientation = ORIENTATION_TOPLEFT;
    // Whole strips (or rows of tiles) at a time: a band that ends inside one
    // would decode it twice.
    uint32_t perStrip = 0;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &perStrip);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &perStrip);
    const qint64 strip = std::clamp<qint64>(perStrip, 1, h);
    const int band = int(std::max<qint64>(strip, (kPublishRows + strip - 1) / strip * strip));
    auto* raster = reinterpret_cast<uint32_t*>(bits);
    for (int y = 0; y < h; y += band) {
        const int rows = std::min(band, h - y);
        img.row_offset = y;
        if (!TIFFRGBAImageGet(&img, raster + qsizetype(y) * w, uint32_t(w), uint32_t(rows)))
            return false;
        for (int r = y; r < y + rows; ++r)
            swapRedBlue(bits + qsizetype(r) * w * 4, w);
        if (!publish(sink, y + rows))
            return false;
    }
    return true;
}

QImage decodeOpen(TIFF* tiff, bool* handled, PictureSink* sink) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
        return {};
    const Layout layout = layoutOf(tiff);
    if (layout.format == QImage::Format_Invalid)
        return {};
    *handled = true;
    if (qint64(width) * height > kDecoderMaxPixels)
        return {};
    const int w = int(width), h = int(height);
    const bool tiled = TIFFIsTiled(tiff);
    QImage image = newPictureBuffer(w, h, layout.format);
    int pixelBytes = 0;
    // Tiles are judged against the picture Qt's reader would build, 16-bit
    // samples and all, so the same files stay ours.
    const qint64 qtLine =
        layout.deep ? (qint64(w) * (layout.format == QImage::Format_Grayscale8 ? 2 : 8) + 3) / 4 * 4
                    : 0;
    const qsizetype qtBytes = layout.deep ? qsizetype(qtLine * h) : image.sizeInBytes();
    if (tiled && !image.isNull() && !tilesFit(tiff, layout, qtBytes, &pixelBytes)) {
        *handled = false;
        return {};
    }
    if (image.isNull() || !setColourTable(tiff, &image))
        return {};
    // Before the buffer is shared: metadata set on a shared image copies it.
    setMetadata(tiff, &image);
    uchar* const bits = image.bits();
    if (sink)
        sink->begin(image);
    const bool ok =
        layout.path == Path::Rgba ? readRgba(tiff, bits, w, h, sink)
        : tiled ? readStoredTiles(tiff, bits, image.bytesPerLine(), w, h, layout, pixelBytes, sink)
                : readStored(tiff, bits, image.bytesPerLine(), w, h, layout, sink);
    return ok ? image : QImage();
}

} // namespace

namespace {

std::unique_ptr<TIFF, TiffClose> openTiff(QIODevice* device) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                        TIFFOpenOptionsFree);
    if (!options)
        return {};
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(kLargestAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    // "m": the device is read, never mapped, so a file cut short meanwhile
    // gives an error, not a bus error.
    return std::unique_ptr<TIFF, TiffClose>(
        TIFFClientOpenExt("picture", "rm", device, readProc, writeProc, seekProc, closeProc,
                          sizeProc, mapProc, unmapProc, options.get()));
}

} // namespace

DecodeFootprint tiffFootprint(QIODevice* device) {
    const auto tiff = openTiff(device);
    uint32_t width = 0, height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
        qint64(width) * height > kDecoderMaxPixels)
        return {};
    const Layout layout = layoutOf(tiff.get());
    if (layout.format == QImage::Format_Invalid)
        return {};
    DecodeFootprint footprint{QSize(int(width), int(height)), layout.format, 0};
    // libtiff holds a strip or tile as read from the file, and the RGBA
    // interface one decoded beside it; a 16-bit row waits in a row of its own.
    const quint64 file = quint64(std::max<qint64>(device->size(), 0));
    const quint64 unit = TIFFIsTiled(tiff.get()) ? quint64(TIFFTileSize64(tiff.get()))
                                                 : quint64(TIFFStripSize64(tiff.get()));
    quint64 work = std::min(unit, file);
    if (layout.path == Path::Rgba || TIFFIsTiled(tiff.get()))
        work += unit;
    if (layout.deep)
        work += TIFFScanlineSize64(tiff.get());
    footprint.workBytes = qint64(std::min<quint64>(work, quint64(kLargestAllocation)));
    return footprint;
}

QImage decodeTiff(QIODevice* device, bool* handled, PictureSink* sink) {
    *handled = false;
    const auto tiff = openTiff(device);
    if (!tiff)
        return {};
    try {
        return decodeOpen(tiff.get(), handled, sink);
    } catch (...) {
        // A list or image that cannot be allocated: no picture.
        return {};
    }
}
