// Reads arbitrary bytes as a Gaussian log.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readGaussianLog, data, size);
    return 0;
}
