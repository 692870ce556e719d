// Automatic hydrogenation and the structure queries of drawing and shaping.
#include <glm/gtc/random.hpp>

#include <unordered_map>

#include "Model.h"

namespace KV {

Fragment Model::createHydrogensFrag() const {
    const ElementPtr hydrogen = findElementByName("H");
    if (!hydrogen)
        return {};
    const ElementPtr heavy[] = {findElementByName("C"), findElementByName("N"),
                                findElementByName("O")};
    const ElementPtr& nitrogen = heavy[1];

    std::lock_guard<std::mutex> lock(mutex);
    // Order sums per atom from one pass over the bonds; a bond counts once for each distinct
    // atom it touches, as when the atom's bonds are collected one atom at a time.
    std::unordered_map<const Atom*, int64_t> sums;
    sums.reserve(bonds.size() * 2);
    for (const BondPtr& b : bonds) {
        sums[b->atom1.get()] += b->order;
        if (b->atom2 != b->atom1)
            sums[b->atom2.get()] += b->order;
    }

    Fragment frag;
    for (const AtomPtr& atom : atoms) {
        const ElementPtr& element = atom->element;
        if (!element || !((heavy[0] && element == heavy[0]) || (nitrogen && element == nitrogen) ||
                          (heavy[2] && element == heavy[2])))
            continue;
        // Nitrogen always counts as trivalent here.
        const int64_t target = element == nitrogen ? 3 : int64_t(element->valence);
        auto it = sums.find(atom.get());
        const int64_t free = target - (it == sums.end() ? 0 : it->second);
        for (int64_t i = 0; i < free; ++i) {
            AtomPtr h = Atom::create(hydrogen, atom->position + glm::ballRand(1.0f));
            frag.second.push_back(Bond::create(atom, h, 1));
            frag.first.push_back(std::move(h));
        }
    }
    return frag;
}

bool Model::needsOutOfPlane(const AtomPtr& atom) const {
    const ElementPtr carbon = findElementByName("C");
    if (!carbon || atom->element != carbon)
        return false;
    // One neighbour per bond that touches the atom.
    size_t neighbours = 0;
    for (const BondPtr& b : bonds)
        if (b->atom1 == atom || b->atom2 == atom)
            ++neighbours;
    return neighbours == 3;
}

int Model::getNBondsForNitrogen(int count, const AtomPtr& atom) const {
    const BondVector atomBonds = findBonds(atom);
    if (atomBonds.empty())
        return count;
    int64_t sum = 0;
    for (const BondPtr& b : atomBonds)
        sum += b->order;
    if (sum == 3) {
        if (count == 2)
            return 3;
        if (count == 3)
            return cycleWithDoubleBond(atom) ? 3 : 4;
    }
    return count;
}

bool Model::cycleWithDoubleBond(const AtomPtr& atom) const {
    for (const BondPtr& b : findBonds(atom))
        if (tryNextBond(atom, atom, b, {}))
            return true;
    return false;
}

// A depth-first walk of at most six bonds that only refuses to go straight back along the bond it
// came by; it closes rings of three to six atoms through the start.
bool Model::tryNextBond(const AtomPtr& start, const AtomPtr& current, const BondPtr& bond,
                        BondVector path) const {
    if (path.size() >= 6)
        return false;
    const AtomPtr& next = bond->atom1 == current ? bond->atom2 : bond->atom1;
    if (next == start) {
        for (const BondPtr& b : path)
            if (b->order == 2)
                return true;
        return false;
    }
    path.push_back(bond);
    for (const BondPtr& b : findBonds(next)) {
        if (b == bond)
            continue;
        if (tryNextBond(start, next, b, path))
            return true;
    }
    return false;
}

BondPtr Model::findConjugatedBond(const BondPtr& bond) const {
    const ElementPtr carbon = findElementByName("C");
    const ElementPtr hydrogen = findElementByName("H");
    BondPtr toCarbon, toHydrogen, toOther;
    for (const BondPtr& b : bonds) {
        if (b == bond)
            continue;
        AtomPtr far;
        if (b->atom1 == bond->atom1 || b->atom1 == bond->atom2)
            far = b->atom2;
        else if (b->atom2 == bond->atom1 || b->atom2 == bond->atom2)
            far = b->atom1;
        else
            continue;
        // A later bond of the same class replaces an earlier one.
        if (carbon && far->element == carbon)
            toCarbon = b;
        else if (hydrogen && far->element == hydrogen)
            toHydrogen = b;
        else
            toOther = b;
    }
    if (toCarbon)
        return toCarbon;
    if (toOther)
        return toOther;
    return toHydrogen;
}

} // namespace KV
