// Reads arbitrary bytes as a multi-frame XYZ file.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readXyzTrajectory, data, size);
    return 0;
}
