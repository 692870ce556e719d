// Deleting many atoms at once leaves the atom and bond lists exactly as deleting them one at a
// time does, bond exchanges included.
#include <algorithm>
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using namespace KV;
using kvtest::ModelTest;

// True if the bond has the atom at either end, compared by pointer.
bool touches(const BondPtr& b, const AtomPtr& a) {
    return b->atom1 == a || b->atom2 == a;
}

// One atom at a time: find it, split its bonds off with the two-ended exchange, erase it.
BondVector referenceRemoveBonds(BondVector& bonds, const AtomPtr& atom) {
    auto first = bonds.begin();
    auto last = bonds.end();
    // Two-ended partition: first walks forward to a bond touching the atom, last walks back to one
    // that does not, and the two swap. Bonds to remove gather at the tail in an order the model
    // must reproduce exactly.
    while (true) {
        while (first != last && !touches(*first, atom))
            ++first;
        if (first == last)
            break;
        // last starts one past the end, so it steps back before being read.
        --last;
        while (first != last && touches(*last, atom))
            --last;
        if (first == last)
            break;
        std::iter_swap(first, last);
        ++first;
    }
    // Everything from first onward touches the atom. These bonds are returned in the order the
    // swaps left them, then cut from the list.
    BondVector removed(first, bonds.end());
    bonds.erase(first, bonds.end());
    return removed;
}

// Deletes in list order, removing only the first occurrence of an atom each time; an atom not
// found (never in the model, or already removed by an earlier listing) is passed over.
Fragment referenceDelAtoms(AtomVector& atoms, BondVector& bonds, const AtomVector& list) {
    Fragment all;
    for (const AtomPtr& atom : list) {
        auto it = std::find(atoms.begin(), atoms.end(), atom);
        if (it == atoms.end())
            continue;
        BondVector removed = referenceRemoveBonds(bonds, atom);
        atoms.erase(it);
        all.first.push_back(atom);
        all.second.insert(all.second.end(), removed.begin(), removed.end());
    }
    return all;
}

// Compares by pointer identity, place by place, rather than with the types' own equality, so a
// different object over the same atoms fails.
template <typename V> void expectSame(const V& got, const V& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].get(), want[i].get()) << what << " at " << i;
}

class DeleteMany : public ModelTest {
  protected:
    // Limits raised far above anything the random molecules reach.
    DeleteMany() {
        settings.maxAtoms = 100000;
        settings.maxBonds = 100000;
    }

    // Random molecules: chains, rings and hubs of up to four bonds, bonds in random order.
    void randomMolecule(std::mt19937& rng, int atomCount) {
        m->clear();
        const ElementPtr kinds[] = {C, N, O, H};
        for (int i = 0; i < atomCount; ++i)
            m->atoms.push_back(Atom::create(kinds[rng() % 4], {float(i), 0, 0}));
        std::vector<int> degree(size_t(atomCount), 0);
        BondVector list;
        std::unordered_set<uint64_t> joined;
        for (int tries = 0; tries < atomCount * 3; ++tries) {
            int a = int(rng() % unsigned(atomCount));
            // Two times in three, b is one of the next three atoms, wrapping round, which builds
            // chains and rings; otherwise b is any atom.
            int b =
                rng() % 3 ? (a + 1 + int(rng() % 3)) % atomCount : int(rng() % unsigned(atomCount));
            // No self bonds, and at most four bonds per atom.
            if (a == b || degree[size_t(a)] >= 4 || degree[size_t(b)] >= 4)
                continue;
            // The smaller index goes in the high 32 bits, so the key is the same whichever way
            // round the pair was drawn; atoms 5 and 2 both give 2<<32|5, and a pair is joined at
            // most once.
            uint64_t key = uint64_t(std::min(a, b)) << 32 | uint64_t(std::max(a, b));
            if (!joined.insert(key).second)
                continue;
            ++degree[size_t(a)];
            ++degree[size_t(b)];
            list.push_back(
                Bond::create(m->atoms[size_t(a)], m->atoms[size_t(b)], 1 + int(rng() % 2)));
        }
        // Shuffled so bond order does not follow atom order, making the partition's swaps matter.
        std::shuffle(list.begin(), list.end(), rng);
        m->bonds = list;
    }
};

TEST_F(DeleteMany, MatchesOneAtATimeOnRandomMolecules) {
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        const int n = 2 + int(rng() % 40);
        randomMolecule(rng, n);
        AtomVector list;
        // A random part of the atoms in random order, sometimes an atom twice and atoms that
        // were never in the model.
        for (const AtomPtr& a : m->atoms)
            if (rng() % 3 == 0)
                list.push_back(a);
        std::shuffle(list.begin(), list.end(), rng);
        if (!list.empty() && rng() % 4 == 0)
            list.insert(list.begin() + long(rng() % list.size()), list[rng() % list.size()]);
        if (rng() % 4 == 0)
            list.push_back(Atom::create(C, {}));
        if (round % 50 == 0)
            list = m->atoms; // everything

        // The reference works on copies, so the model's lists stay untouched for delAtoms.
        AtomVector atoms = m->atoms;
        BondVector bonds = m->bonds;
        Fragment want = referenceDelAtoms(atoms, bonds, list);
        // The atoms are selected first, so the test can check that deleted atoms leave the
        // selection.
        for (const AtomPtr& a : list)
            m->selection.insert(a);
        Fragment got = m->delAtoms(list);

        const std::string what = "round " + std::to_string(round);
        expectSame(m->atoms, atoms, what + " atoms");
        expectSame(m->bonds, bonds, what + " bonds");
        expectSame(got.first, want.first, what + " removed atoms");
        expectSame(got.second, want.second, what + " removed bonds");
        for (const AtomPtr& a : got.first)
            EXPECT_FALSE(m->isSelected(a)) << what;
    }
}

TEST_F(DeleteMany, RepeatedAtomInTheModelLosesOneOccurrencePerListing) {
    auto a = add(C), b = add(C);
    m->atoms.push_back(a); // the same atom twice, as a careless caller could leave it
    bond(a, b);
    AtomVector atoms = m->atoms;
    BondVector bonds = m->bonds;
    // a is listed three times but appears twice in the model: the first two listings remove one
    // occurrence each, and the last finds nothing.
    Fragment want = referenceDelAtoms(atoms, bonds, {a, b, a, a});
    Fragment got = m->delAtoms({a, b, a, a});
    expectSame(m->atoms, atoms, "atoms");
    expectSame(got.first, want.first, "removed atoms");
    expectSame(got.second, want.second, "removed bonds");
    EXPECT_TRUE(m->atoms.empty());
    EXPECT_TRUE(m->bonds.empty());
}

TEST_F(DeleteMany, ChangingSelectedElementsDropsBondsInExchangeOrder) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        randomMolecule(rng, 2 + int(rng() % 30));
        m->selection.clear();
        for (const AtomPtr& a : m->atoms)
            if (rng() % 3 == 0)
                m->selection.insert(a);
        BondVector bonds = m->bonds;
        // Each selected atom's bonds are dropped in turn, in the selection's iteration order, with
        // the exchange partition; changing the element must leave the same bonds in the same
        // order.
        for (const AtomPtr& a : m->selection)
            referenceRemoveBonds(bonds, a);
        m->setSelectedAtomsElement(O);
        expectSame(m->bonds, bonds, "round " + std::to_string(round));
        for (const AtomPtr& a : m->selection)
            EXPECT_EQ(a->element, O);
    }
}

} // namespace
