// Adding, removing and changing atoms and bonds, and the bond rule.
#include <algorithm>

#include "Model.h"

namespace KV {

namespace {

bool touches(const BondPtr& bond, const AtomPtr& atom) {
    return bond->atom1 == atom || bond->atom2 == atom;
}

bool joins(const BondPtr& bond, const AtomPtr& a, const AtomPtr& b) {
    return (bond->atom1 == a && bond->atom2 == b) || (bond->atom1 == b && bond->atom2 == a);
}

// The bond rule on a list the caller keeps alive; isBondPossible hands it its own copy, the
// locked operations the model's list itself (the rule only reads it).
bool bondRule(const Model& model, const AtomPtr& a, const AtomPtr& b, std::optional<unsigned> order,
              const BondVector& list) {
    auto pair = ElementPair::create(a->element, b->element);
    const unsigned o = order ? *order : model.getLowestBondsOrder(pair);
    if (o == 0 || o > model.bondLengths.size() || !model.getBondTypes(o).contains(pair))
        return false;
    const uint32_t vA = a->element->valence;
    const uint32_t vB = b->element->valence;
    uint32_t sA = 0;
    uint32_t sB = 0;
    for (const BondPtr& bond : list) {
        // An existing bond between the two atoms is the one being re-ordered: not counted.
        if (joins(bond, a, b))
            continue;
        if (touches(bond, a)) {
            sA += uint32_t(bond->order);
        } else if (touches(bond, b)) {
            sB += uint32_t(bond->order);
        } else {
            continue;
        }
        if (sA == vA || sB == vB)
            return false;
    }
    return o + sA <= vA && o + sB <= vB;
}

} // namespace

bool Model::do_addAtom(const AtomPtr& atom) {
    if (atoms.size() >= size_t(std::max(settings.maxAtoms, 0)))
        return false;
    atoms.push_back(atom);
    return true;
}

bool Model::addAtom(const AtomPtr& atom) {
    std::lock_guard lock(mutex);
    return do_addAtom(atom);
}

bool Model::addAtom(const ElementPtr& element, glm::vec3 position) {
    std::lock_guard lock(mutex);
    return do_addAtom(Atom::create(element, position));
}

bool Model::do_addBond(const BondPtr& bond) {
    if (bonds.size() >= size_t(std::max(settings.maxBonds, 0)))
        return false;
    if (std::find(atoms.begin(), atoms.end(), bond->atom1) == atoms.end() ||
        std::find(atoms.begin(), atoms.end(), bond->atom2) == atoms.end())
        return false;
    // A bond to the atom itself, or a second bond between two bonded atoms, would break the
    // valence bookkeeping and the file format; neither ever enters the model.
    if (bond->atom1 == bond->atom2 || findBond(bond->atom1, bond->atom2))
        return false;
    if (!bondRule(*this, bond->atom1, bond->atom2, unsigned(bond->order), bonds))
        return false;
    bonds.push_back(bond);
    return true;
}

bool Model::addBond(const BondPtr& bond) {
    std::lock_guard lock(mutex);
    return do_addBond(bond);
}

bool Model::addBond(const AtomPtr& atom1, const AtomPtr& atom2, int32_t order) {
    std::lock_guard lock(mutex);
    return do_addBond(Bond::create(atom1, atom2, order));
}

bool Model::isBondPossible(const AtomPtr& a, const AtomPtr& b, std::optional<unsigned> order,
                           BondVector bondList) const {
    return bondRule(*this, a, b, order, bondList);
}

bool Model::setBondOrder(const BondPtr& bond, unsigned order) {
    std::lock_guard lock(mutex);
    if (!bondRule(*this, bond->atom1, bond->atom2, order, bonds))
        return false;
    bond->order = int32_t(order);
    return true;
}

BondPtr Model::findBond(const AtomPtr& a, const AtomPtr& b) const {
    for (const BondPtr& bond : bonds) {
        if (joins(bond, a, b))
            return bond;
    }
    return nullptr;
}

BondVector Model::findBonds(const AtomPtr& atom) const {
    BondVector result;
    for (const BondPtr& bond : bonds) {
        if (touches(bond, atom))
            result.push_back(bond);
    }
    return result;
}

AtomVector Model::findNeighbors(const AtomPtr& atom) const {
    AtomVector result;
    for (const BondPtr& bond : bonds) {
        if (bond->atom1 == atom)
            result.push_back(bond->atom2);
        else if (bond->atom2 == atom)
            result.push_back(bond->atom1);
    }
    return result;
}

Fragment Model::do_delAtom(AtomPtr atom) {
    auto it = std::find(atoms.begin(), atoms.end(), atom);
    if (it == atoms.end())
        return {};
    Fragment fragment;
    fragment.second = removeAtomBonds(atom);
    atoms.erase(it);
    selection.erase(atom);
    fragment.first.push_back(std::move(atom));
    return fragment;
}

Fragment Model::delAtom(AtomPtr atom) {
    std::lock_guard lock(mutex);
    return do_delAtom(std::move(atom));
}

Fragment Model::delAtoms(AtomVector list) {
    std::lock_guard lock(mutex);
    Fragment all;
    for (AtomPtr& atom : list) {
        Fragment one = do_delAtom(std::move(atom));
        all.first.insert(all.first.end(), one.first.begin(), one.first.end());
        all.second.insert(all.second.end(), one.second.begin(), one.second.end());
    }
    return all;
}

BondVector Model::removeAtomBonds(AtomPtr atom) {
    // Two-ended exchange: bonds that touch the atom end up at the back, in exchange order,
    // and a bond from the back may take the place of a removed one.
    auto first = bonds.begin();
    auto last = bonds.end();
    while (true) {
        while (first != last && !touches(*first, atom))
            ++first;
        if (first == last)
            break;
        --last;
        while (first != last && touches(*last, atom))
            --last;
        if (first == last)
            break;
        std::iter_swap(first, last);
        ++first;
    }
    BondVector removed(std::make_move_iterator(first), std::make_move_iterator(bonds.end()));
    bonds.erase(first, bonds.end());
    return removed;
}

bool Model::delBond(BondPtr bond) {
    std::lock_guard lock(mutex);
    std::erase_if(bonds, [&](const BondPtr& b) { return joins(b, bond->atom1, bond->atom2); });
    return true;
}

void Model::do_moveAtom(const AtomPtr& atom, glm::vec3 offset) {
    atom->position += offset;
}

void Model::moveAtom(const AtomPtr& atom, glm::vec3 offset) {
    std::lock_guard lock(mutex);
    do_moveAtom(atom, offset);
}

void Model::setSelectedAtomsElement(const ElementPtr& element) {
    if (!element)
        return;
    std::lock_guard lock(mutex);
    for (const AtomPtr& atom : selection) {
        removeAtomBonds(atom);
        atom->element = element;
    }
}

} // namespace KV
