// 3D coordinates for a molecule that has none (a SMILES string, a flat drawing), within bounds of
// size and time, and stoppable.
//
// Distance geometry with torsion preferences (ETKDG) gives the best geometry, but its cost grows
// with the cube of the number of atoms and one attempt cannot be interrupted: a chain of 500
// carbons takes about a minute. So it runs only on molecules small enough for one attempt to take
// a fraction of a second, in short batches of attempts with a look at the stop flag and the clock
// between them. Larger molecules, and molecules distance geometry fails on within its time, are
// laid out in the plane (with wedges for the stereocentres), lifted into 3D and left to the
// force field's relaxation. Beyond a size limit no coordinates are built at all, with a reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace RDKit {
class RWMol;
} // namespace RDKit

namespace KV::Chem {

struct EmbedLimits {
    // Most atoms, hydrogens included, given new 3D coordinates. The relaxation that follows keeps
    // a dense matrix of the size of the coordinates squared; at this size it takes some 70 MB and
    // about ten seconds.
    size_t maxAtoms = 1000;
    // Most heavy atoms embedded by distance geometry; one attempt on this many takes well under a
    // second.
    size_t distanceGeometryAtoms = 120;
    // Seconds distance geometry may take before the planar layout takes over. Drug-sized
    // molecules with many stereocentres may need hundreds of attempts.
    double seconds = 20.0;
};

struct Embedded {
    // Why no coordinates were built; empty on success or when stopped.
    std::string error;
    bool stopped = false;
    // The coordinates come from the planar layout rather than distance geometry.
    bool laidOut = false;
    bool ok() const { return error.empty() && !stopped; }
};

// The refusal for a molecule of this many atoms (hydrogens included), or empty when it is within
// the limit.
std::string tooLargeToEmbed(size_t atoms, const EmbedLimits& limits = {});

// Gives `mol` (every hydrogen an atom of its own) one 3D conformer, replacing any it has; the
// same molecule always gets the same coordinates. `stop` is looked at between attempts, so a stop
// takes effect within a fraction of a second. Relaxation is the caller's.
Embedded embed3D(RDKit::RWMol& mol, const std::atomic<bool>* stop = nullptr,
                 const EmbedLimits& limits = {});

} // namespace KV::Chem
