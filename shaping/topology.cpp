// Connectivity snapshot for the energy sum and the optimisation step.
#include "shaping/Topology.h"

#include <algorithm>
#include <unordered_map>

namespace KV {

float idealAngleAt(Model& model, const AtomPtr& centre, int neighbourCount,
                   const ElementPtr& nitrogen) {
    const ElementPtr& element = centre->element;
    // Five or more neighbours count as four directions.
    int directions = model.alwaysSp3.count(element) ? 3 : std::min(neighbourCount, 4);
    if (model.alwaysSp4.count(element))
        directions = 4;
    if (nitrogen && element == nitrogen)
        directions = model.getNBondsForNitrogen(directions, centre);
    if (model.idealAngles.empty())
        return 0.0f;
    // A centre with fewer than two directions forms no angle; keep the index in range anyway.
    int last = int(model.idealAngles.size()) + 1;
    directions = std::clamp(directions, 2, last);
    return model.idealAngles[size_t(directions - 2)];
}

namespace {

float lookUpLength(const Model& model, const Bond& bond) {
    if (bond.order < 1 || size_t(bond.order) > model.bondLengths.size())
        return 0.0f;
    const BondTable& table = model.bondLengths[size_t(bond.order - 1)];
    auto it = table.find(ElementPair::create(bond.atom1->element, bond.atom2->element));
    return it == table.end() ? 0.0f : it->second;
}

} // namespace

Topology::Topology(Model& model) {
    const AtomVector& atoms = model.atoms;
    const BondVector& bonds = model.bonds;

    std::unordered_map<const Atom*, uint32_t> index;
    index.reserve(atoms.size() * 2);
    nodes.reserve(atoms.size());
    auto nodeOf = [&](const AtomPtr& atom) {
        auto [it, added] = index.try_emplace(atom.get(), uint32_t(nodes.size()));
        if (added)
            nodes.push_back(&atom);
        return it->second;
    };
    atomNode.resize(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        atomNode[i] = nodeOf(atoms[i]);
    bondNode1.resize(bonds.size());
    bondNode2.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) {
        bondNode1[b] = nodeOf(bonds[b]->atom1);
        bondNode2[b] = nodeOf(bonds[b]->atom2);
    }

    const size_t count = nodes.size();
    pos.resize(count);
    for (size_t v = 0; v < count; ++v)
        pos[v] = (*nodes[v])->position;

    // Neighbour lists in bond-list order; a bond from an atom to itself is listed once.
    first.assign(count + 1, 0);
    for (size_t b = 0; b < bonds.size(); ++b) {
        ++first[bondNode1[b] + 1];
        if (bondNode2[b] != bondNode1[b])
            ++first[bondNode2[b] + 1];
    }
    for (size_t v = 0; v < count; ++v)
        first[v + 1] += first[v];
    adj.resize(first[count]);
    adjBond.resize(first[count]);
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t b = 0; b < bonds.size(); ++b) {
        uint32_t a1 = bondNode1[b], a2 = bondNode2[b];
        adj[fill[a1]] = a2;
        adjBond[fill[a1]++] = uint32_t(b);
        if (a2 != a1) {
            adj[fill[a2]] = a1;
            adjBond[fill[a2]++] = uint32_t(b);
        }
    }

    // Ideal lengths, memoised per order and element pair: molecules repeat a few kinds of bond.
    struct Known {
        int32_t order;
        const Element* e1;
        const Element* e2;
        float length;
    };
    std::vector<Known> known;
    bondLength.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) {
        const Bond& bond = *bonds[b];
        const Element* e1 = bond.atom1->element.get();
        const Element* e2 = bond.atom2->element.get();
        auto it = std::find_if(known.begin(), known.end(), [&](const Known& k) {
            return k.order == bond.order &&
                   ((k.e1 == e1 && k.e2 == e2) || (k.e1 == e2 && k.e2 == e1));
        });
        if (it == known.end()) {
            known.push_back({bond.order, e1, e2, lookUpLength(model, bond)});
            it = known.end() - 1;
        }
        bondLength[b] = it->length;
    }

    const ElementPtr nitrogen = model.findElementByName("N");
    const ElementPtr carbon = model.findElementByName("C");
    ideal.assign(count, 0.0f);
    flat.assign(count, 0);
    for (uint32_t v = 0; v < count; ++v) {
        const AtomPtr& atom = *nodes[v];
        if (degree(v) >= 2)
            ideal[v] = idealAngleAt(model, atom, int(degree(v)), nitrogen);
        flat[v] = carbon && degree(v) == 3 && atom->element == carbon;
    }

    kDistance = terms::constant(model.stiffness, "Distance");
    kAngle = terms::constant(model.stiffness, "Angle");
    kPlanar = terms::constant(model.stiffness, "TorsionSp2Sp2");
    kStaggered = terms::constant(model.stiffness, "TorsionSp3Sp3");
    kOutOfPlane = terms::constant(model.stiffness, "OutOfPlane");
}

float configuredBondLength(const Model& model, const Bond& bond) {
    return lookUpLength(model, bond);
}

} // namespace KV
