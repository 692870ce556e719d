// The selection, the multi-selection outline, and moving atoms as a group.
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using KV::Atom;
using KV::AtomPtr;

// The fixture adds carbons and builds chains: chain(n, closed) puts n atoms one unit apart along
// x, bonds each to the next, and when closed also bonds the last to the first, making a ring.
class Selection : public kvtest::ModelTest {
  protected:
    AtomPtr add(glm::vec3 p = {}) { return ModelTest::add(C, p); }
    std::vector<AtomPtr> chain(int n, bool closed) {
        std::vector<AtomPtr> list;
        for (int i = 0; i < n; ++i)
            list.push_back(add({float(i), 0, 0}));
        for (int i = 0; i + 1 < n; ++i)
            bond(list[i], list[i + 1]);
        if (closed)
            bond(list[n - 1], list[0]);
        return list;
    }
};

// toggleAtom returns whether the atom is selected afterwards. Selecting twice counts once,
// deselecting an atom that is not selected does nothing, and getSelectedAtom is empty with no
// selection and is the first atom of the set's iteration order otherwise.
TEST_F(Selection, SelectToggleAndQueries) {
    auto a = add(), b = add();
    EXPECT_FALSE(m->getSelectedAtom());
    EXPECT_EQ(m->getSelectedCount(), 0u);
    EXPECT_TRUE(m->toggleAtom(a));
    EXPECT_TRUE(m->isSelected(a));
    EXPECT_EQ(m->getSelectedAtom(), a);
    EXPECT_FALSE(m->toggleAtom(a));
    EXPECT_FALSE(m->isSelected(a));
    m->selectAtom(b, true);
    m->selectAtom(b, true);
    EXPECT_EQ(m->getSelectedCount(), 1u);
    m->selectAtom(a, false); // not selected: no effect
    EXPECT_EQ(m->getSelectedAtoms(), (KV::AtomVector{b}));
    m->selectAll();
    EXPECT_EQ(m->getSelectedCount(), 2u);
    auto all = m->getSelectedAtoms();
    EXPECT_EQ(all, KV::AtomVector(m->selection.begin(), m->selection.end()));
    EXPECT_EQ(m->getSelectedAtom(), all.front());
    m->deselectAll();
    EXPECT_EQ(m->getSelectedCount(), 0u);
}

// An atom that is not in the model can still be put in the selection, but selectAll replaces the
// whole set with the model's atoms, so the stray one drops out.
TEST_F(Selection, SelectAllReplacesTheSet) {
    auto a = add();
    auto stray = Atom::create(C, {});
    m->selectAtom(stray, true);
    m->selectAll();
    EXPECT_EQ(m->getSelectedAtoms(), (KV::AtomVector{a}));
}

TEST_F(Selection, BondedWalks) {
    auto lone = add();
    auto ring = chain(6, true);
    auto other = chain(3, false);
    m->selectAtom(other[0], true);

    // selectAllBonded adds to what is already selected: the bondless atom brings only itself,
    // beside the earlier other[0].
    m->selectAllBonded(lone);
    EXPECT_EQ(m->getSelectedCount(), 2u);
    EXPECT_TRUE(m->isSelected(lone));
    EXPECT_TRUE(m->isSelected(other[0]));

    m->deselectAll();
    m->selectAllBonded(ring[3]);
    EXPECT_EQ(m->getSelectedCount(), 6u);
    for (const auto& a : ring)
        EXPECT_TRUE(m->isSelected(a));

    // The walk adds only what is not yet in the set; the start itself only if reachable.
    std::unordered_set<AtomPtr> found;
    // ring[0] is reached again through its neighbours, so all six ring atoms end up in the set.
    m->findAllBonded(ring[0], found);
    EXPECT_EQ(found.size(), 6u);
    std::unordered_set<AtomPtr> fromLone;
    // An atom without bonds reaches nothing, so not even the start is added.
    m->findAllBonded(lone, fromLone);
    EXPECT_TRUE(fromLone.empty());
    // An atom already in the set is not walked through.
    std::unordered_set<AtomPtr> chainSet{other[1]};
    // other[1] is already in the set, so the walk from other[0] stops there and other[2] beyond it
    // is never reached.
    m->findAllBonded(other[0], chainSet);
    EXPECT_EQ(chainSet.size(), 1u);
    chainSet = {};
    m->findAllBonded(other[0], chainSet);
    EXPECT_EQ(chainSet.size(), 3u);
}

// The expected sequence comes from a depth-first recursion over findNeighbors that records each
// atom on first sight. Because unordered_set iteration depends on insertion history, the found set
// is compared with a set rebuilt by the same insertions rather than with the sequence itself.
TEST_F(Selection, WalkVisitsInDepthFirstNeighbourOrder) {
    // Branched molecule with a ring: compare the insertion sequence with the recursive walk.
    auto atoms = chain(5, true);
    auto x = add(), y = add(), z = add();
    ASSERT_TRUE(m->addBond(atoms[2], x));
    ASSERT_TRUE(m->addBond(y, x));
    ASSERT_TRUE(m->addBond(atoms[0], z));

    std::vector<AtomPtr> expected;
    std::unordered_set<AtomPtr> seen;
    std::function<void(const AtomPtr&)> walk = [&](const AtomPtr& a) {
        for (const auto& n : m->findNeighbors(a)) {
            if (seen.insert(n).second) {
                expected.push_back(n);
                walk(n);
            }
        }
    };
    walk(atoms[1]);

    // Rebuilding a set by the same insertions gives the same iteration order.
    std::unordered_set<AtomPtr> rebuilt;
    for (const auto& a : expected)
        rebuilt.insert(a);
    std::unordered_set<AtomPtr> found;
    m->findAllBonded(atoms[1], found);
    EXPECT_EQ(KV::AtomVector(found.begin(), found.end()),
              KV::AtomVector(rebuilt.begin(), rebuilt.end()));
}

// One chain of 200000 atoms: a walk that recursed once per atom would need that many stack frames,
// so this checks the walk copes with deep chains.
TEST_F(Selection, LongChainsDoNotExhaustTheStack) {
    // Built directly: the checks of addBond would make this quadratic.
    for (int i = 0; i < 200000; ++i) {
        m->atoms.push_back(Atom::create(C, {}));
        if (i > 0)
            m->bonds.push_back(KV::Bond::create(m->atoms[i - 1], m->atoms[i]));
    }
    m->selectAllBonded(m->atoms.back());
    EXPECT_EQ(m->getSelectedCount(), 200000u);
}

// In rectangle mode only the first corner and the latest point are kept, so the second update
// replaces the first. Updates before begin or after end are ignored, end keeps the points, and a
// new begin starts over with one point.
TEST_F(Selection, RectangleOutline) {
    m->updateMultiSelection({0.5f, 0.5f}); // not started: ignored
    EXPECT_TRUE(m->selectionPoints.empty());
    m->beginMultiSelection({-0.5f, 0.25f});
    EXPECT_TRUE(m->isMultiSelection());
    EXPECT_EQ(m->selectionPoints, (std::vector<glm::vec2>{{-0.5f, 0.25f}}));
    m->updateMultiSelection({0.1f, 0.2f});
    m->updateMultiSelection({0.3f, -0.4f});
    EXPECT_EQ(m->selectionPoints, (std::vector<glm::vec2>{{-0.5f, 0.25f}, {0.3f, -0.4f}}));
    m->endMultiSelection();
    EXPECT_FALSE(m->isMultiSelection());
    EXPECT_EQ(m->selectionPoints.size(), 2u);
    m->updateMultiSelection({0.9f, 0.9f});
    EXPECT_EQ(m->selectionPoints[1], glm::vec2(0.3f, -0.4f));
    // A new selection drops the earlier points.
    m->beginMultiSelection({0, 0});
    EXPECT_EQ(m->selectionPoints.size(), 1u);
}

// In free-form mode each update appends a point until MAX_SELECTION_POINTS, 10000, is reached;
// later points are dropped, so the last kept point stays (9999, 0).
TEST_F(Selection, FreeFormOutlineIsCapped) {
    m->freeFormSelection = true;
    m->beginMultiSelection({0, 0});
    for (int i = 1; i < KV::Model::MAX_SELECTION_POINTS; ++i)
        m->updateMultiSelection({float(i), 0});
    ASSERT_EQ(m->selectionPoints.size(), 10000u);
    m->updateMultiSelection({-1, -1});
    EXPECT_EQ(m->selectionPoints.size(), 10000u);
    EXPECT_EQ(m->selectionPoints.back(), glm::vec2(9999, 0));
    EXPECT_EQ(m->getPolyMax(), 10000);
}

// moveSelected shifts only the selected atoms. center subtracts the mean of all atoms: after the
// move that mean is (5/3, 2, 10/3), so a at (2, 2, 2) goes to (2 - 5/3, 0, 2 - 10/3) and the
// positions sum to zero; a single atom goes to the origin.
TEST_F(Selection, MoveSelectedAndCenter) {
    m->center(); // no atoms: nothing happens
    auto a = add({1, 2, 3}), b = add({3, 2, 1}), c = add({-1, 2, 8});
    m->selectAtom(a, true);
    m->selectAtom(c, true);
    m->moveSelected({1, 0, -1});
    EXPECT_EQ(a->position, glm::vec3(2, 2, 2));
    EXPECT_EQ(b->position, glm::vec3(3, 2, 1));
    EXPECT_EQ(c->position, glm::vec3(0, 2, 7));
    m->center();
    EXPECT_EQ(a->position, glm::vec3(2 - 5.0f / 3, 0, 2 - 10.0f / 3));
    glm::vec3 sum = a->position + b->position + c->position;
    EXPECT_NEAR(sum.x, 0, 1e-5);
    EXPECT_NEAR(sum.y, 0, 1e-5);
    EXPECT_NEAR(sum.z, 0, 1e-5);

    m->clear();
    auto only = add({4, -5, 6});
    m->center();
    EXPECT_EQ(only->position, glm::vec3(0));
}

// The do_ twins are called here by a thread that already holds the model's mutex, so they must not
// take it themselves; after the join the main thread sees their changes.
TEST_F(Selection, LockedCallersUseTheUnlockedTwins) {
    auto a = add(), b = add();
    std::thread other([&] {
        // Runs while this thread could not take the lock if the twins locked.
        std::lock_guard lock(m->mutex);
        m->do_selectAll();
        m->do_selectAtom(a, false);
        EXPECT_EQ(m->getSelectedAtoms(), (KV::AtomVector{b}));
        EXPECT_TRUE(m->isSelected(b));
        m->do_deselectAll();
        m->do_selectAtom(a, true);
        m->do_moveAtom(a, {1, 0, 0});
        EXPECT_TRUE(m->do_addAtom(Atom::create(C, {})));
        EXPECT_EQ(m->findBond(a, b), nullptr);
    });
    other.join();
    EXPECT_EQ(m->getSelectedAtoms(), (KV::AtomVector{a}));
    EXPECT_EQ(a->position, glm::vec3(1, 0, 0));
    EXPECT_EQ(m->atoms.size(), 3u);
}

} // namespace
