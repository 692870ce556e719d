// Reads arbitrary bytes as a formatted checkpoint file.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readFormattedCheckpoint, data, size);
    return 0;
}
