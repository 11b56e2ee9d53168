#include "platform/photodecode.h"

#include "common/workers.h"

#include "platform/jpegdecode.h"
#include "platform/photomodule.h"
#include "platform/photosniff.h"
#include "platform/picturebuffer.h"
#include "platform/picturesink.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

namespace {

// Beside the program's own executable; a program run from the build tree
// (the tests) also takes the module built there, and nothing else does.
QStringList moduleCandidates() {
    QStringList candidates;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty()) {
        candidates << QFileInfo(self).absolutePath() + QStringLiteral("/korvane-photos.so");
#ifdef KORVANE_BUILD_DIR
        if (self.startsWith(QStringLiteral(KORVANE_BUILD_DIR "/")))
            candidates << QStringLiteral(KORVANE_BUILD_PHOTO_MODULE);
#endif
    }
    return candidates;
}

const PhotoDecoders* loadPhotoDecoders() {
    static const PhotoHost host{&decodeJpeg,       &jpegHeaderSize, &jpegExifOrientation,
                                &newPictureBuffer, &startWorker,    &workerCount};
    QString why = QStringLiteral("no korvane-photos.so beside the program");
    for (const QString& path : moduleCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: the library object may go, the code stays.
        QLibrary module(path);
        const auto entry = reinterpret_cast<PhotoModuleEntry>(module.resolve(kPhotoModuleEntry));
        if (!entry) {
            why = module.errorString();
            continue;
        }
        if (const PhotoDecoders* decoders = entry(&host, kPhotoModuleVersion))
            return decoders;
        why = path + QStringLiteral(": another version of the program");
    }
    std::fprintf(stderr, "korvane: HEIF, JPEG XL and RAW pictures cannot be read: %s\n",
                 qPrintable(why));
    return nullptr;
}

} // namespace

const PhotoDecoders* photoDecoders() {
    static const PhotoDecoders* const decoders = loadPhotoDecoders();
    return decoders;
}

bool looksLikePhoto(const uchar* head, qint64 size) {
    return looksLikeHeif(head, size) || looksLikeJxl(head, size) || mayBeRaw(head, size);
}

QImage decodePhoto(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    *handled = true;
    const PhotoDecoders* with = photoDecoders();
    if (!with)
        return {};
    if (looksLikeHeif(data, size))
        return with->decodeHeif(data, size, sink);
    if (looksLikeJxl(data, size))
        return with->decodeJxl(data, size, sink);
    return with->decodeRaw(data, size, handled, sink, QSize());
}

namespace {

// A name LibRaw can open the device's file by. An open descriptor names the
// very file we opened, even when it was renamed or replaced meanwhile.
QString nameOf(QIODevice* device) {
    const auto* file = qobject_cast<QFile*>(device);
    if (!file)
        return {};
#ifdef Q_OS_LINUX
    if (file->handle() >= 0)
        return QStringLiteral("/proc/self/fd/%1").arg(file->handle());
#endif
    return file->fileName();
}

} // namespace

QImage decodePhoto(QIODevice* device, bool* handled, PictureSink* sink, QSize need) {
    *handled = false;
    const QByteArray head = device->peek(64);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const QString name = nameOf(device);
    if (!name.isEmpty() && !looksLikeHeif(h, head.size()) && !looksLikeJxl(h, head.size())) {
        const PhotoDecoders* with = photoDecoders();
        return with ? with->decodeRawFile(name, handled, sink, need) : QImage();
    }
    // Over what the largest picture we show could take, it is no picture.
    if (device->size() > kDecoderMaxPixels * 4)
        return {};
    const QByteArray all = device->readAll();
    const auto* data = reinterpret_cast<const uchar*>(all.constData());
    if (!looksLikeHeif(h, head.size()) && !looksLikeJxl(h, head.size())) {
        const PhotoDecoders* with = photoDecoders();
        return with ? with->decodeRaw(data, all.size(), handled, sink, need) : QImage();
    }
    return decodePhoto(data, all.size(), handled, sink);
}

QSize photoHeaderSize(QIODevice* device) {
    // HEIF keeps its picture properties and JPEG XL its basic information
    // near the start; LibRaw reads a RAW file's directories wherever they are.
    const QByteArray head = device->peek(256 * 1024);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const PhotoDecoders* with = photoDecoders();
    if (!with)
        return {};
    if (looksLikeHeif(h, head.size()))
        return with->heifHeaderSize(device);
    if (looksLikeJxl(h, head.size()))
        return with->jxlHeaderSize(h, head.size());
    if (const QString name = nameOf(device); !name.isEmpty())
        return with->rawFileHeaderSize(name);
    return {};
}
