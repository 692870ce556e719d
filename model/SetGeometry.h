// Setting a distance, an angle or a dihedral of the selected atoms to a typed value: the part of
// the molecule on the side of the last selected atom moves, the rest stays.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "Model.h"

namespace KV {

// What setting a value does, or why it cannot be done.
struct GeometryChange {
    // Empty when the value was set; otherwise the reason, one sentence for the user.
    std::string error;
    // Every atom's position after (the same length and order as the positions given).
    std::vector<glm::dvec3> positions;
    // The atoms that move.
    std::vector<size_t> moved;
    // "Distance", "Angle" or "Dihedral".
    std::string what;

    bool ok() const { return error.empty(); }
};

// Sets the distance (two atoms), the angle at the middle atom (three) or the dihedral about the
// middle bond (four) of `chosen`, in the order chosen, to `value` (angstrom or degrees, measured
// as the status line measures). The atoms must form a bonded chain (two atoms may also lie in
// different fragments); the part that moves is what stays joined to the last atom once the bond
// before it (for two atoms in different fragments: nothing) is cut, and it may not hold the
// other chosen atoms (a ring). `neighbours[i]` lists the atoms bonded to atom i.
GeometryChange setGeometry(const std::vector<glm::dvec3>& positions,
                           const std::vector<std::vector<size_t>>& neighbours,
                           const std::vector<size_t>& chosen, double value);

// The same for the model's selected atoms, in the order they were selected; reads the model
// under its lock. `atoms` receives the model's atoms in the order of the change's positions.
GeometryChange setSelectedGeometry(const Model& model, double value, AtomVector& atoms);

} // namespace KV
