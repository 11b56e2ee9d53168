#include "platform/photodecode.h"

#include "platform/heifdecode.h"
#include "platform/jxldecode.h"
#include "platform/rawdecode.h"

#include "platform/picturesink.h"

#include <QFile>

bool looksLikePhoto(const uchar* head, qint64 size) {
    return looksLikeHeif(head, size) || looksLikeJxl(head, size) || mayBeRaw(head, size);
}

QImage decodePhoto(const uchar* data, qint64 size, bool* handled, PictureSink* sink) {
    *handled = true;
    if (looksLikeHeif(data, size))
        return decodeHeif(data, size, sink);
    if (looksLikeJxl(data, size))
        return decodeJxl(data, size, sink);
    return decodeRaw(data, size, handled, sink);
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
    if (!name.isEmpty() && !looksLikeHeif(h, head.size()) && !looksLikeJxl(h, head.size()))
        return decodeRawFile(name, handled, sink, need);
    // Over what the largest picture we show could take, it is no picture.
    if (device->size() > kDecoderMaxPixels * 4)
        return {};
    const QByteArray all = device->readAll();
    const auto* data = reinterpret_cast<const uchar*>(all.constData());
    if (!looksLikeHeif(h, head.size()) && !looksLikeJxl(h, head.size()))
        return decodeRaw(data, all.size(), handled, sink, need);
    return decodePhoto(data, all.size(), handled, sink);
}

QSize photoHeaderSize(QIODevice* device) {
    // HEIF keeps its picture properties and JPEG XL its basic information
    // near the start; LibRaw reads a RAW file's directories wherever they are.
    const QByteArray head = device->peek(256 * 1024);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    if (looksLikeHeif(h, head.size()))
        return heifHeaderSize(device);
    if (looksLikeJxl(h, head.size()))
        return jxlHeaderSize(h, head.size());
    if (const QString name = nameOf(device); !name.isEmpty())
        return rawFileHeaderSize(name);
    return {};
}
