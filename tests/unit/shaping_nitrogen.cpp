// The direction count of nitrogen centres, answered from the shaping snapshot's neighbour lists,
// equals the answer of the straightforward bond-list queries on every kind of molecule.
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

#include "model_fixture.h"
#include "shaping/Topology.h"

namespace {

using namespace KV;

// The straightforward queries: every neighbour question rescans the bond list and the ring walk
// copies its path at every step.
struct Plain {
    const Model& m;

    BondVector bondsOf(const AtomPtr& atom) const {
        BondVector result;
        for (const BondPtr& b : m.bonds)
            if (b->atom1 == atom || b->atom2 == atom)
                result.push_back(b);
        return result;
    }

    bool tryNextBond(const AtomPtr& start, const AtomPtr& current, const BondPtr& bond,
                     BondVector path) const {
        if (path.size() >= 6)
            return false;
        const AtomPtr next = bond->atom1 == current ? bond->atom2 : bond->atom1;
        if (next == start) {
            for (const BondPtr& b : path)
                if (b->order == 2)
                    return true;
            return false;
        }
        path.push_back(bond);
        for (const BondPtr& b : bondsOf(next)) {
            if (b == bond) // equal bonds: the same two atoms in either order
                continue;
            if (tryNextBond(start, next, b, path))
                return true;
        }
        return false;
    }

    bool cycleWithDoubleBond(const AtomPtr& atom) const {
        for (const BondPtr& b : bondsOf(atom))
            if (tryNextBond(atom, atom, b, {}))
                return true;
        return false;
    }

    int nitrogenDirections(int count, const AtomPtr& atom) const {
        const BondVector own = bondsOf(atom);
        if (own.empty())
            return count;
        int64_t sum = 0;
        for (const BondPtr& b : own)
            sum += b->order;
        if (sum == 3) {
            if (count == 2)
                return 3;
            if (count == 3)
                return cycleWithDoubleBond(atom) ? 3 : 4;
        }
        return count;
    }

    float idealAngle(const AtomPtr& centre, int neighbours) const {
        const ElementPtr& e = centre->element;
        int u = m.alwaysSp3.count(e) ? 3 : std::min(neighbours, 4);
        if (m.alwaysSp4.count(e))
            u = 4;
        if (e == m.findElementByName("N"))
            u = nitrogenDirections(u, centre);
        return m.idealAngles[size_t(u - 2)];
    }
};

class NitrogenCentres : public kvtest::ModelTest {
  protected:
    NitrogenCentres() {
        settings.maxAtoms = 1000;
        settings.maxBonds = 1000;
    }

    void expectSameAnswers(const std::string& what) {
        Plain plain{*m};
        Topology topology(*m);
        for (uint32_t v = 0; v < topology.nodes.size(); ++v) {
            const AtomPtr* atom = nullptr;
            for (const AtomPtr& a : m->atoms)
                if (a.get() == topology.nodes[v])
                    atom = &a;
            ASSERT_NE(atom, nullptr);
            for (int count = 0; count <= 5; ++count)
                ASSERT_EQ(topology.nitrogenDirections(count, v),
                          plain.nitrogenDirections(count, *atom))
                    << what << ", atom " << v << ", count " << count;
            if (topology.degree(v) >= 2) {
                ASSERT_EQ(topology.ideal[v], plain.idealAngle(*atom, int(topology.degree(v))))
                    << what << ", atom " << v;
            }
        }
    }
};

TEST_F(NitrogenCentres, RingsOfEverySizeWithAndWithoutDoubleBonds) {
    // A ring of `size` atoms through a nitrogen with three single bonds (a methyl outside the
    // ring), with a double bond at `doubleAt` (or none).
    for (int size = 3; size <= 8; ++size) {
        for (int doubleAt = -1; doubleAt < size; ++doubleAt) {
            m->clear();
            AtomVector ring;
            for (int i = 0; i < size; ++i)
                ring.push_back(add(i == 0 ? N : C, {float(i), 0, 0}));
            m->atoms.push_back(Atom::create(C, {0, 1, 0}));
            m->bonds.push_back(Bond::create(ring[0], m->atoms.back()));
            for (int i = 0; i < size; ++i)
                m->bonds.push_back(Bond::create(ring[size_t(i)], ring[size_t((i + 1) % size)],
                                                i == doubleAt && i != 0 && i != size - 1 ? 2 : 1));
            expectSameAnswers("ring " + std::to_string(size) + " double at " +
                              std::to_string(doubleAt));
        }
    }
}

TEST_F(NitrogenCentres, RandomGraphsWithRepeatedAndLoopBonds) {
    std::mt19937 rng(3);
    const ElementPtr kinds[] = {N, N, C, C, O, H};
    for (int round = 0; round < 300; ++round) {
        m->clear();
        const int n = 3 + int(rng() % 14);
        for (int i = 0; i < n; ++i)
            m->atoms.push_back(Atom::create(kinds[rng() % 6], {float(i), 0, 0}));
        const int bondCount = int(rng() % unsigned(2 * n));
        for (int i = 0; i < bondCount; ++i) {
            const AtomPtr& a = m->atoms[rng() % unsigned(n)];
            // Mostly near neighbours, so that small rings form; now and then a bond from an atom
            // to itself or a second bond between bonded atoms, which only a careless file or
            // caller could leave.
            const AtomPtr& b = rng() % 20 == 0 ? a : m->atoms[rng() % unsigned(n)];
            m->bonds.push_back(Bond::create(a, b, 1 + int(rng() % 3 == 0)));
        }
        expectSameAnswers("round " + std::to_string(round));
    }
}

} // namespace
