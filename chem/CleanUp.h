// Force-field clean-up: energy minimisation of a fragment with MMFF94, or UFF where MMFF94 has
// no parameters, in rounds so that a caller can show progress and stop between them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "model/Model.h"

namespace KV::Chem {
class ChemJob;
} // namespace KV::Chem

namespace RDKit {
class RWMol;
} // namespace RDKit
namespace ForceFields {
class ForceField;
} // namespace ForceFields

namespace KV::Chem {

// A distance (two atoms, ångström), angle (three, degrees) or dihedral (four, degrees) the
// minimiser holds at a value; atoms by their place in the fragment.
struct HeldValue {
    std::vector<unsigned> atoms;
    double value = 0;
};

class CleanUp {
  public:
    // Sets up a force field for the fragment's atoms and bonds at their current positions.
    // Atoms with `fixed[i]` true keep their place (a shorter or empty vector fixes nothing), and
    // each held value gets a stiff term that keeps it (those naming atoms beyond the fragment are
    // left out).
    explicit CleanUp(const Fragment& fragment, const std::vector<bool>& fixed = {},
                     const std::vector<HeldValue>& held = {});
    ~CleanUp();
    CleanUp(const CleanUp&) = delete;
    CleanUp& operator=(const CleanUp&) = delete;

    // "MMFF94", "UFF", or empty when no force field has parameters for the molecule.
    const std::string& forceField() const { return name; }
    bool ready() const { return ff != nullptr; }

    // Runs at most `iterations` minimiser iterations; true once converged. Does nothing (and
    // answers false) without a force field.
    bool run(unsigned iterations);
    bool converged() const { return done; }
    // Minimiser iterations run so far.
    unsigned steps() const { return stepCount; }
    // Energy at the current positions in kcal/mol.
    double energy() const;
    // The current positions, in the fragment's atom order.
    std::vector<glm::vec3> positions() const;

    // Called with the coordinates (x, y, z per atom, in the fragment's order) the minimiser is
    // trying, from inside run on the running thread, so that a caller can show the molecule
    // moving between rounds.
    using Watcher = std::function<void(const double* coordinates, size_t atoms)>;
    void watch(Watcher watcher);

    // Iterations for a first round on a molecule of this size (at least 10, at most 1000).
    static unsigned roundFor(size_t atoms);
    // The distance in angstrom beyond which non-bonded pairs are left out, as RDKit's own
    // optimisers do by default.
    static constexpr double NON_BONDED_THRESHOLD = 10.0;

  private:
    std::unique_ptr<RDKit::RWMol> molecule;
    std::unique_ptr<ForceFields::ForceField> ff;
    std::string name;
    unsigned stepCount = 0;
    bool done = false;
};

// A clean-up of the model's molecule on a worker. The constructor (main thread) copies the atoms,
// bonds and positions under the model's lock; run (worker) minimises that copy in rounds and hands
// the positions over through the job (a few times a round, and at each round's end), never
// touching the model. The owner puts them into the model (KV::applyPositions) for the atoms still
// there. With two or more selected atoms only they move, the others hold still; with one or
// none selected all atoms move. The energy is always the whole molecule's.
class ModelCleanUp {
  public:
    // Most minimiser iterations of one clean-up.
    static constexpr unsigned MAX_STEPS = 20000;
    // A round lasts about this long: the longest wait for a stop. The minimiser starts afresh
    // each round, so rounds are not made shorter than they need to be.
    static constexpr double ROUND_MS = 200.0;
    // Least time between two sets of positions handed over while a round runs.
    static constexpr double WRITE_MS = 30.0;

    ModelCleanUp(const std::shared_ptr<Model>& model, bool selectedOnly);
    void run(ChemJob& job);

    // Valid once run has returned.
    std::string forceField;
    bool converged = false;
    unsigned steps = 0;
    double energy = 0.0;
    // The atoms that were given to the force field, with their positions before and after.
    AtomVector atoms;
    std::vector<glm::vec3> before;
    std::vector<glm::vec3> after;

    // What moves: "the whole molecule" or "the selection, 5 atoms".
    std::string scope() const;
    // The status line's account of the outcome, with what moved: "Cleaned up with MMFF94:
    // converged after 12 steps, energy -1.502 kcal/mol (the whole molecule)".
    std::string describe() const;

  private:
    Fragment copy;
    std::vector<bool> fixed;
    size_t moving = 0;
    bool wholeMolecule = true;
    // The molecule's constraints over the atoms given to the force field.
    std::vector<HeldValue> held;
};

// The status line's account of a finished clean-up: "Cleaned up with MMFF94: converged after
// 12 steps, energy -3.456 kcal/mol", "... stopped after 40 steps, not converged", or "No force
// field has parameters for this molecule".
std::string describeCleanUp(const std::string& forceField, bool converged, unsigned steps,
                            double energy);

} // namespace KV::Chem
