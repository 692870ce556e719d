// Distances, angles and dihedrals of the selected atoms, in the order they were selected.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Measure.h"
#include "model_fixture.h"

namespace {

using glm::dvec3;

const double S60 = std::sqrt(3.0) / 2.0;

struct TextCase {
    const char* name;
    std::vector<dvec3> points;
    std::string text;
};

TEST(Measure, TextForTwoThreeAndFourPoints) {
    const std::vector<TextCase> cases = {
        {"3-4-5 distance", {{0, 0, 0}, {3, 4, 0}}, "Distance 5.000 \u00c5"},
        {"C-C single bond", {{0.2, 0.1, -0.4}, {1.74, 0.1, -0.4}}, "Distance 1.540 \u00c5"},
        {"coincident atoms", {{1, 1, 1}, {1, 1, 1}}, "Distance 0.000 \u00c5"},
        {"tetrahedral angle", {{1, 1, 1}, {0, 0, 0}, {1, -1, -1}}, "Angle 109.47\u00b0"},
        {"right angle", {{2, 0, 0}, {0, 0, 0}, {0, 0, 5}}, "Angle 90.00\u00b0"},
        {"straight", {{-1, 0, 0}, {0, 0, 0}, {3, 0, 0}}, "Angle 180.00\u00b0"},
        {"angle at a coincident atom", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, "Angle 0.00\u00b0"},
        {"gauche, clockwise",
         {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5, S60, 1}},
         "Dihedral 60.00\u00b0"},
        {"gauche, anticlockwise",
         {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5, -S60, 1}},
         "Dihedral -60.00\u00b0"},
        {"cis", {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}}, "Dihedral 0.00\u00b0"},
        {"trans", {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}}, "Dihedral 180.00\u00b0"},
        {"bond lengths do not matter",
         {{3, 0, 0}, {0, 0, 0}, {0, 0, 0.2}, {0, 7, 0.2}},
         "Dihedral 90.00\u00b0"},
        {"collinear first three",
         {{0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}},
         "Dihedral 0.00\u00b0"},
        {"one point", {{1, 2, 3}}, ""},
        {"five points", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(KV::measurementText(c.points), c.text) << c.name;
}

TEST(Measure, DihedralReversesSignWithMirrorAndKeepsItWhenReversed) {
    const dvec3 a{1.2, 0.3, -0.2}, b{0, 0, 0}, c{0.1, 0.2, 1.5}, d{-0.7, 1.1, 2.0};
    const double forward = KV::dihedralDegrees(a, b, c, d);
    EXPECT_NEAR(KV::dihedralDegrees(d, c, b, a), forward, 1e-9);
    auto mirror = [](dvec3 p) { return dvec3(-p.x, p.y, p.z); };
    EXPECT_NEAR(KV::dihedralDegrees(mirror(a), mirror(b), mirror(c), mirror(d)), -forward, 1e-9);
}

class SelectionOrder : public kvtest::ModelTest {
  protected:
    KV::AtomPtr a = add(C, {1, 0, 0}), b = add(C, {0, 0, 0}), c = add(C, {0, 0, 1}),
                d = add(C, {0.5f, float(S60), 1});
};

TEST_F(SelectionOrder, FollowsClicksThroughToggleDeselectAndDelete) {
    m->selectAtom(c, true);
    m->toggleAtom(a);
    m->toggleAtom(b);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{c, a, b}));
    // Leaving and joining again moves an atom to the end.
    EXPECT_FALSE(m->toggleAtom(c));
    EXPECT_TRUE(m->toggleAtom(c));
    m->selectAtom(a, true); // already selected: keeps its place
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{a, b, c}));
    m->selectAtom(b, false);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{a, c}));
    // A deleted atom leaves the order too, and does not come back selected with an undo.
    KV::Fragment removed = m->delAtom(a);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{c}));
    m->addFrag(removed, false);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{c}));
    m->selectAtom(a, true);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{c, a}));
    // The set and its own order are unchanged by all this.
    EXPECT_EQ(m->getSelectedAtoms(), KV::AtomVector(m->selection.begin(), m->selection.end()));
    m->deselectAll();
    EXPECT_TRUE(m->getSelectionOrder().empty());
    m->selectAll();
    EXPECT_EQ(m->getSelectionOrder(), m->atoms);
}

TEST_F(SelectionOrder, StaysExactOverManyChanges) {
    // Many joins and leaves of the same atoms: the order keeps each selected atom once.
    m->selectAtom(a, true);
    for (int i = 0; i < 1000; ++i) {
        m->toggleAtom(b);
        m->selectAtom(c, i % 3 == 0);
    }
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{a, c}));
    EXPECT_LE(m->selectionOrder.size(), 100u);
}

TEST_F(SelectionOrder, BondedSelectionStartsAtTheClickedAtom) {
    bond(a, b);
    bond(b, c);
    m->selectAllBonded(c);
    EXPECT_EQ(m->getSelectionOrder(), (KV::AtomVector{c, a, b}));
}

TEST_F(SelectionOrder, DescribesTheSelectionInClickOrder) {
    m->toggleAtom(a);
    EXPECT_EQ(KV::describeSelection(*m), "");
    m->toggleAtom(b);
    EXPECT_EQ(KV::describeSelection(*m), "Distance 1.000 \u00c5");
    m->toggleAtom(c);
    EXPECT_EQ(KV::describeSelection(*m), "Angle 90.00\u00b0");
    m->toggleAtom(d);
    EXPECT_EQ(KV::describeSelection(*m), "Dihedral 60.00\u00b0");
    // The same four atoms picked the other way round give the angle at another atom.
    m->deselectAll();
    for (const KV::AtomPtr& atom : {b, a, c})
        m->toggleAtom(atom);
    EXPECT_EQ(KV::describeSelection(*m), "Angle 45.00\u00b0");
    // The values follow the atoms as they move.
    m->moveAtom(c, {0, 0, 1});
    EXPECT_EQ(KV::describeSelection(*m), "Angle 63.43\u00b0");
    m->toggleAtom(d);
    m->toggleAtom(add(C, {5, 5, 5}));
    EXPECT_EQ(KV::describeSelection(*m), "");
}

} // namespace

namespace {

// Atoms that joined together (a rectangle, a whole molecule, a bonded walk) have no picking
// order: a distance is still shown, an angle or a dihedral is not, until the selection is
// emptied and picked again.
TEST_F(SelectionOrder, AnglesNeedAtomsPickedOneByOne) {
    bond(a, b);
    bond(b, c);
    struct Case {
        const char* how;
        std::function<void()> select;
        const char* shown;
    };
    const Case cases[] = {
        {"rectangle of three",
         [&] {
             m->selectAtoms({a, b, c}, true);
         },
         ""},
        {"rectangle of two",
         [&] {
             m->selectAtoms({a, b}, true);
         },
         "Distance 1.000 \u00c5"},
        {"rectangle of one, then clicks",
         [&] {
             m->selectAtoms({a}, true);
             m->toggleAtom(b);
             m->toggleAtom(c);
         },
         "Angle 90.00\u00b0"},
        {"two by rectangle, then a click",
         [&] {
             m->selectAtoms({a, b}, true);
             m->toggleAtom(c);
         },
         ""},
        {"bonded walk", [&] { m->selectAllBonded(a); }, ""},
        {"bonded walk, emptied by clicks, picked again",
         [&] {
             m->selectAllBonded(a);
             for (const KV::AtomPtr& atom : {a, b, c})
                 m->toggleAtom(atom);
             for (const KV::AtomPtr& atom : {a, b, c})
                 m->toggleAtom(atom);
         },
         "Angle 90.00\u00b0"},
        {"all, then deselect all and clicks",
         [&] {
             m->selectAll();
             m->deselectAll();
             for (const KV::AtomPtr& atom : {a, b, c})
                 m->toggleAtom(atom);
         },
         "Angle 90.00\u00b0"},
    };
    for (const Case& c : cases) {
        m->deselectAll();
        c.select();
        EXPECT_EQ(KV::describeSelection(*m), c.shown) << c.how;
    }
}

} // namespace
