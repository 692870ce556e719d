// The selection, the multi-selection outline and moving atoms as a group.
#include <algorithm>
#include <unordered_map>

#include "Model.h"

namespace KV {

bool Model::isSelected(const AtomPtr& atom) const {
    return selection.contains(atom);
}

uint32_t Model::getSelectedCount() const {
    return uint32_t(selection.size());
}

AtomPtr Model::getSelectedAtom() const {
    return selection.empty() ? nullptr : *selection.begin();
}

AtomVector Model::getSelectedAtoms() const {
    return AtomVector(selection.begin(), selection.end());
}

namespace {

// The atoms of `order` still in the selection, each once at its latest place. The order list is
// only ever appended to: atoms that leave the selection (deselected, deleted, cleared) are
// dropped here instead of searched for on every change.
AtomVector currentOrder(const AtomVector& order, const std::unordered_set<AtomPtr>& selection) {
    AtomVector result;
    result.reserve(selection.size());
    std::unordered_set<const Atom*> seen;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (selection.contains(*it) && seen.insert(it->get()).second)
            result.push_back(*it);
    std::reverse(result.begin(), result.end());
    return result;
}

void rememberSelected(AtomVector& order, const std::unordered_set<AtomPtr>& selection,
                      const AtomPtr& atom) {
    if (order.size() >= 2 * selection.size() + 64)
        order = currentOrder(order, selection);
    order.push_back(atom);
}

} // namespace

AtomVector Model::getSelectionOrder() const {
    return currentOrder(selectionOrder, selection);
}

void Model::do_selectAtom(const AtomPtr& atom, bool select) {
    if (!select) {
        selection.erase(atom);
        if (selection.empty())
            selectionPicked = true;
    } else if (selection.insert(atom).second) {
        rememberSelected(selectionOrder, selection, atom);
    }
}

void Model::selectAtom(const AtomPtr& atom, bool select) {
    std::lock_guard lock(mutex);
    do_selectAtom(atom, select);
}

void Model::selectAtoms(const AtomVector& list, bool select) {
    std::lock_guard lock(mutex);
    size_t joined = 0;
    for (const AtomPtr& atom : list) {
        joined += select && !selection.contains(atom);
        do_selectAtom(atom, select);
    }
    if (joined > 1)
        selectionPicked = false;
}

bool Model::toggleAtom(const AtomPtr& atom) {
    std::lock_guard lock(mutex);
    if (selection.erase(atom) != 0) {
        if (selection.empty())
            selectionPicked = true;
        return false;
    }
    selection.insert(atom);
    rememberSelected(selectionOrder, selection, atom);
    return true;
}

void Model::do_selectAll() {
    selection.clear();
    selection.insert(atoms.begin(), atoms.end());
    selectionOrder = atoms;
    selectionPicked = selection.size() <= 1;
}

void Model::selectAll() {
    std::lock_guard lock(mutex);
    do_selectAll();
}

void Model::do_deselectAll() {
    selection.clear();
    selectionOrder.clear();
    selectionPicked = true;
}

void Model::deselectAll() {
    std::lock_guard lock(mutex);
    do_deselectAll();
}

void Model::selectAllBonded(const AtomPtr& atom) {
    std::lock_guard lock(mutex);
    std::unordered_set<AtomPtr> found{atom};
    findAllBonded(atom, found);
    // The clicked atom first, the others in model order.
    do_selectAtom(atom, true);
    for (const AtomPtr& a : atoms)
        if (a != atom && found.contains(a))
            do_selectAtom(a, true);
    // Atoms reached through bonds that are not in the model's atom list (not expected).
    for (const AtomPtr& a : found)
        do_selectAtom(a, true);
    if (found.size() > 1)
        selectionPicked = false;
}

void Model::findAllBonded(const AtomPtr& atom, std::unordered_set<AtomPtr>& found) const {
    // Neighbours of every atom in bond-list order, built once instead of a bond scan per atom.
    std::unordered_map<const Atom*, AtomVector> neighbours;
    for (const BondPtr& bond : bonds) {
        neighbours[bond->atom1.get()].push_back(bond->atom2);
        if (bond->atom2 != bond->atom1)
            neighbours[bond->atom2.get()].push_back(bond->atom1);
    }
    static const AtomVector none;
    auto neighboursOf = [&](const AtomPtr& a) -> const AtomVector& {
        auto it = neighbours.find(a.get());
        return it == neighbours.end() ? none : it->second;
    };
    // Depth first: each newly found atom is walked before the next neighbour of its parent is
    // looked at. An explicit stack keeps long chains off the call stack.
    struct Frame {
        const AtomVector* next;
        size_t index;
    };
    std::vector<Frame> stack{{&neighboursOf(atom), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.index == top.next->size()) {
            stack.pop_back();
            continue;
        }
        const AtomPtr& n = (*top.next)[top.index++];
        if (found.insert(n).second)
            stack.push_back({&neighboursOf(n), 0});
    }
}

void Model::beginMultiSelection(glm::vec2 point) {
    std::lock_guard lock(mutex);
    multiSelection = true;
    selectionPoints.assign(1, point);
}

void Model::updateMultiSelection(glm::vec2 point) {
    std::lock_guard lock(mutex);
    if (!multiSelection)
        return;
    if (!freeFormSelection) {
        if (selectionPoints.size() < 2)
            selectionPoints.resize(2);
        selectionPoints[1] = point;
    } else if (selectionPoints.size() < size_t(MAX_SELECTION_POINTS)) {
        selectionPoints.push_back(point);
    }
}

void Model::endMultiSelection() {
    std::lock_guard lock(mutex);
    multiSelection = false;
}

bool Model::isMultiSelection() const {
    return multiSelection;
}

void Model::moveSelected(glm::vec3 offset) {
    std::lock_guard lock(mutex);
    for (const AtomPtr& atom : selection)
        atom->position += offset;
}

void Model::center() {
    std::lock_guard lock(mutex);
    if (atoms.empty())
        return;
    glm::vec3 sum(0.0f);
    for (const AtomPtr& atom : atoms)
        sum += atom->position;
    const glm::vec3 mean = sum / float(atoms.size());
    for (const AtomPtr& atom : atoms)
        atom->position -= mean;
}

} // namespace KV
