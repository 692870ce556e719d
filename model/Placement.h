// Where a molecule from outside goes: a SMILES string or another program's file lands at the
// middle of what the user sees, clear of the atoms already there.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "Model.h"

namespace KV {

// Least distance, in angstrom, between an atom of a placed molecule and any atom already there.
constexpr float PLACEMENT_CLEARANCE = 3.0f;

// Moves `fragment` so that the middle of its box is at `centre`, or, when that would bring one of
// its atoms nearer than PLACEMENT_CLEARANCE to one of `occupied`, to the nearest place clear of
// them along `across` (a direction in the plane of the view), trying either side in turn.
void placeClear(Fragment& fragment, const std::vector<glm::vec3>& occupied, glm::vec3 centre,
                glm::vec3 across);

} // namespace KV
