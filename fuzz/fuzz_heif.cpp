/*
 * Puts the same arbitrary bytes through both HEIF header readers, from memory and from a device,
 * and then through the full decoder.
 */
#include "fuzzsupport.h"
#include "platform/heifdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)heifHeaderSize(data, qint64(size));
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    (void)heifHeaderSize(&buffer);
    // Decoded whatever the header calls returned.
    const QImage image = decodeHeif(data, qint64(size));
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
