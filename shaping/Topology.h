// A snapshot of the molecule's connectivity, built once per energy sum or optimisation step
// while the model is locked, so that the terms of an atom are found without rescanning the bond
// list. Neighbour lists keep bond-list order, exactly as the model's neighbour query gives them.
#pragma once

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
    // Nodes are the atoms of the atom list (each once) followed by any atom that only a bond
    // names.
    std::vector<const AtomPtr*> nodes;
    std::vector<glm::vec3> pos;
    std::vector<uint32_t> first;     // neighbours of node v: adj[first[v] .. first[v + 1])
    std::vector<uint32_t> adj;       // neighbour node, in bond-list order
    std::vector<uint32_t> adjBond;   // the bond that gives that neighbour
    std::vector<uint32_t> atomNode;  // atoms[i] -> node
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

    // The caller holds the model's mutex.
    explicit Topology(Model& model);

    uint32_t degree(uint32_t v) const { return first[v + 1] - first[v]; }
    const uint32_t* begin(uint32_t v) const { return adj.data() + first[v]; }
    const uint32_t* end(uint32_t v) const { return adj.data() + first[v + 1]; }
    terms::TorsionKind torsionKind(uint32_t b, uint32_t c) const {
        return terms::torsionKind(degree(b), degree(c));
    }
};

} // namespace KV
