// A plain transcription of the energy sum and the optimisation step: every term looked up
// afresh with the model's neighbour and bond-list queries, in the order of their definitions.
// The tests compare the model against it bit for bit; the benchmark times it for comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/random.hpp>

#include "model/Model.h"

namespace shaping_test {

using KV::AtomPtr;
using KV::AtomVector;
using KV::BondPtr;

// Holds only a reference to the model, so every query goes to the live molecule and step() writes
// positions and the fluctuation fields of that same model.
struct Reference {
    KV::Model& m;

    // Looks a force constant up by name; a name missing from the stiffness map gives 0, which
    // turns every term of that kind into exactly 0.
    float constant(const std::string& name) const {
        auto it = m.stiffness.find(name);
        return it == m.stiffness.end() ? 0.0f : it->second;
    }

    // Bond stretch k·(length − ideal)². The atom is matched against both ends to pick which one
    // takes the offset d; a null or unrelated atom gives -1, so neither end moves. Example: with a
    // Distance constant of 1, a length of 1.6 and an ideal of 1.5, the term is about 0.01.
    float bond(const BondPtr& bond, const AtomPtr& atom, glm::vec3 d) const {
        AtomVector list{bond->atom1, bond->atom2};
        int moved = atom == bond->atom1 ? 0 : atom == bond->atom2 ? 1 : -1;
        auto p = KV::Model::getPositionsFromAtomList(list, moved, d);
        float length = glm::length(p[1] - p[0]);
        float ideal = 0.0f;
        // Orders outside 1..3 and element pairs missing from the table leave the ideal at 0, so
        // such a bond is pulled towards zero length.
        if (bond->order >= 1 && bond->order <= 3) {
            // The tables are indexed by order − 1: a double bond reads table 1.
            auto& table = m.bondLengths[size_t(bond->order - 1)];
            auto it =
                table.find(KV::ElementPair::create(bond->atom1->element, bond->atom2->element));
            if (it != table.end())
                ideal = it->second;
        }
        return constant("Distance") * ((length - ideal) * (length - ideal));
    }

    float angle(const AtomVector& atoms, int n, int moved, glm::vec3 d) const {
        const auto& element = atoms[1]->element;
        // Picks the number of directions u at the centre: elements in alwaysSp3 take 3, others
        // their neighbour count capped at 4, alwaysSp4 overrides both with 4, and nitrogen is then
        // adjusted by the model. A centre with five neighbours gets u = 4.
        int u = m.alwaysSp3.count(element) ? 3 : std::min(n, 4);
        if (m.alwaysSp4.count(element))
            u = 4;
        if (element == m.findElementByName("N"))
            u = m.getNBondsForNitrogen(u, atoms[1]);
        // idealAngles is indexed by u − 2, so u = 2 reads entry 0 and u = 4 reads entry 2.
        float ideal = m.idealAngles[size_t(u - 2)];
        auto p = KV::Model::getPositionsFromAtomList(atoms, moved, d);
        // The clamp keeps acos inside its domain when rounding pushes the dot product of two unit
        // vectors just past ±1, which would otherwise give NaN.
        float c = glm::clamp(glm::dot(glm::normalize(p[0] - p[1]), glm::normalize(p[2] - p[1])),
                             -1.0f, 1.0f);
        float theta = std::acos(c);
        return constant("Angle") * ((theta - ideal) * (theta - ideal));
    }

    // Only two shapes of central bond carry a torsion: both central atoms with three neighbours
    // (planar) or both with four (staggered). Any other pair of counts returns 0 before positions
    // are computed.
    float torsion(const AtomVector& atoms, int moved, glm::vec3 d) const {
        size_t nB = m.findNeighbors(atoms[1]).size();
        size_t nC = m.findNeighbors(atoms[2]).size();
        bool planar = nB == 3 && nC == 3;
        bool staggered = nB == 4 && nC == 4;
        if (!planar && !staggered)
            return 0.0f;
        auto p = KV::Model::getPositionsFromAtomList(atoms, moved, d);
        glm::vec3 e1 = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[1]));
        glm::vec3 e2 = glm::normalize(glm::cross(p[2] - p[1], p[3] - p[2]));
        // phi is the angle between the two plane normals, in [0, π]; its sign is lost, which does
        // not matter because both cosine terms below are even in phi.
        float phi = std::acos(glm::clamp(glm::dot(e1, e2), -1.0f, 1.0f));
        if (planar)
            return constant("TorsionSp2Sp2") * (1.0f - std::cos(2.0f * phi));
        // 1 + cos 3φ is 0 at 60° and 180° and reaches 2k at 0° and 120°.
        return constant("TorsionSp3Sp3") * (1.0f + std::cos(3.0f * phi));
    }

    // The list holds three neighbours and then the centre at index 3; h is the signed distance of
    // the centre from the plane of the neighbours, squared in the term.
    float outOfPlane(const AtomVector& atoms, int moved, glm::vec3 d) const {
        auto p = KV::Model::getPositionsFromAtomList(atoms, moved, d);
        glm::vec3 n = glm::normalize(glm::cross(p[1] - p[0], p[2] - p[0]));
        float h = glm::dot(n, p[3] - p[0]);
        return constant("OutOfPlane") * (h * h);
    }

    // Visits every term of the molecule in the order of the total; `add` gets the value of the
    // transcription and the value of the model's own term function.
    void eachTerm(const std::function<void(float, float)>& add) const {
        // Both functions get the same list, index and offset, so a mismatch in a test points at
        // one single term.
        const glm::vec3 zero(0.0f);
        for (const auto& b : m.bonds) {
            add(bond(b, nullptr, zero), m.calcBondEnergy(b, nullptr, zero));
            // Torsions are enumerated per bond as x–atom1–atom2–y, skipping only the bond partner
            // at each end; every bond in the list, doubled ones included, is visited separately.
            for (const auto& x : m.findNeighbors(b->atom1)) {
                if (x == b->atom2)
                    continue;
                for (const auto& y : m.findNeighbors(b->atom2)) {
                    if (y == b->atom1)
                        continue;
                    AtomVector t{x, b->atom1, b->atom2, y};
                    add(torsion(t, -1, zero), m.calcTorsionEnergy(t, -1, zero));
                }
            }
        }
        for (const auto& c : m.atoms) {
            auto n = m.findNeighbors(c);
            for (size_t i = 0; i < n.size(); ++i)
                for (size_t j = i + 1; j < n.size(); ++j) {
                    AtomVector a{n[i], c, n[j]};
                    add(angle(a, int(n.size()), -1, zero),
                        m.calcAngleEnergy(a, int(n.size()), -1, zero));
                }
            // n[0], n[1] and n[2] are read, so this branch requires the centre to have at least
            // three neighbours whenever needsOutOfPlane is true.
            if (m.needsOutOfPlane(c)) {
                AtomVector o{n[0], n[1], n[2], c};
                add(outOfPlane(o, -1, zero), m.calcOutOfPlaneEnergy(o, -1, zero));
            }
        }
    }

    // Sums only the transcription's values, in the fixed visiting order; float addition is not
    // associative, so keeping that order is what allows a bit-for-bit comparison with the model's
    // total.
    float energy() const {
        float e = 0.0f;
        eachTerm([&](float term, float) { e += term; });
        return e;
    }

    // For each atom in turn, draws a random offset, sums every term that involves the atom with
    // and without the offset, and keeps the offset only if the sum drops. Atoms are moved in place
    // as the loop goes, so later atoms are evaluated against the already moved ones.
    void step(bool first) {
        // Automatic schedule: the first step resets to 1.0 with a count of 0; every later step
        // counts, and the 100th halves the fluctuation, wrapping to 1.0 below 0.01. Example: 1.0
        // halved six times is 0.015625, and the next halving gives 0.0078125 < 0.01, so the value
        // returns to 1.0.
        if (m.fluctAuto) {
            if (first) {
                m.fluct = 1.0f;
                m.fluctSteps = 0;
            } else {
                m.fluctSteps = m.fluctSteps + 1;
                if (m.fluctSteps == 100) {
                    m.fluctSteps = 0;
                    float halved = m.fluct / 2.0f;
                    m.fluct = halved < 0.01f ? 1.0f : halved;
                }
            }
        }
        const glm::vec3 zero(0.0f);
        for (const auto& x : m.atoms) {
            // One draw per atom, even for atoms without terms; the tests reseed std::srand
            // identically before this and the model's step, so both must draw in the same order.
            glm::vec3 d = glm::ballRand(m.fluct.load());
            float before = 0.0f, after = 0.0f;
            // Scans the whole bond list for bonds with x at either end.
            for (const auto& b : m.bonds)
                if (b->atom1 == x || b->atom2 == x) {
                    before += bond(b, x, zero);
                    after += bond(b, x, d);
                }
            auto n = m.findNeighbors(x);
            // Angles centred at x have x at index 1. Torsions n[i]–x–n[j]–k (x second) and
            // k–n[i]–x–n[j] (x third) together cover each central bond through x once per
            // unordered neighbour pair.
            for (size_t i = 0; i < n.size(); ++i)
                for (size_t j = i + 1; j < n.size(); ++j) {
                    AtomVector a{n[i], x, n[j]};
                    before += angle(a, int(n.size()), -1, zero);
                    after += angle(a, int(n.size()), 1, d);
                    for (const auto& k : m.findNeighbors(n[j])) {
                        if (k == x)
                            continue;
                        AtomVector t{n[i], x, n[j], k};
                        before += torsion(t, -1, zero);
                        after += torsion(t, 1, d);
                    }
                    for (const auto& k : m.findNeighbors(n[i])) {
                        if (k == x)
                            continue;
                        AtomVector t{k, n[i], x, n[j]};
                        before += torsion(t, -1, zero);
                        after += torsion(t, 2, d);
                    }
                }
            // Terms where x is an end atom: angles x–mid–k centred at a neighbour, using mid's own
            // neighbour count, and torsions x–mid–k–l with x at index 0.
            for (const auto& mid : n)
                for (const auto& k : m.findNeighbors(mid)) {
                    if (k == x)
                        continue;
                    AtomVector a{x, mid, k};
                    int count = int(m.findNeighbors(mid).size());
                    before += angle(a, count, -1, zero);
                    after += angle(a, count, 0, d);
                    for (const auto& l : m.findNeighbors(k)) {
                        if (l == mid)
                            continue;
                        AtomVector t{x, mid, k, l};
                        before += torsion(t, -1, zero);
                        after += torsion(t, 0, d);
                    }
                }
            // Out-of-plane term with x as the centre at index 3.
            if (m.needsOutOfPlane(x)) {
                AtomVector o{n[0], n[1], n[2], x};
                before += outOfPlane(o, -1, zero);
                after += outOfPlane(o, 3, d);
            }
            // Out-of-plane terms centred at a neighbour, where place is the index of x among that
            // centre's first three neighbours.
            for (const auto& mid : n)
                if (m.needsOutOfPlane(mid)) {
                    auto p = m.findNeighbors(mid);
                    AtomVector o{p[0], p[1], p[2], mid};
                    int place = p[0] == x ? 0 : p[1] == x ? 1 : 2;
                    before += outOfPlane(o, -1, zero);
                    after += outOfPlane(o, place, d);
                }
            // Strictly lower only: a move that leaves the sum equal, as when every constant is 0,
            // is refused. The whole sum is finished before this comparison.
            if (after < before)
                x->position += d;
        }
    }
};

} // namespace shaping_test
