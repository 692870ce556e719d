// Adding, deleting and re-ordering atoms and bonds, and the bond rule.
#include <algorithm>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using KV::Atom;
using KV::AtomPtr;
using KV::Bond;
using KV::BondPtr;
using KV::BondVector;

using Editing = kvtest::ModelTest;

TEST_F(Editing, AtomLimit) {
    settings.maxAtoms = 2;
    add(C);
    add(C);
    // Both overloads refuse once the model holds maxAtoms atoms.
    EXPECT_FALSE(m->addAtom(Atom::create(C, {})));
    EXPECT_FALSE(m->addAtom(H, {1, 2, 3}));
    EXPECT_EQ(m->atoms.size(), 2u);
    settings.maxAtoms = 3; // the live settings are read at each call
    EXPECT_TRUE(m->addAtom(H, {1, 2, 3}));
    EXPECT_EQ(m->atoms.back()->element, H);
    EXPECT_EQ(m->atoms.back()->position, glm::vec3(1, 2, 3));
}

TEST_F(Editing, BondLimitAndAtomsOutsideTheModel) {
    settings.maxBonds = 1;
    auto a = add(C), b = add(C), c = add(C);
    auto outside = Atom::create(C, {});
    // An atom not in the model is refused at either end.
    EXPECT_FALSE(m->addBond(a, outside));
    EXPECT_FALSE(m->addBond(outside, a));
    EXPECT_TRUE(m->bonds.empty());
    EXPECT_TRUE(m->addBond(a, b));
    // With maxBonds at 1, the second bond is refused even though b and c are free.
    EXPECT_FALSE(m->addBond(b, c));
    EXPECT_EQ(m->bonds.size(), 1u);
    // Without an order given, addBond makes a bond of order 1.
    EXPECT_EQ(m->bonds[0]->order, 1);
}

TEST_F(Editing, SelfBondsAndSecondBondsNeverEnter) {
    auto a = add(C), b = add(C);
    EXPECT_FALSE(m->addBond(a, a));
    bond(a, b);
    EXPECT_FALSE(m->addBond(a, b));
    EXPECT_FALSE(m->addBond(b, a, 2));
    EXPECT_FALSE(m->addBond(Bond::create(a, b, 3)));
    {
        // The lower-level do_addBond is called with the model's mutex held, and it too refuses b-a
        // beside the existing a-b.
        std::lock_guard lock(m->mutex);
        EXPECT_FALSE(m->do_addBond(Bond::create(b, a)));
    }
    EXPECT_EQ(m->bonds.size(), 1u);
}

TEST_F(Editing, HydrogenValenceAllowsOneBond) {
    auto h1 = add(H), h2 = add(H), h3 = add(H);
    // A hydrogen holds one bond, so both h1 and h2 are full after the first.
    EXPECT_TRUE(m->addBond(h1, h2));
    EXPECT_FALSE(m->addBond(h1, h3));
    EXPECT_FALSE(m->addBond(h3, h2));
    EXPECT_EQ(m->bonds.size(), 1u);
}

TEST_F(Editing, OnlyListedPairsAndOrdersBond) {
    auto c = add(C), o = add(O), n = add(N), h = add(H);
    EXPECT_FALSE(m->addBond(c, o, 3)); // no C-O triple line
    EXPECT_FALSE(m->addBond(o, n));    // no O-N line at all
    EXPECT_FALSE(m->addBond(n, h));
    // The pair is found in either order, here o then c.
    EXPECT_TRUE(m->addBond(o, c, 2));
    EXPECT_TRUE(m->bonds.size() == 1 && m->bonds[0]->order == 2);
}

// isBondPossible judges against the bond list it is given, not the model's. A p-q bond in that
// list is left out of the count, and at each end the new order plus the orders of its other bonds
// must fit a valence of 4. For example, A with ax and ay gives 3+1+1 = 5, refused, while order 2
// gives 2+1+1 = 4, allowed.
TEST_F(Editing, BondRuleTable) {
    auto a = add(C), b = add(C), x = add(C), y = add(C), z = add(C), h = add(H);
    auto ab = Bond::create(a, b, 2);
    auto ax = Bond::create(a, x);
    auto ay = Bond::create(a, y);
    auto az = Bond::create(a, z);
    auto bx = Bond::create(b, x, 2);
    auto xy = Bond::create(x, y, 3);
    struct Case {
        const char* what;
        AtomPtr p, q;
        std::optional<unsigned> order;
        BondVector list;
        bool possible;
    } cases[] = {
        {"free carbons, triple", a, b, 3u, {}, true},
        {"existing A-B bond not counted", a, b, 3u, {ab}, true},
        {"A has one single bond: 3 + 1", a, b, 3u, {ab, ax}, true},
        {"A has two single bonds: 3 + 2 > 4", a, b, 3u, {ax, ay}, false},
        {"B has a double bond: 3 + 2 > 4", a, b, 3u, {bx}, false},
        {"double with two singles on A", a, b, 2u, {ax, ay}, true},
        {"A saturated stops the walk", a, b, 1u, {ax, ay, az, Bond::create(a, h)}, false},
        {"unrelated bonds ignored", a, b, 3u, {xy}, true},
        {"lowest order when none given", a, h, std::nullopt, {}, true},
        {"order 0", a, b, 0u, {}, false},
        {"order 4: only three tables", a, b, 4u, {}, false},
        {"C-H has no double", a, h, 2u, {}, false},
        {"H saturated", a, h, std::nullopt, {Bond::create(h, x)}, false},
        {"no order and no table", h, add(O), 2u, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->isBondPossible(c.p, c.q, c.order, c.list), c.possible) << c.what;
}

TEST_F(Editing, RaisingOrderFollowsValence) {
    auto a = add(C), b = add(C);
    auto ab = bond(a, b, 2);
    // setBondOrder changes the bond object itself, so the model's list still holds the same
    // pointer.
    EXPECT_TRUE(m->setBondOrder(ab, 3));
    EXPECT_EQ(ab->order, 3);
    EXPECT_EQ(m->bonds, (BondVector{ab}));
    EXPECT_EQ(m->bonds[0].get(), ab.get()); // changed in place
    // Order 4 is refused and the bond keeps order 3.
    EXPECT_FALSE(m->setBondOrder(ab, 4));
    EXPECT_EQ(ab->order, 3);
    EXPECT_TRUE(m->setBondOrder(ab, 1));
    bond(a, add(H));
    bond(a, add(H));
    // 2 + 3 exceeds 4 now; 2 + 2 does not.
    EXPECT_FALSE(m->setBondOrder(ab, 3));
    EXPECT_EQ(ab->order, 1);
    EXPECT_TRUE(m->setBondOrder(ab, 2));
    EXPECT_EQ(ab->order, 2);
    // Order 0 is refused as well.
    EXPECT_FALSE(m->setBondOrder(ab, 0));
}

// findBonds returns bonds in the model's list order, and findNeighbors gives the other end of each
// in that same order: c from cb, a from ab, d from bd.
TEST_F(Editing, FindBondsAndNeighboursInBondOrder) {
    auto a = add(C), b = add(C), c = add(C), d = add(C);
    auto cb = bond(c, b), ab = bond(a, b), bd = bond(b, d);
    // findBond matches either direction.
    EXPECT_EQ(m->findBond(b, a).get(), ab.get());
    EXPECT_EQ(m->findBond(a, b).get(), ab.get());
    EXPECT_FALSE(m->findBond(a, c));
    auto found = m->findBonds(b);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].get(), cb.get());
    EXPECT_EQ(found[1].get(), ab.get());
    EXPECT_EQ(found[2].get(), bd.get());
    EXPECT_EQ(m->findNeighbors(b), (KV::AtomVector{c, a, d}));
    EXPECT_EQ(m->findNeighbors(a), (KV::AtomVector{b}));
    EXPECT_TRUE(m->findNeighbors(Atom::create(C, {})).empty());
}

TEST_F(Editing, DeletingAnAtomReturnsItWithItsBonds) {
    auto centre = add(C), x = add(C), y = add(C), z = add(C), w = add(C);
    auto b1 = bond(centre, x), b2 = bond(y, centre), b3 = bond(centre, z), keep = bond(x, w);
    // Both centre and x are selected, so the test can see that the deletion drops only centre from
    // the selection.
    m->selectAtom(centre, true);
    m->selectAtom(x, true);
    auto frag = m->delAtom(centre);
    EXPECT_EQ(frag.first, (KV::AtomVector{centre}));
    EXPECT_EQ(frag.second.size(), 3u);
    // Only membership is checked here; the order of removed bonds comes from the exchange
    // partition tested below.
    for (const auto& b : {b1, b2, b3})
        EXPECT_NE(std::find(frag.second.begin(), frag.second.end(), b), frag.second.end());
    // The remaining atoms keep their order.
    EXPECT_EQ(m->atoms, (KV::AtomVector{x, y, z, w}));
    EXPECT_EQ(m->bonds.size(), 1u);
    EXPECT_EQ(m->bonds[0].get(), keep.get());
    // A deleted atom leaves the selection; others stay.
    EXPECT_FALSE(m->isSelected(centre));
    EXPECT_TRUE(m->isSelected(x));

    auto outside = Atom::create(C, {});
    m->selectAtom(outside, true);
    // An atom not in the model gives an empty fragment and leaves the selection untouched, even
    // for that atom.
    auto none = m->delAtom(outside);
    EXPECT_TRUE(none.first.empty());
    EXPECT_TRUE(none.second.empty());
    EXPECT_EQ(m->atoms.size(), 4u);
    EXPECT_TRUE(m->isSelected(outside));
}

TEST_F(Editing, DeletingSeveralAtomsCollectsInOrder) {
    auto a = add(C), b = add(C), c = add(C), d = add(C);
    auto ab = bond(a, b);
    bond(b, c);
    bond(c, d);
    m->selectAll();
    auto outside = Atom::create(C, {});
    // Atoms are removed in the order listed, passing over outside: c first, then a.
    auto frag = m->delAtoms({c, outside, a});
    EXPECT_EQ(frag.first, (KV::AtomVector{c, a}));
    ASSERT_EQ(frag.second.size(), 3u);
    // c's bonds first (in removal order), then a's.
    EXPECT_EQ(frag.second[2].get(), ab.get());
    EXPECT_EQ(m->atoms, (KV::AtomVector{b, d}));
    EXPECT_TRUE(m->bonds.empty());
    EXPECT_EQ(m->getSelectedCount(), 2u);
    EXPECT_TRUE(m->isSelected(b));
    EXPECT_TRUE(m->isSelected(d));
    // Passing the model's own list is safe.
    auto all = m->delAtoms(m->atoms);
    EXPECT_EQ(all.first, (KV::AtomVector{b, d}));
    EXPECT_TRUE(m->atoms.empty());
    EXPECT_EQ(m->getSelectedCount(), 0u);
}

// Reference: the classic two-ended exchange partition, as the standard library does it.
BondVector referenceRemove(BondVector& bonds, const AtomPtr& atom) {
    // keep is true for bonds that do not touch the atom; the partition moves the rest to the tail.
    auto keep = [&](const BondPtr& b) { return b->atom1 != atom && b->atom2 != atom; };
    auto first = bonds.begin(), last = bonds.end();
    while (true) {
        while (true) {
            // goto leaves both loops at once when the two ends meet.
            if (first == last)
                goto done;
            if (keep(*first))
                ++first;
            else
                break;
        }
        --last;
        while (true) {
            if (first == last)
                goto done;
            if (!keep(*last))
                --last;
            else
                break;
        }
        // first holds a bond to remove and last holds a bond to keep; swapping them moves the
        // keeper forward.
        std::iter_swap(first, last);
        ++first;
    }
done:
    // The removed bonds come back in the order the swaps left them, not their original order.
    BondVector removed(first, bonds.end());
    bonds.erase(first, bonds.end());
    return removed;
}

TEST_F(Editing, RemovingBondsOfAnAtomMovesTheLastBondForward) {
    auto a = add(C), b = add(H), c = add(H), d = add(H), e = add(C), f = add(H);
    auto ab = bond(a, b), ac = bond(a, c), ef = bond(e, f), ad = bond(a, d);
    // ab is swapped with ef, the last bond that does not touch a.
    auto removed = m->removeAtomBonds(a);
    ASSERT_EQ(m->bonds.size(), 1u);
    EXPECT_EQ(m->bonds[0].get(), ef.get());
    ASSERT_EQ(removed.size(), 3u);
    EXPECT_EQ(removed[0].get(), ac.get());
    EXPECT_EQ(removed[1].get(), ab.get());
    EXPECT_EQ(removed[2].get(), ad.get());

    // Many layouts against the reference: kept and removed bonds in the same order.
    m->clear();
    auto hub = add(N);
    std::vector<AtomPtr> ring;
    for (int i = 0; i < 8; ++i)
        ring.push_back(add(C));
    // Each of the 256 masks chooses, for each of eight places, either a hub bond or a ring bond,
    // covering every pattern of bonds to remove.
    for (unsigned mask = 0; mask < 256; ++mask) {
        BondVector list;
        for (int i = 0; i < 8; ++i)
            list.push_back(mask & (1u << i)
                               ? Bond::create(i % 2 ? hub : ring[i], i % 2 ? ring[i] : hub)
                               : Bond::create(ring[i], ring[(i + 1) % 8]));
        m->bonds = list;
        BondVector expected = list;
        BondVector expectedRemoved = referenceRemove(expected, hub);
        BondVector got = m->removeAtomBonds(hub);
        ASSERT_EQ(got.size(), expectedRemoved.size()) << mask;
        ASSERT_EQ(m->bonds.size(), expected.size()) << mask;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].get(), expectedRemoved[i].get()) << mask;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(m->bonds[i].get(), expected[i].get()) << mask;
    }
}

TEST_F(Editing, DelBondRemovesEveryEqualBondKeepingOrder) {
    auto a = add(C), b = add(C), c = add(C), d = add(C);
    auto ab = bond(a, b), bc = bond(b, c), cd = bond(c, d);
    // delBond matches by equality that ignores order and direction, so c-b of order 3 removes the
    // single bond b-c.
    EXPECT_TRUE(m->delBond(Bond::create(c, b, 3)));
    EXPECT_EQ(m->bonds.size(), 2u);
    EXPECT_EQ(m->bonds[0].get(), ab.get());
    EXPECT_EQ(m->bonds[1].get(), cd.get());
    // No bond in the list equals a-d, yet the call returns true and the list is unchanged.
    EXPECT_TRUE(m->delBond(Bond::create(a, d)));
    EXPECT_EQ(m->bonds.size(), 2u);
    // The model's own entry as the argument.
    EXPECT_TRUE(m->delBond(m->bonds[0]));
    EXPECT_EQ(m->bonds.size(), 1u);
    EXPECT_EQ(m->bonds[0].get(), cd.get());
    // Deleting bonds leaves every atom in place.
    EXPECT_EQ(m->atoms.size(), 4u);
}

TEST_F(Editing, MoveAtomAndChangeSelectedElements) {
    auto a = add(C, {1, 1, 1}), b = add(C), h = add(H);
    bond(a, b, 2);
    bond(b, h);
    // moveAtom adds the offset to the position: (1,1,1) plus (0.5,-1,2) gives (1.5,0,3).
    m->moveAtom(a, {0.5f, -1, 2});
    EXPECT_EQ(a->position, glm::vec3(1.5f, 0, 3));

    m->setSelectedAtomsElement(O); // nothing selected: nothing changes
    EXPECT_EQ(m->bonds.size(), 2u);
    m->selectAtom(a, true);
    // A null element changes nothing, not even the bonds.
    m->setSelectedAtomsElement(nullptr);
    EXPECT_EQ(a->element, C);
    EXPECT_EQ(m->bonds.size(), 2u);
    // Changing an atom's element drops all its bonds, so a=b goes and b-h remains; only the
    // selected atom changes.
    m->setSelectedAtomsElement(O);
    EXPECT_EQ(a->element, O);
    EXPECT_EQ(b->element, C);
    // The atom now points at O; the shared element C keeps its name.
    EXPECT_EQ(C->name, "C");
    ASSERT_EQ(m->bonds.size(), 1u);
    EXPECT_EQ(m->bonds[0]->atom2, h);
}

} // namespace
