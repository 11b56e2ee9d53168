/*
 * Finds and makes thumbnails in the cache that desktop programs share, one PNG per picture, named
 * by the MD5 of its URI. cachedThumbnail() just looks one up; makeThumbnail() tries the cached
 * file, then the record of an earlier failure, and only then decodes, encodes and stores. Both
 * trust a record solely when the URI and Stamp in it match the file as it is now. What
 * recordText() writes is what freshRecord() checks, so the two must change together.
 */
#include "platform/thumbnails.h"

#include "common/byteorder.h"

#include "platform/decoder.h"
#include "platform/jpegdecode.h"
#include "platform/regularfile.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spng.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The sizes the cache has folders for; null for others, which thumbnailFile() turns into an empty
// name.
const char* folderFor(int sizePx) {
    switch (sizePx) {
    case 128: return "normal";
    case 256: return "large";
    case 512: return "x-large";
    case 1024: return "xx-large";
    default: return nullptr;
    }
}

// Tidies the text of the path but follows no links: /a/./b/../c becomes /a/c, while a link keeps
// its own name and so gets a thumbnail of its own.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The hash is over the URI's exact bytes, so one character escaped differently would miss
// thumbnails made by other programs.
QString md5Name(const QString& absolutePath) {
    return QString::fromLatin1(
               QCryptographicHash::hash(thumbnailUri(absolutePath), QCryptographicHash::Md5)
                   .toHex()) +
           QStringLiteral(".png");
}

// What the cache compares a thumbnail against: the file's modification time
// in whole seconds and its size, as stat tells them.
struct Stamp {
    bool ok = false;
    bool regular = false;
    qint64 mtime = 0;
    qint64 size = 0;
};

Stamp stampOf(const QString& path) {
    Stamp s;
    struct stat st{};
    // stat follows links, so a link to a regular file counts as regular.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.ok = true;
    s.regular = S_ISREG(st.st_mode);
    s.mtime = qint64(st.st_mtime);
    s.size = qint64(st.st_size);
    return s;
}

// A cached PNG (thumbnail or failure record) made from this very file as it
// is now: same URI, same modification time and, when it tells one, same
// size. (Qt's reader gives keys holding "::" whole only on the image read.)
bool freshRecord(const QString& file, const QByteArray& uri, const Stamp& stamp, QImage* image,
                 QString* reason = nullptr) {
    // The format is named, so a picture of another kind under this name is not taken for a record.
    QImageReader reader(file, "png");
    QImage read;
    if (!reader.read(&read))
        return false;
    // Guards against a file that has this name but was made for another picture; a missing text is
    // empty and fails too.
    if (read.text(QStringLiteral("Thumb::URI")).toUtf8() != uri)
        return false;
    bool ok = false;
    // A missing or garbled time converts to 0, which would match a file dated 0; ok rules that
    // out. It is set by the call on the left, so the order matters.
    if (read.text(QStringLiteral("Thumb::MTime")).trimmed().toLongLong(&ok) != stamp.mtime || !ok)
        return false;
    const QString size = read.text(QStringLiteral("Thumb::Size"));
    // Not all programs write the size, so its absence is accepted.
    if (!size.isEmpty() && size.trimmed().toLongLong() != stamp.size)
        return false;
    if (reason)
        *reason = read.text(QStringLiteral("X-Korvane::Why"));
    if (image)
        *image = std::move(read);
    return true;
}

bool insideCache(const QString& absolutePath) {
    // The slash at the end keeps a sibling such as thumbnails-old from counting as the cache.
    const QString cache = thumbnailCacheFolder() + QLatin1Char('/');
    if (absolutePath.startsWith(cache))
        return true;
    // Reached through a link, it is still the cache.
    const QString real = QFileInfo(absolutePath).canonicalFilePath();
    const QString realCache = QFileInfo(thumbnailCacheFolder()).canonicalFilePath();
    // Both are empty when the path does not exist. Without the test, an empty realCache would
    // leave just "/" as the prefix, and every absolute path would match.
    return !real.isEmpty() && !realCache.isEmpty() && real.startsWith(realCache + QLatin1Char('/'));
}

// Folders the cache makes are the user's alone; ones already there are left
// as whoever made them made them.
bool makeFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    // Goes up to the first folder that exists, then makes the missing ones on the way back. The
    // root is its own parent, which ends the recursion.
    const QString parent = QFileInfo(path).path();
    if (parent != path && !makeFolder(parent))
        return false;
    // EEXIST is success: another program may have made the folder since the check. On failure
    // errno stays set for the caller's message.
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST;
}


// The JPEG thumbnail of the EXIF block (IFD1), or none.
QByteArray exifThumbnail(const uchar* data, qint64 size) {
    // Starts behind the two-byte start marker and walks the segments up to the EXIF one. All reads
    // are checked against the size given, since data may be only the beginning of the file.
    qint64 pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return {};
        const uchar marker = data[pos + 1];
        // A marker may be preceded by extra 0xFF bytes; they are passed one at a time.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // Picture data or the end of the file follows, so no EXIF segment can come any more.
        if (marker == 0xDA || marker == 0xD9)
            return {};
        // The length includes its own two bytes but not the marker, hence the least value of 2 and
        // the step of 2 + length below.
        const qint64 length = read16(data + pos + 2, true);
        if (length < 2 || pos + 2 + length > size)
            return {};
        const uchar* body = data + pos + 4;
        const qint64 bodySize = length - 2;
        // 14 is 6 bytes of signature and 8 of TIFF header, which the reads up to ifd0 need. Other
        // segments with this marker, such as XMP, are passed over.
        if (marker == 0xE1 && bodySize >= 14 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            const uchar* tiff = body + 6;
            const qint64 tiffSize = bodySize - 6;
            bool big;
            if (tiff[0] == 'M' && tiff[1] == 'M')
                big = true;
            else if (tiff[0] == 'I' && tiff[1] == 'I')
                big = false;
            else
                return {};
            if (read16(tiff + 2, big) != 42)
                return {};
            const qint64 ifd0 = read32(tiff + 4, big);
            if (ifd0 < 8 || ifd0 + 2 > tiffSize)
                return {};
            // The offset of the second directory follows the 12-byte entries of the first: with
            // ifd0 at 8 and 10 entries it stands at 8 + 2 + 120 = 130. It is 0 when there is no
            // second directory, which the check for less than 8 catches.
            const qint64 next = ifd0 + 2 + qint64(read16(tiff + ifd0, big)) * 12;
            if (next + 4 > tiffSize)
                return {};
            const qint64 ifd1 = read32(tiff + next, big);
            if (ifd1 < 8 || ifd1 + 2 > tiffSize)
                return {};
            const int entries = read16(tiff + ifd1, big);
            qint64 offset = -1, bytes = -1;
            // 6 means JPEG, and is assumed when the tag is absent.
            int compression = 6;
            for (int i = 0; i < entries; ++i) {
                const qint64 entry = ifd1 + 2 + qint64(i) * 12;
                if (entry + 12 > tiffSize)
                    return {};
                const int tag = read16(tiff + entry, big);
                const int type = read16(tiff + entry + 2, big);
                // A 16-bit value fills just the first two bytes of the four-byte field, so reading
                // 32 bits would go wrong in big-endian files. Other types give -1, which the
                // checks after the loop refuse for the tags used here.
                const qint64 value = type == 3 ? read16(tiff + entry + 8, big)
                                               : type == 4 ? read32(tiff + entry + 8, big) : -1;
                if (tag == 0x0103)
                    compression = int(value);
                else if (tag == 0x0201)
                    offset = value;
                else if (tag == 0x0202)
                    bytes = value;
            }
            if (compression != 6 || offset < 8 || bytes <= 0 || offset + bytes > tiffSize)
                return {};
            const auto* thumb = tiff + offset;
            // The offsets come from the file, so the bytes they point at must at least start like
            // a JPEG.
            if (!looksLikeJpeg(thumb, bytes))
                return {};
            return QByteArray(reinterpret_cast<const char*>(thumb), qsizetype(bytes));
        }
        pos += 2 + length;
    }
    return {};
}

// Turns a picture stored as the camera held it upright (EXIF orientation).
QImage upright(QImage image, int orientation) {
    // Orientations 5 to 8 swap width and height. Flipping top to bottom and then turning 90
    // degrees clockwise, as for 5, swaps rows and columns and leaves the top left corner in place.
    // Values outside 2 to 8 leave the picture as it is.
    switch (orientation) {
    case 2: return std::move(image).mirrored(true, false);
    case 3: return std::move(image).mirrored(true, true);
    case 4: return std::move(image).mirrored(false, true);
    case 5: return std::move(image).mirrored(false, true).transformed(QTransform().rotate(90));
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return std::move(image).mirrored(true, false).transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
    }
}

// The EXIF thumbnail of a JPEG when it shows the whole picture (no bars
// added to fit a 4:3 box) and reaches sizePx on its longer side.
QImage fromExifThumbnail(const QByteArray& head, int sizePx) {
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    const QByteArray thumb = exifThumbnail(data, head.size());
    if (thumb.isEmpty())
        return {};
    const auto* t = reinterpret_cast<const uchar*>(thumb.constData());
    const QSize stored = jpegHeaderSize(t, thumb.size());
    const QSize picture = jpegHeaderSize(data, head.size());
    // A thumbnail that states an orientation of its own is too odd to trust.
    if (!stored.isValid() || !picture.isValid() || jpegExifOrientation(t, thumb.size()) != 1 ||
        std::max(stored.width(), stored.height()) < sizePx)
        return {};
    const int orientation = jpegExifOrientation(data, head.size());
    // The picture's size is the turned one, while the thumbnail is still as stored, so the sides
    // are swapped back before comparing.
    const QSize pictureStored = orientation >= 5 ? picture.transposed() : picture;
    // Compares the two shapes. A 160 x 120 thumbnail of a 4000 x 3000 picture gives 1.0; of a 6000
    // x 4000 one it gives 0.89, so it must have bars or be cropped.
    const double ratio = double(stored.width()) * pictureStored.height() /
                         (double(stored.height()) * pictureStored.width());
    if (ratio < 0.98 || ratio > 1.02)
        return {};
    bool handled = false;
    QImage image = decodeJpeg(t, thumb.size(), &handled);
    // The thumbnail states no turn of its own, so the picture's orientation is applied here.
    return image.isNull() ? image : upright(std::move(image), orientation);
}

// Writes the picture as a PNG with the given text in tEXt chunks, which
// every reader of the cache reads (some read no other kind).
QByteArray encodePng(const QImage& picture, const QList<std::pair<QByteArray, QByteArray>>& text) {
    const bool alpha = picture.hasAlphaChannel();
    const QImage image = picture.convertToFormat(alpha ? QImage::Format_RGBA8888
                                                       : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    const size_t rowBytes = size_t(image.width()) * channels;
    std::vector<uchar> pixels(rowBytes * size_t(image.height()));
    // QImage pads rows to four bytes and the encoder wants them tight: three RGB pixels are 9
    // bytes here but 12 in the image. Hence the copy row by row.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels.data() + rowBytes * size_t(y), image.constScanLine(y), rowBytes);

    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                        spng_ctx_free);
    if (!ctx)
        return {};
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(image.width());
    ihdr.height = uint32_t(image.height());
    ihdr.bit_depth = 8;
    ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0)
        return {};
    std::vector<spng_text> chunks(size_t(text.size()));
    // The chunks hold bare pointers into these arrays, so the arrays must stay alive and unchanged
    // until the image is encoded.
    std::vector<QByteArray> values;
    values.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        spng_text& chunk = chunks[size_t(i)];
        // The chunk starts zeroed and its last byte is not written, so the keyword stays
        // terminated even when cut.
        std::strncpy(chunk.keyword, text[i].first.constData(), sizeof chunk.keyword - 1);
        chunk.type = SPNG_TEXT;
        values.push_back(text[i].second);
        chunk.length = size_t(values.back().size());
        chunk.text = values.back().data();
    }
    if (!chunks.empty() && spng_set_text(ctx.get(), chunks.data(), uint32_t(chunks.size())) != 0)
        return {};
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return {};
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!png || error)
        return {};
    QByteArray out(static_cast<const char*>(png), qsizetype(length));
    // The buffer belongs to the caller once fetched and comes from malloc; freeing the context
    // does not release it.
    std::free(png);
    return out;
}

// Into its place through a private temporary file in the same folder, so no
// reader ever sees half a thumbnail; readable by the user only.
bool storeAtomically(const QString& target, const QByteArray& bytes, QString* why) {
    const QString folder = QFileInfo(target).path();
    if (!makeFolder(folder)) {
        *why = QStringLiteral("cannot make the thumbnail folder %1: %2")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // In the target's folder because rename cannot cross file systems.
    QTemporaryFile temp(folder + QStringLiteral("/.korvane-XXXXXX.png"));
    if (!temp.open()) {
        *why = QStringLiteral("cannot write in %1: %2").arg(folder, temp.errorString());
        return false;
    }
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushed before the rename, or the file could appear in its place with bytes still in the
    // buffer.
    if (temp.write(bytes) != bytes.size() || !temp.flush()) {
        *why = QStringLiteral("cannot write in %1: %2").arg(folder, temp.errorString());
        return false;
    }
    // std::rename replaces an outdated thumbnail in one step; QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        *why = QStringLiteral("cannot put the thumbnail in place: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The temporary name is gone by now. On the failure paths above, the destructor removes the
    // file.
    temp.setAutoRemove(false);
    return true;
}

QList<std::pair<QByteArray, QByteArray>> recordText(const QByteArray& uri, const Stamp& stamp) {
    return {{"Thumb::URI", uri},
            {"Thumb::MTime", QByteArray::number(stamp.mtime)},
            {"Thumb::Size", QByteArray::number(stamp.size)},
            {"Software", QByteArrayLiteral("Korvane " KORVANE_VERSION)}};
}

// The picture reduced to fit sizePx, from the largest source that covers
// that and costs least: a JPEG's EXIF thumbnail, a RAW file's embedded
// preview (the decoder picks it), a JPEG reduced while decoded.
QImage pictureFor(const QString& path, int sizePx, QSize* original) {
    QFile file;
    if (openRegularFile(file, path) != OpenedFile::Regular)
        return {};
    // The beginning is enough to look for the JPEG's size and EXIF block; when the size is not
    // found in it, pictureHeaderSize() is asked instead.
    const QByteArray head = file.read(256 * 1024);
    file.close();
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    QImage image;
    if (looksLikeJpeg(h, head.size())) {
        *original = jpegHeaderSize(h, head.size());
        image = fromExifThumbnail(head, sizePx);
    }
    if (!original->isValid())
        *original = pictureHeaderSize(path);
    if (image.isNull()) {
        QSize need;
        if (original->isValid())
            need = original->scaled(sizePx, sizePx, Qt::KeepAspectRatio)
                       .boundedTo(*original)
                       .expandedTo(QSize(1, 1));
        image = NViewLibLoad(path, 0, nullptr, need);
        if (!original->isValid() && !image.isNull())
            *original = image.size();
    }
    if (image.isNull())
        return image;
    // The source may be larger than needed and is reduced here. Smaller pictures keep their size.
    if (image.width() > sizePx || image.height() > sizePx)
        image = image.scaled(sizePx, sizePx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The cache holds sRGB, as every reader of it assumes.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb)
        image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

} // namespace

QString thumbnailCacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative path in the variable is ignored, as the XDG base directory rules demand.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/thumbnails"));
}

QByteArray thumbnailUri(const QString& absolutePath) {
    // The same characters stay as they are as in GLib's file URIs, which
    // the other programs sharing the cache name their thumbnails by.
    static constexpr char kKept[] = "!$&'()*+,-./:=@_~";
    const QByteArray path = QFile::encodeName(cleanAbsolute(absolutePath));
    QByteArray uri("file://");
    uri.reserve(uri.size() + path.size() * 3);
    for (const char c : path) {
        // Unsigned, because a negative char would give a negative index into kHex. Zero is
        // excluded below because strchr also finds the terminator.
        const auto u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            (u != 0 && std::strchr(kKept, c))) {
            uri += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri;
}

QString thumbnailFile(const QString& absolutePath, int sizePx) {
    const char* folder = folderFor(sizePx);
    if (!folder)
        return {};
    return thumbnailCacheFolder() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') +
           md5Name(absolutePath);
}

QString thumbnailFailFile(const QString& absolutePath) {
    // With the version in the folder name, another version of the program does not see these
    // records and tries the files again.
    return thumbnailCacheFolder() + QStringLiteral("/fail/korvane-" KORVANE_VERSION "/") +
           md5Name(absolutePath);
}

QImage cachedThumbnail(const QString& absolutePath, int sizePx) {
    const QString file = thumbnailFile(absolutePath, sizePx);
    if (file.isEmpty())
        return {};
    const Stamp stamp = stampOf(absolutePath);
    // Null when the file is gone or is not a regular one, even if an old thumbnail is still there.
    if (!stamp.ok || !stamp.regular)
        return {};
    QImage image;
    if (!freshRecord(file, thumbnailUri(absolutePath), stamp, &image))
        return {};
    return image;
}

QImage makeThumbnail(const QString& absolutePath, int sizePx, QString* why) {
    QString ignored;
    if (!why)
        why = &ignored;
    // A null image means failure, with the reason in why. A picture may also come back with why
    // set, when it was made but could not be stored.
    why->clear();
    const QString target = thumbnailFile(absolutePath, sizePx);
    if (target.isEmpty()) {
        *why = QStringLiteral("no thumbnail size of %1 pixels").arg(sizePx);
        return {};
    }
    const QString path = cleanAbsolute(absolutePath);
    // Otherwise browsing the cache would make thumbnails of thumbnails, and those would be new
    // files in it.
    if (insideCache(path)) {
        *why = QStringLiteral("%1 is in the thumbnail cache itself").arg(path);
        return {};
    }
    // Taken before the picture is read: a file changed meanwhile then looks
    // stale next time, never fresh.
    const Stamp stamp = stampOf(path);
    if (!stamp.ok || !stamp.regular) {
        *why = stamp.ok ? QStringLiteral("%1 is not a regular file").arg(path)
                        : QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    const QByteArray uri = thumbnailUri(path);
    QImage image;
    // Asked before the failure record, so a good thumbnail made by another program wins over a
    // failure noted here.
    if (freshRecord(target, uri, stamp, &image))
        return image;
    const QString failFile = thumbnailFailFile(path);
    QString failedBefore;
    if (freshRecord(failFile, uri, stamp, nullptr, &failedBefore)) {
        *why = QStringLiteral("%1: %2 (tried before, unchanged since)")
                   .arg(path, failedBefore.isEmpty() ? QStringLiteral("no thumbnail can be made")
                                                     : failedBefore);
        return {};
    }
    // Opened just to tell an unreadable file from an undecodable one. Granting permission does not
    // change the modification time, so a failure recorded here would still look fresh afterwards.
    QFile probe;
    QString openWhy;
    if (openRegularFile(probe, path, &openWhy) != OpenedFile::Regular) {
        // Not the file's fault (permissions, a file gone): not recorded.
        *why = openWhy.isEmpty() ? QStringLiteral("cannot read %1").arg(path) : openWhy;
        return {};
    }
    probe.close();
    QSize original;
    image = pictureFor(path, sizePx, &original);
    if (image.isNull()) {
        // The reason is kept without the path: tEXt holds Latin-1 only.
        const QByteArray reason("no picture Korvane can read");
        *why = QStringLiteral("%1: %2").arg(path, QLatin1String(reason));
        // A PNG needs a picture to carry the text, so one transparent pixel does.
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        auto text = recordText(uri, stamp);
        text.append({"X-Korvane::Why", reason});
        QString storeWhy;
        // The result is not looked at: without the record, the file is merely tried again next
        // time, and why already holds the real reason.
        storeAtomically(failFile, encodePng(mark, text), &storeWhy);
        return {};
    }
    auto text = recordText(uri, stamp);
    if (original.isValid()) {
        text.append({"Thumb::Image::Width", QByteArray::number(original.width())});
        text.append({"Thumb::Image::Height", QByteArray::number(original.height())});
    }
    const QByteArray png = encodePng(image, text);
    if (png.isEmpty())
        *why = QStringLiteral("cannot encode the thumbnail of %1").arg(path);
    else
        storeAtomically(target, png, why);
    return image;
}
