#include "platform/photodecode.h"

#include "platform/heifdecode.h"
#include "platform/jxldecode.h"
#include "platform/rawdecode.h"

#include <QIODevice>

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

QSize photoHeaderSize(QIODevice* device) {
    // HEIF keeps its picture properties and JPEG XL its basic information
    // near the start; a RAW file's directories may sit anywhere, so LibRaw
    // needs the whole file, which is more than a size is worth.
    const QByteArray head = device->peek(256 * 1024);
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    if (looksLikeHeif(h, head.size()))
        return heifHeaderSize(h, head.size());
    if (looksLikeJxl(h, head.size()))
        return jxlHeaderSize(h, head.size());
    return {};
}
