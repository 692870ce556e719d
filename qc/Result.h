// What a calculation's output holds, as Korvane keeps it: the atoms, every geometry for which an
// energy was computed, vibrations, orbitals, basis set and partial charges. Lengths are in
// ångström, energies in hartree, frequencies in cm⁻¹ and IR intensities in km/mol, whatever the
// file used.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace KV::QC {

struct Volume;

inline constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// One geometry and the SCF energy computed for it (NaN when the file gives none, as in a plain
// trajectory).
struct Frame {
    std::vector<glm::dvec3> positions;
    double energy = NoValue;
};

struct Vibration {
    double frequency = 0; // negative for an imaginary mode
    double intensity = NoValue;
    // One displacement per atom (the file's normalisation), empty when the file has none.
    std::vector<glm::dvec3> displacements;
};

// One contracted shell. Types follow the common numbering: 0 s, 1 p, -1 sp, 2 Cartesian d (6),
// -2 spherical d (5), 3 Cartesian f (10), -3 spherical f (7), and so on.
struct Shell {
    int atom = 0; // index into the atoms, from 0
    int type = 0;
    std::vector<double> exponents;
    std::vector<double> coefficients;
    std::vector<double> pCoefficients; // of an sp shell only
};

struct BasisSet {
    std::string name;
    std::vector<Shell> shells;
    // Basis functions the shells give.
    int functionCount() const;
};

// The orbitals of one spin (or of both, for a closed shell). Coefficients are row by row: orbital
// i, basis function j at [i * basisFunctions + j]; empty when the file has none.
struct Orbitals {
    std::vector<double> energies;
    std::vector<double> occupations;
    std::vector<double> coefficients;
    int basisFunctions = 0;
    bool empty() const { return energies.empty(); }
    // Index of the highest occupied orbital, -1 when none is occupied.
    int homo() const;
};

struct Result {
    std::string program; // "Gaussian", "ORCA", ... as the file names it
    std::string version;
    std::string method; // "B3LYP", "MP2"
    std::string basisName;
    std::string title;

    std::vector<int> atomicNumbers;
    // Every geometry with its energy, in the order computed; never empty in a read result.
    std::vector<Frame> frames;
    // The last SCF energy, and correlated energies beside it ("MP2", ...), all in hartree.
    double totalEnergy = NoValue;
    std::vector<std::pair<std::string, double>> correlatedEnergies;

    int charge = 0;
    int multiplicity = 1;
    // Whether the job says it ended normally.
    bool finished = false;
    // What the reader left out or noticed: "the calculation did not finish", ...
    std::vector<std::string> notes;

    std::vector<Vibration> vibrations;
    // Alpha orbitals (all of them for a restricted calculation) and, when unrestricted, beta.
    Orbitals alpha;
    Orbitals beta;
    BasisSet basis; // no shells when the file has none

    // Bonds as the file gives them (atom indices from 0, order 1-3); empty for outputs, which
    // have none: the molecule's bonds are perceived from the final geometry.
    struct Bond {
        int first = 0;
        int second = 0;
        int order = 1;
    };
    std::vector<Bond> bonds;

    // Atomic partial charges by scheme, lower-case names: "mulliken", "lowdin", "hirshfeld", "apt".
    std::vector<std::pair<std::string, std::vector<double>>> partialCharges;

    // A volume of values (a cube file's, or an orbital's computed for writing one); null when
    // there is none.
    std::shared_ptr<const Volume> volume;

    const std::vector<glm::dvec3>& finalGeometry() const { return frames.back().positions; }
    bool unrestricted() const { return !beta.empty(); }
    const std::vector<double>* charges(const std::string& scheme) const {
        for (const auto& [name, values] : partialCharges)
            if (name == scheme)
                return &values;
        return nullptr;
    }
};

} // namespace KV::QC
