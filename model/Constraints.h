// Constraints of a molecule: atoms fixed in place, and distances, angles and dihedrals held at a
// value. Clean-up and shaping honour them; the constraints window lists them and takes them away.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Model.h"

namespace KV {

struct Constraint {
    enum class Kind { Atom, Distance, Angle, Dihedral };

    // One atom (fixed in place), or two, three or four (a distance, angle or dihedral along them).
    AtomVector atoms;
    // The value held, in ångström or degrees (dihedrals from -180 to 180); unused for a fixed
    // atom.
    double value = 0;

    Kind kind() const;
    // "Fix", "Distance", "Angle", "Dihedral".
    std::string kindName() const;
};

// The constraints of one molecule. Safe to read from the shaping worker while the main thread
// changes them.
class Constraints {
  public:
    // Adds a constraint over one to four distinct atoms of the model, in place of one over the
    // same atoms (in either direction); "" when added, otherwise why not. A distance must be
    // positive and at most 100 Å, an angle lie in 0..180 and a dihedral in -180..180 (it is kept
    // in that range).
    std::string add(const Model& model, Constraint constraint);
    // Those whose atoms are all still in the model, in the order they were added.
    std::vector<Constraint> current(const Model& model) const;
    // Removes the index-th of current(model); false when there is no such constraint.
    bool remove(const Model& model, size_t index);
    void clear();
    // The fixed atoms; for the shaping step, which holds the model's lock and so reads the atoms
    // as they are.
    std::unordered_set<const Atom*> fixedAtoms() const;
    bool hasFixedAtoms() const;
    bool empty() const;

  private:
    mutable std::mutex mutex;
    std::vector<Constraint> list;
};

// The constraints of that molecule, made empty on first use.
Constraints& constraintsOf(const Model& model);

// A constraint as the list shows it: "Fix atom 3 (C)", "Distance 1-2 (C-O) 1.430 Å",
// "Angle 1-2-3 109.50°" (atom numbers from 1 in the model's order).
std::string describe(const Constraint& constraint, const Model& model);

// Measures the constraint's atoms where they stand (ångström or degrees; 0 for a fixed atom).
double measureConstraint(const Constraint& constraint);

// The constraints as records of Korvane's own file, one a line after the molecule, atoms by
// their position among the atom lines (from 0): "Fix 3", "Hold 0 1 1.540000",
// "Hold 0 1 2 109.5000", "Hold 0 1 2 3 -60.0000"; empty when there are none.
std::string constraintRecords(const Model& model);

// The constraint records of a Korvane file whose atom lines gave `atoms` (in their order); a
// record that does not fit (an atom that is not among the atom lines, a value out of range) is
// left out and counted in `skipped`. When `atoms` does not hold one atom per atom line (atoms
// of unknown elements were left out), no constraint is read.
std::vector<Constraint> readConstraintRecords(std::istream& in, const AtomVector& atoms,
                                              size_t& skipped);

} // namespace KV
