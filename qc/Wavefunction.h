// Molecular orbitals and the electron density as functions of space, from a result's basis set
// and orbital coefficients, and their values on grids.
//
// Every shell from s to g, spherical or Cartesian, is evaluated. The order of the functions
// within a shell follows the program that wrote the file (Gaussian's checkpoint files and logs
// order Cartesian g functions differently from Molden files); spherical functions come in the
// order m = 0, +1, -1, +2, -2, ... Contracted functions are normalised. Cartesian d, f and g
// functions are normally each normalised; some programs write Molden files whose coefficients
// refer to functions all normalised like x^l instead. Which one a file uses is found from the
// orbitals' norms over the analytic overlap matrix, and a Molden file of the second kind gets a
// note.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "qc/Result.h"
#include "qc/Volume.h"

namespace KV::QC {

class Wavefunction {
  public:
    // Checks that the basis set fits the atoms and the orbitals; returns nullopt and sets `error`
    // to a one-line reason when it does not (no basis set, a shell on an atom that is not there,
    // orbitals with another number of coefficients than the basis has functions).
    static std::optional<Wavefunction> make(const Result& result, std::string& error);

    int functionCount() const { return functionCount_; }
    bool unrestricted() const { return !betaCoefficients_.empty(); }
    int orbitalCount() const { return int(alphaEnergies_.size()); }
    // What was noticed while reading the basis: a correction of the normalisation, ...
    const std::vector<std::string>& notes() const { return notes_; }

    // The analytic overlap of the basis functions, row by row.
    std::vector<double> overlap() const;
    // c S c of every orbital of one spin.
    std::vector<double> orbitalNorms(bool beta = false) const;

    // Values of every basis function at a point (bohr).
    void functionsAt(const glm::dvec3& point, std::vector<double>& values) const;
    // An orbital (from 0) of one spin at a point (bohr).
    double orbitalAt(int orbital, bool beta, const glm::dvec3& point) const;

    // Fills `volume` (whose grid is set) with an orbital's values or the total electron density,
    // on all the machine's cores. False, with `error` set, for an orbital out of range.
    bool fillOrbital(Volume& volume, int orbital, bool beta, std::string& error) const;
    void fillDensity(Volume& volume) const;

    // Total density at a point (bohr).
    double densityAt(const glm::dvec3& point) const;

  private:
    struct Term {
        double coefficient;
        int x, y, z;
    };
    struct Component {
        std::vector<Term> terms;
    };
    struct Primitive {
        double exponent;
        double coefficient;  // includes the contraction's and the primitive's normalisation
        double reachSquared; // beyond this squared distance it is negligible
    };
    struct ShellData {
        glm::dvec3 centre; // bohr
        int l = 0;
        std::vector<Primitive> primitives;
        std::vector<Component> components;
        double reachSquared = 0; // beyond this squared distance every value is negligible
        int first = 0;           // index of its first basis function
    };
    std::vector<ShellData> shells_;
    int functionCount_ = 0;
    std::vector<double> alphaEnergies_;
    std::vector<double> alphaOccupations_;
    std::vector<double> alphaCoefficients_;
    std::vector<double> betaOccupations_;
    std::vector<double> betaCoefficients_;
    std::vector<std::string> notes_;

    void addShell(const glm::dvec3& centre, int l, bool pure, bool gaussianOrder,
                  const std::vector<double>& exponents, const std::vector<double>& coefficients,
                  bool eachNormalised);
    void finishShells();
    template <class PointFunction> void fill(Volume& volume, PointFunction f) const;
};

// The volume a cube file of `result` holds: `what` is "homo", "lumo", an orbital's number from 1
// or "density", on a grid of the given quality around the molecule. False, with `error` set,
// when the result has no orbitals or `what` names none of them. What was noticed about the
// basis set goes to `notes`.
bool volumeOf(const Result& result, const std::string& what, GridQuality quality, Volume& volume,
              std::string& error, std::vector<std::string>* notes = nullptr);

} // namespace KV::QC
