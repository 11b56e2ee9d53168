/*
 * Feeds arbitrary bytes to the general picture decoder and touches the result.
 */
#include "fuzzsupport.h"
#include "platform/decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QImage image =
        decodePictureData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // The last pixel reaches the end of the image's buffer.
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
