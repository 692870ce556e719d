// xtb's outputs as the calculation reads them back: the standard output and error (energy,
// version, the last words of a failure), the Gaussian-style frequency file and the charges file.
// Whatever the bytes, each reader returns without a fault, and what it gives is consistent.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc/Xtb.h"

namespace {

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fault: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace KV::Calc::XtbOutput;

    const double energy = totalEnergy(text);
    expect(std::isnan(energy) || std::isfinite(energy), "an infinite energy");
    (void)version(text);

    const size_t half = text.size() / 2;
    const std::string said = lastWords(text.substr(0, half), text.substr(half));
    expect(said.size() <= text.size() + 16, "last words longer than the outputs");

    for (const double q : charges(text))
        expect(std::isfinite(q), "a charge that is no number");

    for (size_t atoms : {size_t(1), size_t(3)}) {
        for (const auto& v : vibrations(text, atoms)) {
            expect(std::isfinite(v.frequency), "a frequency that is no number");
            expect(v.displacements.size() == atoms, "a mode without one displacement per atom");
        }
    }
    return 0;
}
