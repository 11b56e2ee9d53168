#include "fuzzsupport.h"
#include "platform/rawdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

// Every way through a RAW file: its preview when it is large enough, the
// sensor data (asked for by a need larger than any preview), and for a tiny
// need any preview or else the sensor at half size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)rawHeaderSize(data, qint64(size));
    for (const QSize need : {QSize(), QSize(1 << 16, 1 << 16), QSize(1, 1)}) {
        bool handled = false;
        const QImage image = decodeRaw(data, qint64(size), &handled, nullptr, need);
        if (!image.isNull())
            (void)image.pixel(image.width() - 1, image.height() - 1);
    }
    return 0;
}
