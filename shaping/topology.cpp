// Connectivity snapshot and term store for the energy sum and the optimisation step.
#include "shaping/Topology.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace KV {

namespace {

// Direction count before the nitrogen correction.
int plainDirections(const Model& model, const ElementPtr& element, int neighbourCount) {
    // Five or more neighbours count as four directions.
    int directions = model.alwaysSp3.count(element) ? 3 : std::min(neighbourCount, 4);
    if (model.alwaysSp4.count(element))
        directions = 4;
    return directions;
}

float idealAngleFor(const Model& model, int directions) {
    if (model.idealAngles.empty())
        return 0.0f;
    // A centre with fewer than two directions forms no angle; keep the index in range anyway.
    const int last = int(model.idealAngles.size()) + 1;
    directions = std::clamp(directions, 2, last);
    return model.idealAngles[size_t(directions - 2)];
}

} // namespace

float idealAngleAt(Model& model, const AtomPtr& centre, int neighbourCount,
                   const ElementPtr& nitrogen) {
    const ElementPtr& element = centre->element;
    int directions = plainDirections(model, element, neighbourCount);
    if (nitrogen && element == nitrogen)
        directions = model.getNBondsForNitrogen(directions, centre);
    return idealAngleFor(model, directions);
}

float configuredBondLength(const Model& model, const Bond& bond) {
    if (bond.order < 1 || size_t(bond.order) > model.bondLengths.size())
        return 0.0f;
    const BondTable& table = model.bondLengths[size_t(bond.order - 1)];
    auto it = table.find(ElementPair::create(bond.atom1->element, bond.atom2->element));
    if (it != table.end())
        return it->second;
    // A bond to an element from outside the configuration: from the covalent radii.
    return model.idealBondLength(bond.atom1->element, bond.atom2->element, unsigned(bond.order));
}

namespace {

constexpr uint64_t MAX_STORED_TERMS = uint64_t(1) << 24;

bool repeats(const uint32_t* begin, const uint32_t* end) {
    const size_t n = size_t(end - begin);
    if (n <= 16) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (begin[i] == begin[j])
                    return true;
        return false;
    }
    std::vector<uint32_t> sorted(begin, end);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

} // namespace

Topology::Topology(Model& model) {
    const AtomVector& atoms = model.atoms;
    const BondVector& bonds = model.bonds;

    std::unordered_map<const Atom*, uint32_t> index;
    index.reserve(atoms.size() + atoms.size() / 2);
    std::vector<const AtomPtr*> handles; // for the queries that want the shared pointer
    handles.reserve(atoms.size());
    auto nodeOf = [&](const AtomPtr& atom) {
        auto [it, added] = index.try_emplace(atom.get(), uint32_t(handles.size()));
        if (added)
            handles.push_back(&atom);
        return it->second;
    };
    atomNode.resize(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        atomNode[i] = nodeOf(atoms[i]);
    bondNode1.resize(bonds.size());
    bondNode2.resize(bonds.size());
    bondPtr.resize(bonds.size());
    bondOrder.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) {
        bondNode1[b] = nodeOf(bonds[b]->atom1);
        bondNode2[b] = nodeOf(bonds[b]->atom2);
        bondPtr[b] = bonds[b].get();
        bondOrder[b] = bonds[b]->order;
    }

    const uint32_t count = uint32_t(handles.size());
    nodes.resize(count);
    nodeElement.resize(count);
    pos.resize(count);
    for (uint32_t v = 0; v < count; ++v) {
        nodes[v] = handles[v]->get();
        nodeElement[v] = nodes[v]->element.get();
        pos[v] = nodes[v]->position;
    }

    // Neighbour lists in bond-list order; a bond from an atom to itself is listed once.
    first.assign(count + 1, 0);
    for (size_t b = 0; b < bonds.size(); ++b) {
        ++first[bondNode1[b] + 1];
        if (bondNode2[b] != bondNode1[b])
            ++first[bondNode2[b] + 1];
        else
            reuse = false;
    }
    for (uint32_t v = 0; v < count; ++v)
        first[v + 1] += first[v];
    adj.resize(first[count]);
    adjBond.resize(first[count]);
    twin.resize(first[count]);
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t b = 0; b < bonds.size(); ++b) {
        const uint32_t a1 = bondNode1[b], a2 = bondNode2[b];
        const uint32_t e1 = fill[a1]++;
        adj[e1] = a2;
        adjBond[e1] = uint32_t(b);
        twin[e1] = e1 - first[a1];
        if (a2 != a1) {
            const uint32_t e2 = fill[a2]++;
            adj[e2] = a1;
            adjBond[e2] = uint32_t(b);
            twin[e1] = e2 - first[a2];
            twin[e2] = e1 - first[a1];
        }
    }
    for (uint32_t v = 0; v < count && reuse; ++v)
        if (repeats(begin(v), end(v)))
            reuse = false;

    // Ideal lengths, memoised per order and element pair: molecules repeat a few kinds of bond.
    struct Length {
        int32_t order;
        const Element* e1;
        const Element* e2;
        float length;
    };
    std::vector<Length> lengths;
    bondLength.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) {
        const Bond& bond = *bonds[b];
        const Element* e1 = bond.atom1->element.get();
        const Element* e2 = bond.atom2->element.get();
        auto it = std::find_if(lengths.begin(), lengths.end(), [&](const Length& l) {
            return l.order == bond.order &&
                   ((l.e1 == e1 && l.e2 == e2) || (l.e1 == e2 && l.e2 == e1));
        });
        if (it == lengths.end()) {
            lengths.push_back({bond.order, e1, e2, configuredBondLength(model, bond)});
            it = lengths.end() - 1;
        }
        bondLength[b] = it->length;
    }

    const ElementPtr nitrogen = model.findElementByName("N");
    const ElementPtr carbon = model.findElementByName("C");
    ideal.assign(count, 0.0f);
    flat.assign(count, 0);
    for (uint32_t v = 0; v < count; ++v) {
        if (degree(v) >= 2) {
            int directions = plainDirections(model, nodes[v]->element, int(degree(v)));
            if (nitrogen && nodeElement[v] == nitrogen.get())
                directions = nitrogenDirections(directions, v);
            ideal[v] = idealAngleFor(model, directions);
        }
        flat[v] = carbon && degree(v) == 3 && nodeElement[v] == carbon.get();
    }

    uint64_t total = bonds.size();
    torsionBase.resize(bonds.size());
    for (size_t b = 0; b < bonds.size(); ++b) {
        torsionBase[b] = uint32_t(total);
        if (torsionKind(bondNode1[b], bondNode2[b]) != terms::TorsionKind::None)
            total += uint64_t(degree(bondNode1[b])) * degree(bondNode2[b]);
    }
    angleBase.resize(count);
    flatId.resize(count);
    for (uint32_t v = 0; v < count; ++v) {
        angleBase[v] = uint32_t(total);
        total += uint64_t(degree(v)) * (degree(v) - (degree(v) ? 1 : 0)) / 2;
    }
    for (uint32_t v = 0; v < count; ++v) {
        flatId[v] = uint32_t(total);
        total += flat[v];
    }
    // A centre with thousands of neighbours (possible only with an odd configuration) has
    // millions of angles; such molecules are evaluated afresh instead of stored.
    if (total > MAX_STORED_TERMS)
        reuse = false;
    if (reuse) {
        value.assign(total, UNKNOWN);
    }

    kDistance = terms::constant(model.stiffness, "Distance");
    kAngle = terms::constant(model.stiffness, "Angle");
    kPlanar = terms::constant(model.stiffness, "TorsionSp2Sp2");
    kStaggered = terms::constant(model.stiffness, "TorsionSp3Sp3");
    kOutOfPlane = terms::constant(model.stiffness, "OutOfPlane");
    nonNegative = kDistance >= 0.0f && kAngle >= 0.0f && kPlanar >= 0.0f && kStaggered >= 0.0f &&
                  kOutOfPlane >= 0.0f;
}

// The model's nitrogen correction (getNBondsForNitrogen) answered from the neighbour lists,
// which hold each node's bonds in bond-list order as the model's bond query lists them.
int Topology::nitrogenDirections(int count, uint32_t v) const {
    if (degree(v) == 0)
        return count;
    int64_t sum = 0;
    for (uint32_t e = first[v]; e < first[v + 1]; ++e)
        sum += bondOrder[adjBond[e]];
    if (sum == 3) {
        if (count == 2)
            return 3;
        if (count == 3)
            return onRingWithDoubleBond(v) ? 3 : 4;
    }
    return count;
}

// The ring search of cycleWithDoubleBond: walks of at most six bonds from `v` that never go
// straight back along a bond equal to the one they came by; true when one closes at `v` with a
// double bond among the bonds walked before the closing one.
bool Topology::onRingWithDoubleBond(uint32_t v) const {
    std::vector<int32_t> orders;
    orders.reserve(6);
    auto same = [&](uint32_t a, uint32_t b) {
        return a == b || (bondNode1[a] == bondNode1[b] && bondNode2[a] == bondNode2[b]) ||
               (bondNode1[a] == bondNode2[b] && bondNode2[a] == bondNode1[b]);
    };
    auto walk = [&](auto& self, uint32_t current, uint32_t bond) -> bool {
        if (orders.size() >= 6)
            return false;
        const uint32_t next = bondNode1[bond] == current ? bondNode2[bond] : bondNode1[bond];
        if (next == v)
            return std::find(orders.begin(), orders.end(), 2) != orders.end();
        orders.push_back(bondOrder[bond]);
        for (uint32_t e = first[next]; e < first[next + 1]; ++e) {
            if (same(adjBond[e], bond))
                continue;
            if (self(self, next, adjBond[e]))
                return true;
        }
        orders.pop_back();
        return false;
    };
    for (uint32_t e = first[v]; e < first[v + 1]; ++e)
        if (walk(walk, v, adjBond[e]))
            return true;
    return false;
}

bool Topology::matches(const Model& model) const {
    if (model.atoms.size() != atomNode.size() || model.bonds.size() != bondPtr.size())
        return false;
    for (size_t i = 0; i < atomNode.size(); ++i)
        if (model.atoms[i].get() != nodes[atomNode[i]])
            return false;
    for (size_t b = 0; b < bondPtr.size(); ++b) {
        const Bond* bond = model.bonds[b].get();
        if (bond != bondPtr[b] || bond->order != bondOrder[b] ||
            bond->atom1.get() != nodes[bondNode1[b]] || bond->atom2.get() != nodes[bondNode2[b]])
            return false;
    }
    // Every node is now known to be alive: it is in the atom list or named by a bond.
    for (size_t v = 0; v < nodes.size(); ++v)
        if (nodes[v]->element.get() != nodeElement[v] ||
            std::memcmp(&nodes[v]->position, &pos[v], sizeof(glm::vec3)) != 0)
            return false;
    return true;
}

Topology& currentTopology(Model& model) {
    if (!model.shapingCache || !model.shapingCache->matches(model))
        model.shapingCache = std::make_shared<Topology>(model);
    return *model.shapingCache;
}

} // namespace KV
