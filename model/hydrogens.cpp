// Automatic hydrogenation and the structure queries of drawing and shaping.
#include <glm/gtc/random.hpp>

#include <unordered_map>
#include <vector>

#include "Model.h"
#include "PeriodicTable.h"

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
        if (!element)
            continue;
        int64_t target = 0;
        const bool configuredHeavy = (heavy[0] && element == heavy[0]) ||
                                     (nitrogen && element == nitrogen) ||
                                     (heavy[2] && element == heavy[2]);
        if (configuredHeavy && atom->charge == 0) {
            // Nitrogen always counts as trivalent here.
            target = element == nitrogen ? 3 : int64_t(element->valence);
        } else if (configuredHeavy || !isConfigured(element)) {
            // A charged C, N or O takes the hydrogens of its isoelectronic neighbour (N+ four,
            // O- one); an element from outside the configuration its usual valence.
            const ElementData* data = PeriodicTable::byNumber(element->number);
            if (!data)
                continue;
            target = PeriodicTable::hydrogenValence(*data, atom->charge);
        } else {
            continue;
        }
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

namespace {

// Each atom's bonds in bond-list order, as findBonds lists them.
using BondLists = std::unordered_map<const Atom*, std::vector<const BondPtr*>>;

BondLists bondLists(const BondVector& bonds) {
    BondLists lists;
    lists.reserve(bonds.size() * 2);
    for (const BondPtr& b : bonds) {
        lists[b->atom1.get()].push_back(&b);
        if (b->atom2 != b->atom1)
            lists[b->atom2.get()].push_back(&b);
    }
    return lists;
}

// The walk of tryNextBond over prepared bond lists; `path` holds exactly the bonds of the calls
// above this one, as the copies passed down by tryNextBond would.
bool walk(const BondLists& lists, const Atom* start, const Atom* current, const BondPtr& bond,
          std::vector<const Bond*>& path) {
    if (path.size() >= 6)
        return false;
    const Atom* next = bond->atom1.get() == current ? bond->atom2.get() : bond->atom1.get();
    if (next == start) {
        for (const Bond* b : path)
            if (b->order == 2)
                return true;
        return false;
    }
    auto it = lists.find(next);
    if (it == lists.end())
        return false;
    path.push_back(bond.get());
    for (const BondPtr* b : it->second) {
        if (*b == bond)
            continue;
        if (walk(lists, start, next, *b, path))
            return true;
    }
    path.pop_back();
    return false;
}

} // namespace

// The same walks as tryNextBond, without rescanning the bond list at every step.
bool Model::cycleWithDoubleBond(const AtomPtr& atom) const {
    const BondLists lists = bondLists(bonds);
    auto it = lists.find(atom.get());
    if (it == lists.end())
        return false;
    std::vector<const Bond*> path;
    for (const BondPtr* b : it->second)
        if (walk(lists, atom.get(), atom.get(), *b, path))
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

namespace {

// Picks among the bonds that share an atom with `bond`, visited in bond-list order: the last one
// that leads to a carbon, else the last that leads to another element, else the last that leads
// to a hydrogen.
class ConjugatedPick {
  public:
    ConjugatedPick(const BondPtr& bond, ElementPtr carbon, ElementPtr hydrogen)
        : bond_(bond), carbon_(std::move(carbon)), hydrogen_(std::move(hydrogen)) {}

    void visit(const BondPtr& b) {
        if (b == bond_)
            return;
        AtomPtr far;
        if (b->atom1 == bond_->atom1 || b->atom1 == bond_->atom2)
            far = b->atom2;
        else if (b->atom2 == bond_->atom1 || b->atom2 == bond_->atom2)
            far = b->atom1;
        else
            return;
        // A later bond of the same class replaces an earlier one.
        if (carbon_ && far->element == carbon_)
            toCarbon_ = b;
        else if (hydrogen_ && far->element == hydrogen_)
            toHydrogen_ = b;
        else
            toOther_ = b;
    }

    BondPtr result() const {
        if (toCarbon_)
            return toCarbon_;
        if (toOther_)
            return toOther_;
        return toHydrogen_;
    }

  private:
    const BondPtr& bond_;
    ElementPtr carbon_, hydrogen_;
    BondPtr toCarbon_, toHydrogen_, toOther_;
};

} // namespace

BondPtr Model::findConjugatedBond(const BondPtr& bond) const {
    ConjugatedPick pick(bond, findElementByName("C"), findElementByName("H"));
    for (const BondPtr& b : bonds)
        pick.visit(b);
    return pick.result();
}

Model::AtomBondIndex Model::indexAtomBonds() const {
    AtomBondIndex index;
    index.reserve(atoms.size());
    for (uint32_t i = 0; i < bonds.size(); ++i) {
        index[bonds[i]->atom1.get()].push_back(i);
        if (bonds[i]->atom2 != bonds[i]->atom1)
            index[bonds[i]->atom2.get()].push_back(i);
    }
    return index;
}

BondPtr Model::findConjugatedBond(const BondPtr& bond, const AtomBondIndex& index) const {
    static const std::vector<uint32_t> none;
    auto listOf = [&](const Atom* a) -> const std::vector<uint32_t>& {
        auto it = index.find(a);
        return it == index.end() ? none : it->second;
    };
    const std::vector<uint32_t>& l1 = listOf(bond->atom1.get());
    const std::vector<uint32_t>& l2 = listOf(bond->atom2.get());
    ConjugatedPick pick(bond, findElementByName("C"), findElementByName("H"));
    // Merge the two ascending lists so the bonds are visited in bond-list order, each once.
    size_t i = 0, j = 0;
    while (i < l1.size() || j < l2.size()) {
        uint32_t next;
        if (j == l2.size() || (i < l1.size() && l1[i] < l2[j]))
            next = l1[i++];
        else if (i == l1.size() || l2[j] < l1[i])
            next = l2[j++];
        else {
            next = l1[i++];
            ++j;
        }
        pick.visit(bonds[next]);
    }
    return pick.result();
}

} // namespace KV
