// Copies of the molecule for work done away from the model's lock, and the one way back for the
// positions such work produces: only atoms still in the model are placed.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "Model.h"

namespace KV {

// Atoms of the model and where each one was, read under the model's lock in one go.
struct AtomPositions {
    AtomVector atoms;
    std::vector<glm::vec3> positions;
};

// What a job needs of the molecule: the positions above, plus atoms and bonds of its own that
// no other thread touches (element, position, charge and residue copied; `copy.first[i]` stands
// for `atoms[i]`; bonds only between copied atoms, in the model's order), and which atoms were
// selected.
struct Snapshot : AtomPositions {
    Fragment copy;
    std::vector<bool> selected;
};

// Every atom of the model.
AtomPositions takePositions(const Model& model);
// Those of the listed atoms that are in the model, in the listed order.
AtomPositions takePositions(const Model& model, const AtomVector& atoms);

// Every atom and bond of the model.
Snapshot takeSnapshot(const Model& model);
// The listed atoms and the model's bonds between them.
Snapshot takeSnapshot(const Model& model, const AtomVector& atoms);

// Puts atoms[i] at positions[i] for every atom still in the model, under the model's lock; the
// others (deleted meanwhile, say by an undo) are left alone, and so are atoms beyond the shorter
// of the two lists. Returns how many atoms were placed.
size_t applyPositions(Model& model, const AtomVector& atoms,
                      const std::vector<glm::vec3>& positions);
// The same for a caller that already holds the model's lock.
size_t do_applyPositions(Model& model, const AtomVector& atoms,
                         const std::vector<glm::vec3>& positions);

} // namespace KV
