/*
 * Runs decodeWebp over the input through decodeWith, whose sink touches rows reported as final.
 */
#include "fuzzsupport.h"
#include "platform/webpdecode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeWith(decodeWebp, data, size);
    return 0;
}
