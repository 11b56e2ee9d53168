/*
 * Runs TgaHandler over the input through readWith, which asks for the size before reading.
 */
#include "fuzzsupport.h"
#include "platform/tgahandler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readWith<TgaHandler>(data, size);
    return 0;
}
