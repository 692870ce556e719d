// Per-atom bond-order sums and the set of bonded atom pairs of a bond list, so that the bond rule
// can be applied to many bonds in a row without rescanning the list for each one.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "Model.h"

namespace KV {

class BondIndex {
  public:
    BondIndex() = default;
    explicit BondIndex(const BondVector& bonds) {
        sums.reserve(bonds.size() * 2);
        pairs.reserve(bonds.size());
        for (const BondPtr& b : bonds)
            add(*b);
    }

    // Like the list scan of the bond rule: a bond counts once for each distinct atom it touches.
    void add(const Bond& b) {
        sums[b.atom1.get()] += uint64_t(int64_t(b.order));
        if (b.atom2 != b.atom1)
            sums[b.atom2.get()] += uint64_t(int64_t(b.order));
        pairs.insert(key(b.atom1.get(), b.atom2.get()));
    }

    // Sum of the orders of the bonds that touch the atom, as an unsigned 64-bit wrap-around sum.
    uint64_t orderSum(const Atom* a) const {
        auto it = sums.find(a);
        return it == sums.end() ? 0 : it->second;
    }

    bool bonded(const Atom* a, const Atom* b) const { return pairs.count(key(a, b)) != 0; }

  private:
    struct Key {
        const Atom* low;
        const Atom* high;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            size_t h = std::hash<const Atom*>{}(k.low);
            return h ^
                   (std::hash<const Atom*>{}(k.high) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
        }
    };
    static Key key(const Atom* a, const Atom* b) {
        return std::less<const Atom*>{}(a, b) ? Key{a, b} : Key{b, a};
    }

    std::unordered_map<const Atom*, uint64_t> sums;
    std::unordered_set<Key, KeyHash> pairs;
};

// The bond rule for a new bond a-b of the given order against the bonds held by `index`, where
// no bond between a and b exists yet: the pair must be listed for that order and neither atom may
// exceed its valence. Self-bonds and second bonds between bonded atoms are refused.
inline bool bondRuleHolds(const Model& model, const AtomPtr& a, const AtomPtr& b, int32_t order,
                          const BondIndex& index) {
    if (!a || !b || a == b || order < 1 || order > 3)
        return false;
    if (index.bonded(a.get(), b.get()))
        return false;
    if (model.getBondTypes(unsigned(order)).count(ElementPair::create(a->element, b->element)) == 0)
        return false;
    const uint64_t o = uint64_t(order);
    return o + index.orderSum(a.get()) <= a->element->valence &&
           o + index.orderSum(b.get()) <= b->element->valence;
}

} // namespace KV
