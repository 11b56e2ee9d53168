/*
 * Runs decodeTiff over the input through decodeWith, whose sink traps on impossible row counts.
 */
#include "fuzzsupport.h"
#include "platform/tiffdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeWith(decodeTiff, data, size);
    return 0;
}
