// Force-field clean-up on an RDKit copy of the atoms.
#include "CleanUp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include <ForceField/Contrib.h>
#include <ForceField/ForceField.h>
#include <ForceField/MMFF/AngleConstraint.h>
#include <ForceField/MMFF/DistanceConstraint.h>
#include <ForceField/MMFF/TorsionConstraint.h>
#include <GraphMol/Conformer.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/MMFF/Builder.h>
#include <GraphMol/ForceFieldHelpers/UFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/UFF/Builder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/Trajectory/Snapshot.h>

#include "Bridge.h"
#include "ChemJob.h"
#include "ForceFieldCheck.h"
#include "model/CLocale.h"
#include "model/Constraints.h"
#include "model/Snapshot.h"

namespace KV::Chem {

namespace {

// A term of no energy that shows the caller every set of coordinates the minimiser evaluates.
class WatchTerm : public ForceFields::ForceFieldContrib {
  public:
    WatchTerm(ForceFields::ForceField* owner, std::shared_ptr<CleanUp::Watcher> watcher,
              size_t atoms)
        : ForceFieldContrib(owner), watcher(std::move(watcher)), atoms(atoms) {}
    double getEnergy(double* pos) const override {
        (*watcher)(pos, atoms);
        return 0.0;
    }
    void getGrad(double*, double*) const override {}
    ForceFieldContrib* copy() const override { return new WatchTerm(*this); }

  private:
    std::shared_ptr<CleanUp::Watcher> watcher;
    size_t atoms;
};

} // namespace

CleanUp::CleanUp(const Fragment& fragment, const std::vector<bool>& fixed,
                 const std::vector<HeldValue>& held) {
    if (fragment.first.empty())
        return;
    try {
        molecule = toRDKit(fragment);
        // Every hydrogen is an atom in the model, so no implicit ones are added: a hydrogenated
        // molecule gets its true energy, and an atom short of hydrogens is typed as a radical.
        // Aromatic perception lets MMFF94 type rings drawn with alternating bonds.
        RDKit::MolOps::sanitizeMol(*molecule);
    } catch (const std::exception&) {
        // An unusual valence or element: no force field types it.
        molecule.reset();
        return;
    }
    if (!forceFieldCanBuild(*molecule)) {
        molecule.reset();
        return;
    }
    try {
        RDKit::MMFF::MMFFMolProperties properties(*molecule);
        if (properties.isValid()) {
            ff.reset(
                RDKit::MMFF::constructForceField(*molecule, &properties, NON_BONDED_THRESHOLD));
            name = "MMFF94";
        } else if (RDKit::UFF::getAtomTypes(*molecule).second) {
            ff.reset(RDKit::UFF::constructForceField(*molecule, NON_BONDED_THRESHOLD));
            name = "UFF";
        }
    } catch (const std::exception&) {
        ff.reset();
        name.clear();
    }
    if (!ff)
        return;
    for (size_t i = 0; i < fixed.size() && i < fragment.first.size(); ++i)
        if (fixed[i])
            ff->fixedPoints().push_back(unsigned(i));
    // Flat-bottomed harmonic terms of no width; stiff enough that the force field's own terms
    // move the held value by no more than a few thousandths.
    constexpr double DISTANCE_FORCE = 1.0e4; // kcal/mol/Å²
    constexpr double ANGLE_FORCE = 100.0;    // kcal/mol/degree²
    const size_t n = fragment.first.size();
    for (const HeldValue& h : held) {
        if (std::any_of(h.atoms.begin(), h.atoms.end(), [n](unsigned a) { return a >= n; }))
            continue;
        const std::vector<unsigned>& a = h.atoms;
        ForceFields::ForceFieldContrib* term = nullptr;
        if (a.size() == 2)
            term = new ForceFields::MMFF::DistanceConstraintContrib(ff.get(), a[0], a[1], h.value,
                                                                    h.value, DISTANCE_FORCE);
        else if (a.size() == 3)
            term = new ForceFields::MMFF::AngleConstraintContrib(ff.get(), a[0], a[1], a[2],
                                                                 h.value, h.value, ANGLE_FORCE);
        else if (a.size() == 4)
            term = new ForceFields::MMFF::TorsionConstraintContrib(ff.get(), a[0], a[1], a[2], a[3],
                                                                   h.value, h.value, ANGLE_FORCE);
        if (term)
            ff->contribs().push_back(ForceFields::ContribPtr(term));
    }
    ff->initialize();
}

CleanUp::~CleanUp() = default;

bool CleanUp::run(unsigned iterations) {
    if (!ff || done)
        return done;
    // A snapshot per iteration counts the iterations the minimiser actually ran.
    RDKit::SnapshotVect snapshots;
    done = ff->minimize(1, &snapshots, iterations) == 0;
    stepCount += std::max<unsigned>(unsigned(snapshots.size()), done ? 0u : iterations);
    return done;
}

void CleanUp::watch(Watcher watcher) {
    if (ff)
        ff->contribs().push_back(ForceFields::ContribPtr(new WatchTerm(
            ff.get(), std::make_shared<Watcher>(std::move(watcher)), ff->numPoints())));
}

double CleanUp::energy() const {
    return ff ? ff->calcEnergy() : 0.0;
}

std::vector<glm::vec3> CleanUp::positions() const {
    std::vector<glm::vec3> result;
    if (!molecule)
        return result;
    const RDKit::Conformer& conf = molecule->getConformer();
    result.reserve(conf.getNumAtoms());
    for (const RDGeom::Point3D& p : conf.getPositions())
        result.emplace_back(float(p.x), float(p.y), float(p.z));
    return result;
}

unsigned CleanUp::roundFor(size_t atoms) {
    // About 20 000 atom-iterations take a few tens of milliseconds.
    const size_t n = atoms == 0 ? 1000 : 20000 / atoms;
    return unsigned(std::clamp<size_t>(n, 10, 1000));
}

ModelCleanUp::ModelCleanUp(const std::shared_ptr<Model>& model, bool selectedOnly) {
    Snapshot snapshot = takeSnapshot(*model);
    atoms = std::move(snapshot.atoms);
    before = std::move(snapshot.positions);
    copy = std::move(snapshot.copy);
    // Two or more selected atoms move and the rest holds still; one selected atom alone would
    // be pulled about by neighbours that cannot give, so with one or none every atom moves.
    const size_t selectedCount =
        size_t(std::count(snapshot.selected.begin(), snapshot.selected.end(), true));
    const bool selection = selectedOnly && selectedCount >= 2;
    moving = selection ? selectedCount : atoms.size();
    wholeMolecule = !selection;
    fixed.reserve(atoms.size());
    for (bool selected : snapshot.selected)
        fixed.push_back(selection && !selected);
    // The molecule's constraints: fixed atoms stay, held values are kept.
    std::unordered_map<const Atom*, unsigned> place;
    for (size_t i = 0; i < atoms.size(); ++i)
        place.emplace(atoms[i].get(), unsigned(i));
    for (const Constraint& c : constraintsOf(*model).current(*model)) {
        HeldValue h{{}, c.value};
        for (const AtomPtr& atom : c.atoms)
            if (auto at = place.find(atom.get()); at != place.end())
                h.atoms.push_back(at->second);
        if (h.atoms.size() != c.atoms.size())
            continue;
        if (c.kind() == Constraint::Kind::Atom)
            fixed[h.atoms[0]] = true;
        else
            held.push_back(std::move(h));
    }
    after = before;
}

void ModelCleanUp::run(ChemJob& job) {
    // The force field works on the copy; the model is the owner's, who takes the positions
    // handed over here and puts them in.
    CleanUp cleanUp(copy, fixed, held);
    forceField = cleanUp.forceField();
    if (!cleanUp.ready())
        return;
    // The molecule moves on screen during a round, not only at its end.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastWrite = Clock::now();
    cleanUp.watch([&job, &lastWrite](const double* xyz, size_t count) {
        const Clock::time_point now = Clock::now();
        if (std::chrono::duration<double, std::milli>(now - lastWrite).count() < WRITE_MS)
            return;
        lastWrite = now;
        std::vector<glm::vec3> positions(count);
        for (size_t i = 0; i < count; ++i)
            positions[i] =
                glm::vec3(float(xyz[3 * i]), float(xyz[3 * i + 1]), float(xyz[3 * i + 2]));
        job.publish(std::move(positions));
    });
    unsigned round = CleanUp::roundFor(copy.first.size());
    while (!cleanUp.converged() && cleanUp.steps() < MAX_STEPS && !job.stopping()) {
        const Clock::time_point start = Clock::now();
        cleanUp.run(std::min(round, MAX_STEPS - cleanUp.steps()));
        // Rounds of about ROUND_MS, whatever the molecule and the machine.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        round = unsigned(std::clamp(double(round) * ROUND_MS / std::max(ms, 1.0), 5.0, 2000.0));
        after = cleanUp.positions();
        job.publish(after);
        CLocaleScope c;
        char text[128];
        std::snprintf(text, sizeof text, "Cleaning up with %s: %u steps, energy %.3f kcal/mol",
                      forceField.c_str(), cleanUp.steps(), cleanUp.energy());
        job.report(text);
    }
    converged = cleanUp.converged();
    steps = cleanUp.steps();
    // The energy is the whole molecule's as the force field gives it, whatever moved, and
    // without the terms that hold the constraints.
    for (size_t i = 0; i < after.size() && i < copy.first.size(); ++i)
        copy.first[i]->position = after[i];
    CleanUp whole(copy);
    energy = whole.ready() ? whole.energy() : cleanUp.energy();
}

std::string ModelCleanUp::scope() const {
    if (wholeMolecule)
        return "the whole molecule";
    return "the selection, " + std::to_string(moving) + " atoms";
}

std::string ModelCleanUp::describe() const {
    const std::string text = describeCleanUp(forceField, converged, steps, energy);
    return forceField.empty() ? text : text + " (" + scope() + ")";
}

std::string describeCleanUp(const std::string& forceField, bool converged, unsigned steps,
                            double energy) {
    if (forceField.empty())
        return "No force field has parameters for this molecule";
    CLocaleScope c;
    char text[160];
    if (converged)
        std::snprintf(text, sizeof text,
                      "Cleaned up with %s: converged after %u steps, energy %.3f kcal/mol",
                      forceField.c_str(), steps, energy);
    else
        std::snprintf(text, sizeof text,
                      "Cleaned up with %s: stopped after %u steps, not converged, energy %.3f "
                      "kcal/mol",
                      forceField.c_str(), steps, energy);
    return text;
}

} // namespace KV::Chem
