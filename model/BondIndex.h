// Per-atom bond-order sums and the set of bonded atom pairs of a bond list, so that the bond rule
// can be applied to many bonds in a row without rescanning the list for each one.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "Model.h"
#include "Valence.h"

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

    // The bond rule for a new bond a-b of the given order against the indexed bonds: the pair
    // must be listed for that order and neither atom may exceed its valence. A bond from an atom
    // to itself, or a second bond between two bonded atoms, is refused. With no bond between a
    // and b yet, the order sums are exactly what a scan of the bond list would add up.
    bool allows(const Model& model, const AtomPtr& a, const AtomPtr& b, int32_t order) {
        if (!a || !b || a == b || order < 1 || order > 3)
            return false;
        if (bonded(a.get(), b.get()) || !listed(model, a->element, b->element, order))
            return false;
        const uint64_t o = uint64_t(order);
        return o + orderSum(a.get()) <= bondValence(*a) && o + orderSum(b.get()) <= bondValence(*b);
    }

  private:
    // Table lookups hash the elements' contents; remember the answer per element pair and order.
    bool listed(const Model& model, const ElementPtr& e1, const ElementPtr& e2, int32_t order) {
        TableKey k{e1.get(), e2.get(), order};
        auto it = tableCache.find(k);
        if (it != tableCache.end())
            return it->second;
        bool found = model.bondListed(e1, e2, unsigned(order));
        tableCache.emplace(k, found);
        return found;
    }

    struct TableKey {
        const Element* e1;
        const Element* e2;
        int32_t order;
        bool operator==(const TableKey&) const = default;
    };
    struct TableKeyHash {
        size_t operator()(const TableKey& k) const noexcept {
            return std::hash<const Element*>{}(k.e1) * 31 + std::hash<const Element*>{}(k.e2) * 7 +
                   size_t(k.order);
        }
    };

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
    std::unordered_map<TableKey, bool, TableKeyHash> tableCache;
};

} // namespace KV
