// What every program shares: names of methods, the electron count, the checks before a run and
// the job that runs a program on a worker.
#include "calc/Calculation.h"

namespace KV::Calc {

// The default branch returns "gfn2" both for GFN2 and for any value outside the three named ones;
// methodName below falls back the same way.
const char* methodKey(Method method) {
    switch (method) {
    case Method::GFN1:
        return "gfn1";
    case Method::GFNFF:
        return "gfnff";
    default:
        return "gfn2";
    }
}

const char* methodName(Method method) {
    switch (method) {
    case Method::GFN1:
        return "GFN1-xTB";
    case Method::GFNFF:
        return "GFN-FF";
    default:
        return "GFN2-xTB";
    }
}

// Compares the key against each method's key in turn, so only the exact lower-case names match; on
// false `method` keeps whatever value it had.
bool methodFromKey(const std::string& key, Method& method) {
    for (Method m : {Method::GFN2, Method::GFN1, Method::GFNFF}) {
        if (key == methodKey(m)) {
            method = m;
            return true;
        }
    }
    return false;
}

// Summing atomic numbers gives the electron count of the neutral molecule, and a positive charge
// removes electrons: water (8 + 1 + 1) with charge +1 gives 9.
long electronCount(const Request& request) {
    long electrons = 0;
    for (int z : request.atomicNumbers)
        electrons += z;
    return electrons - request.charge;
}

int lowestMultiplicity(long electrons) {
    return electrons % 2 == 0 ? 1 : 2;
}

std::string checkRequest(const Request& request) {
    if (request.atomicNumbers.empty())
        return "there are no atoms to compute";
    if (request.atomicNumbers.size() != request.positions.size())
        return "every atom needs a position";
    for (int z : request.atomicNumbers)
        if (z < 1 || z > 118)
            return "an atom has no element of the periodic table";
    const long electrons = electronCount(request);
    if (electrons < 0)
        return "a charge of " + std::to_string(request.charge) + " leaves fewer than no electrons";
    if (request.multiplicity < 1)
        return "the multiplicity must be 1 or more";
    const long unpaired = request.multiplicity - 1;
    if (unpaired > electrons)
        return "multiplicity " + std::to_string(request.multiplicity) + " needs " +
               std::to_string(unpaired) + " unpaired electrons, but there are only " +
               std::to_string(electrons);
    // The electrons left after the unpaired ones must pair up: with 9 electrons and multiplicity
    // 1, 9 - 0 is odd, so the request is refused as an odd count needing an even multiplicity.
    if ((electrons - unpaired) % 2 != 0)
        return std::to_string(electrons) + " electrons cannot have multiplicity " +
               std::to_string(request.multiplicity) + " (an " + (electrons % 2 ? "odd" : "even") +
               " count needs an " + (electrons % 2 ? "even" : "odd") + " multiplicity)";
    return {};
}

// The job body runs only once the job is started, after `program` and `request_` are built;
// `outcome_` is assigned only when run returns rather than throws.
Calculation::Calculation(std::shared_ptr<const Program> program_, Request request)
    : ThreadJob([this](ThreadJob& job) { outcome_ = program->run(request_, job); }),
      program(std::move(program_)), request_(std::move(request)) {}

// Members are destroyed before the ThreadJob base, so the worker has to be stopped here, while the
// members the lambda uses still exist.
Calculation::~Calculation() {
    cancel();
    join();
}

} // namespace KV::Calc
