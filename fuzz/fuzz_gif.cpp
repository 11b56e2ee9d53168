/*
 * Runs arbitrary bytes through the GIF decoder with a sink attached.
 */
#include "fuzzsupport.h"
#include "platform/gifdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TouchingSink sink;
    bool handled = false;
    const QImage image = decodeGif(data, qint64(size), &handled, &sink);
    // A null image is a normal outcome for broken input.
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
