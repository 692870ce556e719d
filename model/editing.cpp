// Adding, removing and changing atoms and bonds, and the bond rule.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "Model.h"
#include "Valence.h"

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
    if (o == 0 || !model.bondListed(a->element, b->element, o))
        return false;
    const uint32_t vA = bondValence(*a);
    const uint32_t vB = bondValence(*b);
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

// removeAtomBonds for each atom of `order` in turn (each atom listed once), without rescanning
// the whole list per atom. One two-ended exchange over n bonds of which k touch the atom leaves
// the boundary at m = n - k and pairs the touching bonds before m, ascending, with the other
// bonds from m on, descending; the touching bonds already at or after m stay. So each atom
// costs only its own bonds and the k places after the boundary. The removed bonds are appended
// to `removed`, atom by atom, in the order of the list's tail.
void removeBondsOfAtoms(BondVector& bonds, const std::vector<const Atom*>& order,
                        BondVector* removed) {
    if (bonds.empty() || order.empty())
        return;
    std::unordered_map<const Atom*, uint32_t> slot;
    slot.reserve(order.size());
    for (const Atom* atom : order)
        slot.try_emplace(atom, uint32_t(slot.size()));
    // The bonds of each listed atom, as positions in the original list.
    std::vector<std::vector<uint32_t>> own(slot.size());
    for (uint32_t i = 0; i < bonds.size(); ++i) {
        const Bond& b = *bonds[i];
        auto s1 = slot.find(b.atom1.get());
        if (s1 != slot.end())
            own[s1->second].push_back(i);
        if (b.atom2 != b.atom1) {
            auto s2 = slot.find(b.atom2.get());
            if (s2 != slot.end())
                own[s2->second].push_back(i);
        }
    }

    constexpr uint32_t GONE = UINT32_MAX;
    std::vector<uint32_t> list(bonds.size());  // place -> original position
    std::vector<uint32_t> place(bonds.size()); // original position -> place, or GONE
    for (uint32_t i = 0; i < bonds.size(); ++i)
        list[i] = place[i] = i;
    std::vector<uint8_t> touching(bonds.size(), 0);
    std::vector<uint32_t> gone;
    std::vector<uint32_t> before, after;
    std::vector<bool> done(slot.size(), false);
    for (const Atom* atom : order) {
        const uint32_t s = slot[atom];
        if (done[s])
            continue;
        done[s] = true;
        const uint32_t n = uint32_t(list.size());
        before.clear();
        uint32_t k = 0;
        for (uint32_t b : own[s]) {
            if (place[b] == GONE)
                continue;
            touching[b] = 1;
            ++k;
        }
        if (k == 0)
            continue;
        const uint32_t m = n - k;
        for (uint32_t b : own[s])
            if (touching[b] && place[b] < m)
                before.push_back(place[b]);
        std::sort(before.begin(), before.end());
        after.clear();
        for (uint32_t p = n; p-- > m && after.size() < before.size();)
            if (!touching[list[p]])
                after.push_back(p);
        for (size_t i = 0; i < before.size(); ++i) {
            std::swap(list[before[i]], list[after[i]]);
            place[list[before[i]]] = before[i];
            place[list[after[i]]] = after[i];
        }
        for (uint32_t p = m; p < n; ++p) {
            const uint32_t b = list[p];
            touching[b] = 0;
            place[b] = GONE;
            gone.push_back(b);
        }
        list.resize(m);
    }

    if (removed) {
        removed->reserve(removed->size() + gone.size());
        for (uint32_t b : gone)
            removed->push_back(bonds[b]);
    }
    BondVector kept;
    kept.reserve(list.size());
    for (uint32_t b : list)
        kept.push_back(std::move(bonds[b]));
    bonds = std::move(kept);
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
    // The outcome of do_delAtom for each listed atom in turn, in one pass over the atoms and one
    // over the bonds. An atom is removed once per listing while the model still holds it.
    struct Count {
        size_t inModel = 0;
        size_t toRemove = 0;
    };
    std::unordered_map<const Atom*, Count> counts;
    counts.reserve(list.size());
    for (const AtomPtr& atom : list)
        counts.try_emplace(atom.get());
    for (const AtomPtr& atom : atoms) {
        auto it = counts.find(atom.get());
        if (it != counts.end())
            ++it->second.inModel;
    }

    Fragment all;
    std::vector<const Atom*> order;
    for (AtomPtr& atom : list) {
        Count& c = counts[atom.get()];
        if (c.toRemove == c.inModel)
            continue;
        if (c.toRemove++ == 0)
            order.push_back(atom.get());
        all.first.push_back(std::move(atom));
    }
    if (all.first.empty())
        return all;

    removeBondsOfAtoms(bonds, order, &all.second);
    // Each removal takes the first remaining occurrence, keeping the order of the other atoms.
    std::erase_if(atoms, [&](const AtomPtr& atom) {
        auto it = counts.find(atom.get());
        if (it == counts.end() || it->second.toRemove == 0)
            return false;
        --it->second.toRemove;
        return true;
    });
    for (const AtomPtr& atom : all.first)
        selection.erase(atom);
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
    std::vector<const Atom*> order;
    order.reserve(selection.size());
    for (const AtomPtr& atom : selection)
        order.push_back(atom.get());
    removeBondsOfAtoms(bonds, order, nullptr);
    for (const AtomPtr& atom : selection)
        atom->element = element;
}

void Model::setCharges(const AtomVector& list, const std::vector<int32_t>& charges) {
    std::lock_guard lock(mutex);
    const size_t n = std::min(list.size(), charges.size());
    for (size_t i = 0; i < n; ++i)
        if (list[i])
            list[i]->charge = std::clamp(charges[i], Atom::MIN_CHARGE, Atom::MAX_CHARGE);
}

} // namespace KV
