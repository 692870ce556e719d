/*
 * Validates a freshly read Result before it is handed out, and derives a few values from one: the
 * basis-function count, the highest occupied orbital and a method name without its spin prefix.
 * finishRead compares every per-atom list, both orbital sets and each basis shell against the atom
 * count and the allowed ranges. It returns the first failure as a one-line reason with a null
 * result. A result that passes gets a total energy from its latest finite frame energy when it has
 * none, and gets the not-finished note once.
 */
#include "qc/Result.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qc/Finish.h"

namespace KV::QC {

namespace {
// An sp shell (-1) holds 1 s plus 3 p functions, so 4. Any other negative type l is spherical with
// 2l+1 functions, so -2 gives 5. A non-negative type is Cartesian with (l+1)(l+2)/2 functions, so
// 2 gives 6 and 3 gives 10. The sp test comes first because the spherical formula would give 3 for
// it.
int shellFunctions(int type) {
    if (type == -1)
        return 4;
    int l = std::abs(type);
    if (type < 0)
        return 2 * l + 1;
    return (l + 1) * (l + 2) / 2;
}

bool finite(const glm::dvec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

int BasisSet::functionCount() const {
    int n = 0;
    for (const Shell& s : shells)
        n += shellFunctions(s.type);
    return n;
}

// The last index with an occupation above 0.5 wins, so occupations 2, 2, 0, 0 give 1, and an empty
// list gives -1.
int Orbitals::homo() const {
    int h = -1;
    for (std::size_t i = 0; i < occupations.size(); ++i)
        if (occupations[i] > 0.5)
            h = int(i);
    return h;
}

// The two-letter prefix is tried first so that "ROHF" gives "HF" rather than "OHF". "RB3LYP" and
// "UMP2" give "B3LYP" and "MP2", while a bare "R" or "U" is kept as it is.
std::string plainMethod(std::string m) {
    if (m.size() > 2 && m.starts_with("RO"))
        return m.substr(2);
    if (m.size() > 1 && (m[0] == 'R' || m[0] == 'U'))
        return m.substr(1);
    return m;
}

namespace {
// Returns an empty string when the set is consistent. Coefficients may be absent, but when present
// they must fill the whole matrix: 10 orbitals over 20 basis functions need exactly 200.
std::string checkOrbitals(const Orbitals& o, const char* spin) {
    if (o.occupations.size() != o.energies.size())
        return std::string("the ") + spin + " orbitals have " +
               std::to_string(o.occupations.size()) + " occupations for " +
               std::to_string(o.energies.size()) + " energies";
    if (!o.coefficients.empty() &&
        (o.basisFunctions <= 0 ||
         o.coefficients.size() != o.energies.size() * std::size_t(o.basisFunctions)))
        return std::string("the ") + spin + " orbital coefficients do not fit the basis";
    for (double e : o.energies)
        if (!std::isfinite(e))
            return "an orbital energy is not a number";
    return "";
}
} // namespace

ReadOutcome finishRead(std::shared_ptr<Result> r) {
    auto fail = [](std::string reason) { return ReadOutcome{nullptr, std::move(reason)}; };
    // Every per-atom list below is measured against this count, taken from the atomic numbers
    // rather than from a geometry.
    const std::size_t n = r->atomicNumbers.size();
    if (n == 0 || r->frames.empty())
        return fail("the file holds no complete geometry");
    for (int z : r->atomicNumbers)
        if (z < 1 || z > 118)
            return fail("atomic number " + std::to_string(z) + " is no element");
    for (std::size_t f = 0; f < r->frames.size(); ++f) {
        const Frame& frame = r->frames[f];
        if (frame.positions.size() != n)
            return fail("geometry " + std::to_string(f + 1) + " has " +
                        std::to_string(frame.positions.size()) + " atoms where the first has " +
                        std::to_string(n));
        if (!std::all_of(frame.positions.begin(), frame.positions.end(), finite))
            return fail("geometry " + std::to_string(f + 1) +
                        " has a coordinate that is no number");
    }
    for (const Vibration& v : r->vibrations) {
        if (!std::isfinite(v.frequency))
            return fail("a vibrational frequency is not a number");
        // Empty displacements are allowed, since a vibration may carry only its frequency.
        if (!v.displacements.empty() && v.displacements.size() != n)
            return fail("a vibration moves " + std::to_string(v.displacements.size()) +
                        " atoms of " + std::to_string(n));
    }
    for (const auto& [scheme, values] : r->partialCharges)
        if (values.size() != n)
            return fail("the " + scheme + " charges are given for " +
                        std::to_string(values.size()) + " atoms of " + std::to_string(n));
    if (std::string e = checkOrbitals(r->alpha, "alpha"); !e.empty())
        return fail(e);
    if (std::string e = checkOrbitals(r->beta, "beta"); !e.empty())
        return fail(e);
    for (const Shell& s : r->basis.shells) {
        if (s.atom < 0 || std::size_t(s.atom) >= n)
            return fail("a basis shell sits on an atom the file does not have");
        // Types run from -7 to 7, and every shell needs one coefficient per exponent; an sp shell
        // also needs one p coefficient per exponent.
        if (s.type < -7 || s.type > 7 || s.exponents.empty() ||
            s.coefficients.size() != s.exponents.size() ||
            (s.type == -1 && s.pCoefficients.size() != s.exponents.size()))
            return fail("a basis shell is malformed");
    }
    if (r->charge < -1000 || r->charge > 1000 || r->multiplicity < 1 || r->multiplicity > 1000)
        return fail("the charge or multiplicity is out of range");
    if (!std::isfinite(r->totalEnergy)) {
        // Searches from the newest frame backwards, so a run whose last step has no energy takes
        // the previous one; with no finite frame energy the total stays NaN.
        for (auto it = r->frames.rbegin(); it != r->frames.rend(); ++it)
            if (std::isfinite(it->energy)) {
                r->totalEnergy = it->energy;
                break;
            }
    }
    // The search keeps the note from appearing twice when the reader has already added it.
    if (!r->finished &&
        std::find(r->notes.begin(), r->notes.end(), NotFinishedNote) == r->notes.end())
        r->notes.push_back(NotFinishedNote);
    return ReadOutcome{std::move(r), {}};
}

} // namespace KV::QC
