// Reads arbitrary bytes as a cube file: refused with a one-line reason, or a whole volume of as
// many values as its grid has points, with one position per atom, that writes and reads back the
// same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "qc/Volume.h"

namespace {

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fault: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    KV::QC::CubeOutcome read = KV::QC::readCube(in);
    if (!read.ok()) {
        expect(read.error.find('\n') == std::string::npos, "reason of more than one line");
        expect(read.cube.volume.values.empty(), "values kept from a refused file");
        return 0;
    }
    const KV::QC::Cube& cube = read.cube;
    expect(cube.volume.values.size() == cube.volume.size(), "values do not fill the grid");
    expect(cube.positions.size() == cube.atomicNumbers.size(), "atoms half-read");
    for (double v : cube.volume.values)
        expect(std::isfinite(v), "a value that is not finite");
    if (cube.volume.size() > 100000)
        return 0;
    std::ostringstream out;
    KV::QC::writeCube(out, cube);
    std::istringstream back(out.str());
    KV::QC::CubeOutcome again = KV::QC::readCube(back);
    expect(again.ok(), "a written cube does not read");
    expect(again.cube.volume.counts == cube.volume.counts, "grid changed on the way");
    expect(again.cube.atomicNumbers == cube.atomicNumbers, "atoms changed on the way");
    return 0;
}
