// Shared body of the results readers' fuzz targets: arbitrary bytes are read as one kind of
// output; the reader must refuse them with a reason or give a whole, consistent result that
// writes as Chemical JSON and reads back the same.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "qc/ChemJson.h"
#include "qc/Readers.h"

namespace kvfuzz {

inline void qcExpect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fault: %s\n", what);
        std::abort();
    }
}

inline void checkResult(const KV::QC::ReadOutcome& read) {
    if (!read.ok()) {
        qcExpect(!read.error.empty(), "refused without reason");
        qcExpect(read.error.find('\n') == std::string::npos, "reason of more than one line");
        return;
    }
    const KV::QC::Result& r = *read.result;
    const std::size_t n = r.atomicNumbers.size();
    qcExpect(n > 0 && !r.frames.empty(), "read without a geometry");
    for (const KV::QC::Frame& f : r.frames)
        qcExpect(f.positions.size() == n, "frame with other atoms");
    for (const KV::QC::Vibration& v : r.vibrations)
        qcExpect(v.displacements.empty() || v.displacements.size() == n, "mode of other atoms");
    for (const auto& [scheme, q] : r.partialCharges)
        qcExpect(q.size() == n, "charges of other atoms");
    qcExpect(r.alpha.energies.size() == r.alpha.occupations.size(), "orbitals half-read");
    qcExpect(r.finished || !r.notes.empty(), "unfinished without a note");

    std::ostringstream out;
    qcExpect(KV::QC::writeChemicalJson(out, r).empty(), "result that cannot be written");
    std::istringstream in(out.str());
    auto back = KV::QC::readChemicalJson(in);
    qcExpect(back.ok(), "written Chemical JSON that does not read back");
    qcExpect(back.result->atomicNumbers == r.atomicNumbers, "atoms changed on the way back");
    qcExpect(back.result->frames.size() == r.frames.size(), "frames changed on the way back");
    qcExpect(back.result->vibrations.size() == r.vibrations.size(),
             "vibrations changed on the way back");
}

inline void runResults(KV::QC::ReadOutcome (*reader)(std::istream&), const uint8_t* data,
                       size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    checkResult(reader(in));
}

} // namespace kvfuzz
