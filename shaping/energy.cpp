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
// kind are exactly 0 and are skipped: adding 0 never changes a sum that starts at +0. Values of
// terms whose atoms have not moved since they were last evaluated are taken from the store.
float Model::getEnergy() {
    std::lock_guard lock(mutex);
    Topology& t = currentTopology(*this);
    const std::vector<glm::vec3>& p = t.pos;
    float energy = 0.0f;
    for (uint32_t b = 0; b < uint32_t(bonds.size()); ++b) {
        const uint32_t a1 = t.bondNode1[b], a2 = t.bondNode2[b];
        energy +=
            t.term(b, [&] { return terms::bond(t.kDistance, t.bondLength[b], p[a1], p[a2]); });
        const auto kind = t.torsionKind(a1, a2);
        if (kind == terms::TorsionKind::None)
            continue;
        const uint32_t* x = t.begin(a1);
        const uint32_t* y = t.begin(a2);
        for (uint32_t i = 0; i < t.degree(a1); ++i) {
            if (x[i] == a2)
                continue;
            for (uint32_t j = 0; j < t.degree(a2); ++j) {
                if (y[j] == a1)
                    continue;
                energy += t.term(t.torsionId(b, i, j), [&] {
                    return terms::torsion(kind, t.kPlanar, t.kStaggered, p[x[i]], p[a1], p[a2],
                                          p[y[j]]);
                });
            }
        }
    }
    for (const uint32_t c : t.atomNode) {
        const uint32_t* n = t.begin(c);
        const uint32_t count = t.degree(c);
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                energy += t.term(t.angleId(c, i, j), [&] {
                    return terms::angle(t.kAngle, t.ideal[c], p[n[i]], p[c], p[n[j]]);
                });
        if (t.flat[c])
            energy += t.term(t.flatId[c], [&] {
                return terms::outOfPlane(t.kOutOfPlane, p[n[0]], p[n[1]], p[n[2]], p[c]);
            });
    }
    return energy;
}

} // namespace KV
