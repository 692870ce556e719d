// Reads arbitrary bytes as a mol2 file of another program.
#include "formats_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runFormat("mol2", data, size);
    return 0;
}
