// Reads arbitrary bytes as a pdb file of another program.
#include "formats_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runFormat("pdb", data, size);
    return 0;
}
