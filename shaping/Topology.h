// A snapshot of the molecule's connectivity with a store of term values, built while the model
// is locked, so that the terms of an atom are found without rescanning the bond list and a term
// whose atoms have not moved is not evaluated again. Neighbour lists keep bond-list order,
// exactly as the model's neighbour query gives them.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "model/Model.h"
#include "shaping/Terms.h"

namespace KV {

// The ideal angle at `centre` for a term whose centre has `neighbourCount` neighbours.
float idealAngleAt(Model& model, const AtomPtr& centre, int neighbourCount,
                   const ElementPtr& nitrogen);

// The configured length of the bond's order and element pair, 0 when there is none.
float configuredBondLength(const Model& model, const Bond& bond);

struct Topology {
    static constexpr uint32_t UNKNOWN_BITS = 0x7fa0beefu;
    // Nodes are the atoms of the atom list (each once) followed by any atom that only a bond
    // names.
    std::vector<Atom*> nodes;
    std::vector<const Element*> nodeElement;
    std::vector<glm::vec3> pos;
    std::vector<uint32_t> first;    // neighbours of node v: adj[first[v] .. first[v + 1])
    std::vector<uint32_t> adj;      // neighbour node, in bond-list order
    std::vector<uint32_t> adjBond;  // the bond that gives that neighbour
    std::vector<uint32_t> twin;     // place of v in the neighbour's own list, for the same bond
    std::vector<uint32_t> atomNode; // atoms[i] -> node
    std::vector<const Bond*> bondPtr;
    std::vector<int32_t> bondOrder;
    std::vector<uint32_t> bondNode1; // bonds[b].atom1 -> node
    std::vector<uint32_t> bondNode2; // bonds[b].atom2 -> node
    std::vector<float> bondLength;   // ideal length of bonds[b], 0 when none is configured
    std::vector<float> ideal;        // ideal angle at a node with its own neighbour count
    std::vector<uint8_t> flat;       // node carries an out-of-plane term
    float kDistance = 0.0f;
    float kAngle = 0.0f;
    float kPlanar = 0.0f;
    float kStaggered = 0.0f;
    float kOutOfPlane = 0.0f;
    // No force constant is negative (nor NaN), so no term is below 0.
    bool nonNegative = true;

    // Term numbering: bond b is term b; the torsion about bond b with outer atoms at places p
    // (among atom1's neighbours) and q (among atom2's) is torsionBase[b] + p * degree(atom2) + q;
    // the angle at c between neighbour places i < j is angleBase[c] + pairIndex(i, j, degree);
    // the out-of-plane term at c is flatId[c].
    std::vector<uint32_t> torsionBase;
    std::vector<uint32_t> angleBase;
    std::vector<uint32_t> flatId;
    // Term values at the current positions, or UNKNOWN. Values are kept only for simple graphs
    // (no bond from an atom to itself, no two bonds between the same atoms), where the terms an
    // atom's trial visits are all the terms that contain it.
    bool reuse = true;
    std::vector<float> value;
    // A signalling NaN: arithmetic only ever produces quiet ones, so no term takes this value.
    static inline const float UNKNOWN = std::bit_cast<float>(UNKNOWN_BITS);

    // The caller holds the model's mutex.
    explicit Topology(Model& model);

    // The direction count of a nitrogen node: the model's getNBondsForNitrogen(count, atom),
    // answered from the neighbour lists instead of bond-list scans.
    int nitrogenDirections(int count, uint32_t v) const;
    bool onRingWithDoubleBond(uint32_t v) const;

    // Same atoms, bonds, elements and positions as when this snapshot was taken or last kept.
    bool matches(const Model& model) const;

    uint32_t degree(uint32_t v) const { return first[v + 1] - first[v]; }
    const uint32_t* begin(uint32_t v) const { return adj.data() + first[v]; }
    const uint32_t* end(uint32_t v) const { return adj.data() + first[v + 1]; }
    terms::TorsionKind torsionKind(uint32_t b, uint32_t c) const {
        return terms::torsionKind(degree(b), degree(c));
    }
    static uint32_t pairIndex(uint32_t i, uint32_t j, uint32_t degree) {
        return i * (2 * degree - i - 1) / 2 + (j - i - 1);
    }
    uint32_t torsionId(uint32_t b, uint32_t p, uint32_t q) const {
        return torsionBase[b] + p * degree(bondNode2[b]) + q;
    }
    uint32_t angleId(uint32_t c, uint32_t i, uint32_t j) const {
        return i < j ? angleBase[c] + pairIndex(i, j, degree(c))
                     : angleBase[c] + pairIndex(j, i, degree(c));
    }

    // The stored value of a term, or `compute()` stored for next time.
    template <typename F> float term(uint32_t id, F compute) {
        if (reuse && std::bit_cast<uint32_t>(value[id]) != UNKNOWN_BITS)
            return value[id];
        const float v = compute();
        if (reuse)
            value[id] = v;
        return v;
    }
    void forget(uint32_t id) { value[id] = UNKNOWN; }
};

// The model's snapshot, rebuilt when the molecule changed since it was taken.
Topology& currentTopology(Model& model);

} // namespace KV
