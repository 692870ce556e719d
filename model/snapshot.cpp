// Copies of the molecule under the model's lock, and positions written back to it.
#include "Snapshot.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace KV {

namespace {

// `atoms` and `positions` end up parallel, index for index.
void readPositions(const AtomVector& atoms, AtomPositions& out) {
    out.atoms = atoms;
    out.positions.reserve(atoms.size());
    for (const AtomPtr& atom : atoms)
        out.positions.push_back(atom->position);
}

// Caller holds the model's lock.
Snapshot copyOf(const Model& model, const AtomVector& atoms) {
    Snapshot snapshot;
    readPositions(atoms, snapshot);
    std::unordered_map<const Atom*, AtomPtr> copies;
    copies.reserve(atoms.size());
    snapshot.copy.first.reserve(atoms.size());
    snapshot.selected.reserve(atoms.size());
    for (const AtomPtr& atom : atoms) {
        AtomPtr c = Atom::create(atom->element, atom->position);
        c->charge = atom->charge;
        c->residue = atom->residue;
        copies.emplace(atom.get(), c);
        snapshot.copy.first.push_back(std::move(c));
        snapshot.selected.push_back(model.selection.contains(atom));
    }
    // A bond is copied, in model bond order, only when both of its atoms are in the list, so a
    // partial list keeps just its internal bonds.
    for (const BondPtr& bond : model.bonds) {
        auto a = copies.find(bond->atom1.get()), b = copies.find(bond->atom2.get());
        if (a != copies.end() && b != copies.end())
            snapshot.copy.second.push_back(Bond::create(a->second, b->second, bond->order));
    }
    return snapshot;
}

} // namespace

AtomPositions takePositions(const Model& model) {
    std::lock_guard lock(model.mutex);
    AtomPositions result;
    readPositions(model.atoms, result);
    return result;
}

// Keeps the caller's order, but leaves out atoms no longer in the model.
AtomPositions takePositions(const Model& model, const AtomVector& atoms) {
    std::lock_guard lock(model.mutex);
    std::unordered_set<const Atom*> present;
    present.reserve(model.atoms.size());
    for (const AtomPtr& atom : model.atoms)
        present.insert(atom.get());
    AtomVector listed;
    listed.reserve(atoms.size());
    for (const AtomPtr& atom : atoms)
        if (present.contains(atom.get()))
            listed.push_back(atom);
    AtomPositions result;
    readPositions(listed, result);
    return result;
}

Snapshot takeSnapshot(const Model& model) {
    std::lock_guard lock(model.mutex);
    return copyOf(model, model.atoms);
}

Snapshot takeSnapshot(const Model& model, const AtomVector& atoms) {
    std::lock_guard lock(model.mutex);
    return copyOf(model, atoms);
}

// Takes the lock itself; callers that already hold it use do_applyPositions.
size_t applyPositions(Model& model, const AtomVector& atoms,
                      const std::vector<glm::vec3>& positions) {
    std::lock_guard lock(model.mutex);
    return do_applyPositions(model, atoms, positions);
}

size_t do_applyPositions(Model& model, const AtomVector& atoms,
                         const std::vector<glm::vec3>& positions) {
    // Atoms and positions are paired by index up to the shorter list. For example, three atoms
    // with two positions touch only the first two.
    const size_t count = std::min(atoms.size(), positions.size());
    if (count == 0)
        return 0;
    std::unordered_set<const Atom*> present;
    present.reserve(model.atoms.size());
    for (const AtomPtr& atom : model.atoms)
        present.insert(atom.get());
    size_t placed = 0;
    // Atoms no longer in the model are skipped and not counted in the returned total.
    for (size_t i = 0; i < count; ++i) {
        if (present.contains(atoms[i].get())) {
            atoms[i]->position = positions[i];
            ++placed;
        }
    }
    return placed;
}

} // namespace KV
