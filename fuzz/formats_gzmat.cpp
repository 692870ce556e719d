// Reads arbitrary bytes as a Gaussian input, in Cartesian or internal coordinates.
#include "formats_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runFormat("gzmat", data, size);
    return 0;
}
