// Reads arbitrary bytes as an ORCA output.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readOrcaOutput, data, size);
    return 0;
}
