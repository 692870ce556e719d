// A conformer search: many 3D geometries of one molecule embedded by distance geometry with
// torsion preferences (ETKDG), each relaxed with MMFF94, the distinct ones kept lowest energy
// first.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "model/Model.h"

namespace KV::Chem {

struct ConformerOptions {
    // At most this many are kept.
    size_t count = 10;
    // Only conformers within this many kcal/mol of the lowest are kept.
    double window = 10.0;
    // Two conformers closer than this (heavy atoms, best superposition over the molecule's
    // symmetry) are one; angstrom.
    double rmsd = 0.5;
    // Geometries embedded; 0 chooses by the number of rotatable bonds.
    unsigned attempts = 0;
    // Threads for embedding and optimising; 0 uses every core.
    int threads = 0;
    // When set and true, the search ends between its stages with the error "stopped".
    const std::atomic<bool>* stop = nullptr;
};

struct Conformer {
    // Positions of the fragment's atoms in its order.
    std::vector<glm::vec3> positions;
    // MMFF94 energy, kcal/mol.
    double energy = 0;
};

struct ConformerSearch {
    // Lowest energy first.
    std::vector<Conformer> conformers;
    // Empty on success; otherwise why there are none ("MMFF94 has no parameters for ...").
    std::string error;
    // How many geometries were embedded and how many rotatable bonds the molecule has.
    size_t embedded = 0;
    size_t rotatableBonds = 0;
};

// Searches the fragment's conformers (its hydrogens are atoms of their own; formal charges and
// bond orders as in the fragment). Runs for seconds on drug-sized molecules: call it away from
// the main thread.
ConformerSearch searchConformers(const Fragment& fragment, const ConformerOptions& options = {});

} // namespace KV::Chem
