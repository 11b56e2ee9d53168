#include "platform/decoder.h"

#include "platform/jpegdecode.h"
#include "platform/photodecode.h"
#include "platform/pngdecode.h"
#include "platform/regularfile.h"
#include "platform/readers.h"
#include "platform/photomodule.h"
#include "platform/photosniff.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>
#include <mutex>

namespace {

// Qt refuses pictures over 128 MB by default; a viewer must show big photos.
// Our own pixel cap guards against hostile headers instead.
constexpr qint64 kMaxEncodedBytes = kDecoderMaxPixels * 4;
constexpr int kAllocationLimitMb = int(kDecoderMaxPixels * 4 / (1024 * 1024)) + 16;

void prepareReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(kAllocationLimitMb);
        registerOwnReaders();
    });
}

QImage readWithQt(QIODevice* device) {
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // Formats that can tell their size are checked before decoding; the rest
    // stay under the allocation limit above.
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kDecoderMaxPixels)
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

quint32 le16(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8;
}
quint32 le32(const uchar* p) {
    return le16(p) | le16(p + 2) << 16;
}

// Qt's BMP and GIF readers return the decoded part of a cut-off file as if it
// were whole; a file missing its pixels is no picture. Both answer true when
// the bytes cannot be shown to be short. A BMP is judged by its header (the
// first bytes, `have` of them) against the file's size.
bool bmpComplete(const uchar* data, qint64 have, qint64 size) {
    if (have < 26 || data[0] != 'B' || data[1] != 'M')
        return true;
    const qint64 offset = le32(data + 10);
    const quint32 header = le32(data + 14);
    qint64 width, height, bits, compression = 0;
    if (header == 12) {
        width = le16(data + 18);
        height = le16(data + 20);
        bits = le16(data + 24);
    } else {
        if (have < 34)
            return false;
        width = qint32(le32(data + 18));
        height = qint32(le32(data + 22));
        bits = le16(data + 28);
        compression = le32(data + 30);
    }
    if (compression != 0 && compression != 3) // run-length and embedded data vary in size
        return true;
    if (width <= 0 || height == 0 || bits <= 0 || bits > 32)
        return true;
    // Over the cap it is no picture anyway; under it the sums below stay far
    // inside 64 bits.
    if (width * std::abs(height) > kDecoderMaxPixels)
        return false;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return size >= offset + stride * std::abs(height);
}

bool gifComplete(const uchar* data, qint64 size) {
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0)
        return true;
    qint64 pos = 13;
    if (data[10] & 0x80)
        pos += 3 * (qint64(2) << (data[10] & 7));
    while (pos < size) {
        if (data[pos] == '!') {
            pos = skipSubBlocks(data, size, pos + 2);
        } else if (data[pos] == ',') {
            if (pos + 10 > size)
                return false;
            const uchar flags = data[pos + 9];
            pos += 10;
            if (flags & 0x80)
                pos += 3 * (qint64(2) << (flags & 7));
            // The first frame is all we show: its data must end properly.
            return pos < size && skipSubBlocks(data, size, pos + 1) > 0;
        } else {
            return true; // odd structure: the reader judges it
        }
        if (pos < 0)
            return false;
    }
    return false;
}

// Files are read, never mapped: a picture cut short by another program while
// we decode it must give no picture, not a bus error.
QImage decodeOpened(QIODevice* device, PictureSink* sink, QSize need = {}) {
    prepareReaders();
    const QByteArray head = device->peek(64);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    // JPEG and GIF are judged on all their bytes, as long as that is no more
    // than the largest picture we show could take.
    if (looksLikeJpeg(h, head.size()) || looksLikeGif(h, head.size())) {
        if (device->size() > kMaxEncodedBytes)
            return {};
        QByteArray all = device->readAll();
        const auto* data = reinterpret_cast<const uchar*>(all.constData());
        bool handled = false;
        QImage image = decodeJpegFor(data, all.size(), &handled, sink, need);
        if (handled)
            return image;
        if (!gifComplete(data, all.size()))
            return {};
        // A still GIF by rows; animations and the layouts it leaves go to
        // Qt's reader, which shows their first frame.
        if (looksLikeGif(data, all.size()))
            if (const PhotoDecoders* with = photoDecoders()) {
                image = with->decodeGif(data, all.size(), &handled, sink);
                if (handled)
                    return image;
            }
        QBuffer buffer(&all);
        buffer.open(QIODevice::ReadOnly);
        return readWithQt(&buffer);
    }
    if (looksLikePhoto(h, head.size())) {
        bool handled = false;
        QImage image = decodePhoto(device, &handled, sink, need);
        if (handled || !device->seek(0))
            return image;
    }
    if (looksLikePng(h, head.size())) {
        bool handled = false;
        QImage image = decodePng(device, &handled, sink);
        if (handled || !device->seek(0))
            return image;
        return readWithQt(device);
    }
    // Layouts these leave (tiled TIFF, animated WebP, ...) go on to Qt's
    // readers below.
    const bool tiff = looksLikeTiff(h, head.size());
    if (tiff || looksLikeWebp(h, head.size())) {
        if (const PhotoDecoders* with = photoDecoders()) {
            bool handled = false;
            QImage image = tiff ? with->decodeTiff(device, &handled, sink)
                                : with->decodeWebp(device, &handled, sink);
            if (handled || !device->seek(0))
                return image;
        }
    }
    if (!bmpComplete(h, head.size(), device->size()))
        return {};
    // Ours first: Qt's TGA and ICO readers claim TGA files they cannot read.
    if (const auto own = createOwnReader(device)) {
        QImage picture;
        return own->read(&picture) ? picture : QImage();
    }
    return readWithQt(device);
}

} // namespace

QImage NViewLibLoad(const QString& path, int /*flags*/, PictureSink* sink, QSize need) {
    // Only regular files: a folder is no picture and a pipe could block.
    QFile file;
    if (openRegularFile(file, path) != OpenedFile::Regular || file.size() <= 0)
        return {};
    return decodeOpened(&file, sink, need);
}

QString pictureFileTrouble(const QString& path) {
    QFile file;
    QString why;
    switch (openRegularFile(file, path, &why)) {
    case OpenedFile::CannotOpen:
        // A link whose target is missing names a file that is there.
        if (const QFileInfo info(path); !info.exists() && !info.isSymLink())
            return QStringLiteral("file not found");
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        return QStringLiteral("cannot be read: ") + why;
    case OpenedFile::NotRegular:
        return QStringLiteral("not a file");
    case OpenedFile::Regular:
        break;
    }
    return file.size() <= 0 ? QStringLiteral("empty file") : QString();
}

QSize pictureHeaderSize(const QString& path) {
    QFile file;
    if (openRegularFile(file, path) != OpenedFile::Regular)
        return {};
    // Camera files put EXIF and thumbnails before the frame header; read on
    // until it turns up.
    QByteArray head = file.read(64 * 1024);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    if (looksLikeJpeg(h, head.size())) {
        for (;;) {
            const QSize size = jpegHeaderSize(h, head.size());
            if (size.isValid() || file.atEnd() || head.size() >= 16 * 1024 * 1024)
                return size;
            head += file.read(head.size());
            h = reinterpret_cast<const uchar*>(head.constData());
        }
    }
    file.seek(0);
    if (const QSize photo = photoHeaderSize(&file); photo.isValid())
        return photo;
    prepareReaders();
    if (const auto own = createOwnReader(&file))
        return own->option(QImageIOHandler::Size).toSize();
    file.seek(0);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

namespace {

// A progressive JPEG keeps every coefficient until its last scan: two bytes
// a sample, up to three samples a pixel.
bool progressiveJpeg(const uchar* data, qint64 size) {
    for (qint64 pos = 2; pos + 4 <= size && data[pos] == 0xFF;) {
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
            return true;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return false;
        pos += 2 + (qint64(data[pos + 2]) << 8 | data[pos + 3]);
    }
    return false;
}

} // namespace

DecodeFootprint pictureDecodeFootprint(const QString& path) {
    QFile file;
    if (openRegularFile(file, path) != OpenedFile::Regular || file.size() <= 0)
        return {};
    const qint64 fileBytes = file.size();
    const QByteArray head = file.peek(64 * 1024);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    DecodeFootprint footprint;
    // The decoders that tell their own, in the order decodeOpened tries them
    // (a RAW file looks like a TIFF).
    const bool photo = looksLikePhoto(h, head.size());
    const QSize photoSize = photo ? photoHeaderSize(&file) : QSize();
    if (!photoSize.isValid()) {
        file.seek(0);
        if (looksLikePng(h, head.size()))
            footprint = pngFootprint(&file);
        else if (looksLikeTiff(h, head.size()))
            if (const PhotoDecoders* with = photoDecoders())
                footprint = with->tiffFootprint(&file);
        if (footprint.size.isValid())
            return footprint;
    }
    footprint.size = photoSize.isValid() ? photoSize : pictureHeaderSize(path);
    if (!footprint.size.isValid())
        return {};
    const qint64 pixels = qint64(footprint.size.width()) * footprint.size.height();
    if (looksLikeJpeg(h, head.size())) {
        // Read whole before it is decoded.
        footprint.format = QImage::Format_RGB32;
        footprint.workBytes = fileBytes + (progressiveJpeg(h, head.size()) ? 6 * pixels : 0);
    } else if (looksLikeGif(h, head.size())) {
        // Read whole; transparency, which decides its form, is told later.
        footprint.workBytes = fileBytes;
    } else if (photoSize.isValid() || looksLikeWebp(h, head.size())) {
        // Read whole, and decoded by their libraries into buffers of their
        // own, up to 16 bits a sample, before they are copied into ours.
        footprint.workBytes = fileBytes + 8 * pixels;
    } else {
        file.seek(0);
        prepareReaders();
        if (const auto own = createOwnReader(&file)) {
            const int format = own->option(QImageIOHandler::ImageFormat).toInt();
            if (format > 0 && format < QImage::NImageFormats)
                footprint.format = QImage::Format(format);
        } else {
            file.seek(0);
            QImageReader reader(&file);
            reader.setDecideFormatFromContent(true);
            footprint.format = reader.imageFormat();
        }
    }
    return footprint;
}

QImage decodePictureData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (data.isEmpty() || !buffer.open(QIODevice::ReadOnly))
        return {};
    return decodeOpened(&buffer, nullptr);
}
