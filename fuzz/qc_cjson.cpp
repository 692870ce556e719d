// Reads arbitrary bytes as a Chemical JSON document.
#include "qc_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::runResults(KV::QC::readChemicalJson, data, size);
    return 0;
}
