#include "platform/jpegdecode.h"

#include "platform/decoder.h"

#include <QTransform>

#include <cstring>
#include <limits>
#include <memory>
#include <turbojpeg.h>

namespace {

struct TjFree {
    void operator()(void* handle) const { tjDestroy(static_cast<tjhandle>(handle)); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

quint16 read16(const uchar* p, bool bigEndian) {
    return bigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
}

quint32 read32(const uchar* p, bool bigEndian) {
    return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                     : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

int orientationFromTiff(const uchar* tiff, qint64 size) {
    if (size < 8)
        return 1;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return 1;
    if (read16(tiff + 2, big) != 42)
        return 1;
    const qint64 ifd = read32(tiff + 4, big);
    if (ifd < 8 || ifd + 2 > size)
        return 1;
    const int entries = read16(tiff + ifd, big);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (read16(tiff + entry, big) != 0x0112)
            continue;
        const int type = read16(tiff + entry + 2, big);
        int value = 0;
        if (type == 3) // SHORT, stored in the first two value bytes
            value = read16(tiff + entry + 8, big);
        else if (type == 4)
            value = int(read32(tiff + entry + 8, big));
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// libjpeg reports a cut-off file only as a warning, in one of two wordings.
bool isTruncation(const char* message) {
    return message && (std::strstr(message, "Premature end of JPEG file") ||
                       std::strstr(message, "premature end of data segment"));
}

// Caps a claim before anything is allocated for it.
bool withinCap(int width, int height) {
    return width > 0 && height > 0 && qint64(width) * height <= kDecoderMaxPixels;
}

} // namespace

bool looksLikeJpeg(const uchar* data, qint64 size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

int jpegExifOrientation(const uchar* data, qint64 size) {
    qint64 pos = 2;
    // Markers before the first scan; EXIF sits among them.
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return 1;
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        const qint64 length = read16(data + pos + 2, true);
        if (length < 2 || pos + 2 + length > size)
            return 1;
        const uchar* body = data + pos + 4;
        const qint64 bodySize = length - 2;
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
            return orientationFromTiff(body + 6, bodySize - 6);
        pos += 2 + length;
    }
    return 1;
}

QImage applyExifOrientation(const QImage& image, int orientation) {
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

QImage decodeJpeg(const uchar* data, qint64 size, bool* handled) {
    *handled = false;
    if (!looksLikeJpeg(data, size) || quint64(size) > std::numeric_limits<unsigned long>::max())
        return {};
    TjHandle tj(tjInitDecompress());
    if (!tj)
        return {};
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.get(), data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colorspace) != 0)
        return {};
    // Qt's reader knows the Adobe inverted-CMYK convention; leave those to it.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return {};
    *handled = true;
    if (!withinCap(width, height))
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    if (tjDecompress2(tj.get(), data, static_cast<unsigned long>(size), image.bits(), width,
                      int(image.bytesPerLine()), height, pixelFormat, 0) != 0) {
        // Recoverable oddities (stray bytes between markers) still give a
        // whole picture; a cut-off file does not.
        if (tjGetErrorCode(tj.get()) == TJERR_FATAL || isTruncation(tjGetErrorStr2(tj.get())))
            return {};
    }
    return applyExifOrientation(image, jpegExifOrientation(data, size));
}
