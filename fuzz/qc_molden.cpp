// Reads arbitrary bytes as a Molden file.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readMolden, data, size);
    return 0;
}
