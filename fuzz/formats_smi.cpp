// Reads arbitrary bytes as a SMILES file of another program.
#include "formats_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runFormat("smi", data, size);
    return 0;
}
