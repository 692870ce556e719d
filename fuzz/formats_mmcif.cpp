// Reads arbitrary bytes as a macromolecular CIF file of another program.
#include "formats_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runFormat("mmcif", data, size);
    return 0;
}
