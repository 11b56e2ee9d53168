/*
 * Asks the JPEG XL header reader for a size, then decodes in full and touches the last pixel of a
 * picture.
 */
#include "fuzzsupport.h"
#include "platform/jxldecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)jxlHeaderSize(data, qint64(size));
    const QImage image = decodeJxl(data, qint64(size));
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
