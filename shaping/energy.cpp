// Force-field terms and the total energy of the molecule.
#include <mutex>

#include "model/Model.h"
#include "shaping/Terms.h"
#include "shaping/Topology.h"

namespace KV {

namespace {

int placeOf(const AtomVector& list, const AtomPtr& atom) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == atom)
            return int(i);
    return -1;
}

} // namespace

float Model::calcBondEnergy(BondPtr bond, AtomPtr atom, glm::vec3 displacement) {
    AtomVector list{bond->atom1, bond->atom2};
    auto p = getPositionsFromAtomList(list, placeOf(list, atom), displacement);
    return terms::bond(terms::constant(stiffness, "Distance"), configuredBondLength(*this, *bond),
                       p[0], p[1]);
}

float Model::calcAngleEnergy(AtomVector atoms, int neighbourCount, int movedIndex,
                             glm::vec3 displacement) {
    float ideal = idealAngleAt(*this, atoms[1], neighbourCount, findElementByName("N"));
    auto p = getPositionsFromAtomList(atoms, movedIndex, displacement);
    return terms::angle(terms::constant(stiffness, "Angle"), ideal, p[0], p[1], p[2]);
}

float Model::calcTorsionEnergy(AtomVector atoms, int movedIndex, glm::vec3 displacement) {
    auto kind = terms::torsionKind(findNeighbors(atoms[1]).size(), findNeighbors(atoms[2]).size());
    if (kind == terms::TorsionKind::None)
        return 0.0f;
    auto p = getPositionsFromAtomList(atoms, movedIndex, displacement);
    return terms::torsion(kind, terms::constant(stiffness, "TorsionSp2Sp2"),
                          terms::constant(stiffness, "TorsionSp3Sp3"), p[0], p[1], p[2], p[3]);
}

float Model::calcOutOfPlaneEnergy(AtomVector atoms, int movedIndex, glm::vec3 displacement) {
    auto p = getPositionsFromAtomList(atoms, movedIndex, displacement);
    return terms::outOfPlane(terms::constant(stiffness, "OutOfPlane"), p[0], p[1], p[2], p[3]);
}

// Bonds (each followed by the torsions about it), then the angles and the out-of-plane term of
// each atom, all summed in single precision in that order. Torsions about a bond of no torsion
// kind are exactly 0 and are skipped: adding 0 never changes a sum that starts at +0.
float Model::getEnergy() {
    std::lock_guard lock(mutex);
    const Topology t(*this);
    float energy = 0.0f;
    for (size_t b = 0; b < bonds.size(); ++b) {
        const uint32_t a1 = t.bondNode1[b], a2 = t.bondNode2[b];
        energy += terms::bond(t.kDistance, t.bondLength[b], t.pos[a1], t.pos[a2]);
        const auto kind = t.torsionKind(a1, a2);
        if (kind == terms::TorsionKind::None)
            continue;
        for (const uint32_t* x = t.begin(a1); x != t.end(a1); ++x) {
            if (*x == a2)
                continue;
            for (const uint32_t* y = t.begin(a2); y != t.end(a2); ++y) {
                if (*y == a1)
                    continue;
                energy += terms::torsion(kind, t.kPlanar, t.kStaggered, t.pos[*x], t.pos[a1],
                                         t.pos[a2], t.pos[*y]);
            }
        }
    }
    for (const uint32_t c : t.atomNode) {
        const uint32_t* n = t.begin(c);
        const uint32_t count = t.degree(c);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                energy += terms::angle(t.kAngle, t.ideal[c], t.pos[n[i]], t.pos[c], t.pos[n[j]]);
        if (t.flat[c])
            energy +=
                terms::outOfPlane(t.kOutOfPlane, t.pos[n[0]], t.pos[n[1]], t.pos[n[2]], t.pos[c]);
    }
    return energy;
}

} // namespace KV
