// Force-field terms and the total energy on hand-computed cases.
#include <cmath>
#include <string>
#include <vector>

#include "shaping_fixtures.h"

using namespace shaping_test;
using KV::AtomPtr;
using KV::AtomVector;

namespace {

// Angles are in radians: TRIGONAL is 2π/3 (120 degrees) and TETRAHEDRAL is about 109.47 degrees,
// the ideals the angle tests expect for three and four directions.
constexpr float PI = 3.1415927f;
constexpr float TRIGONAL = 2.0943952f;
constexpr float TETRAHEDRAL = 1.9106332f;
// The zero displacement, passed together with a moved index of -1 (or nullptr) when no atom is
// moved.
const glm::vec3 NONE(0.0f);

// Each test gets a fresh model from testConfig, so the stiffnesses are Distance 2, Angle 3,
// TorsionSp2Sp2 5, TorsionSp3Sp3 7 and OutOfPlane 11, and the single and double C-C lengths are
// 1.5 and 1.3.
class ShapingEnergy : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = modelFromConfig(testConfig(), settings);
    Builder build{*model};

    // Adds `count` neighbours to `centre`, far off along -z so they shape no term under test.
    void pad(const AtomPtr& centre, int count) {
        // The 0.1 step along x keeps the padding hydrogens of one centre from sitting on the same
        // point.
        for (int i = 0; i < count; ++i)
            build.bond(centre,
                       build.atom("H", centre->position + glm::vec3(0.1f * float(i), 0.0f, -5.0f)));
    }
};

TEST_F(ShapingEnergy, BondTermIsStiffnessTimesSquaredStretch) {
    // moveSecond is the displacement applied to the second atom, b, and expected is k times the
    // squared difference from the ideal length.
    struct Case {
        float distance;
        int order;
        glm::vec3 moveSecond;
        float expected;
    } cases[] = {
        {1.5f, 1, NONE, 0.0f},                             // ideal length
        {3.0f, 1, NONE, 2.0f * 1.5f * 1.5f},               // twice the ideal: k * L0^2
        {0.75f, 1, NONE, 2.0f * 0.75f * 0.75f},            // half the ideal
        {1.3f, 2, NONE, 0.0f},                             // a double bond has its own length
        {1.5f, 3, NONE, 2.0f * 1.5f * 1.5f},               // no triple C-C length: L0 = 0
        {1.5f, 1, {1.5f, 0.0f, 0.0f}, 2.0f * 1.5f * 1.5f}, // second atom displaced outwards
    };
    // Worked case: at distance 3.0 with ideal 1.5 the stretch is 1.5, so 2 × 1.5² = 4.5; at 0.75
    // it is 2 × 0.75² = 1.125.
    for (const Case& c : cases) {
        auto a = build.atom("C", {0.0f, 0.0f, 0.0f});
        auto b = build.atom("C", {c.distance, 0.0f, 0.0f});
        auto bond = build.bond(a, b, c.order);
        EXPECT_NEAR(model->calcBondEnergy(bond, b, c.moveSecond), c.expected, 1e-5f)
            << c.distance << " order " << c.order;
        // An atom that is not in the bond displaces nothing.
        auto other = build.atom("C", {9.0f, 9.0f, 9.0f});
        // Naming an atom outside the bond, even with a large displacement, must give bit-for-bit
        // the undisplaced energy.
        EXPECT_EQ(model->calcBondEnergy(bond, other, {5.0f, 0.0f, 0.0f}),
                  model->calcBondEnergy(bond, nullptr, NONE));
    }
}

// The neighbour count picks the ideal: two gives straight (π), three gives trigonal, and four or
// more gives tetrahedral, unless the element is forced. Q is listed under both forced kinds and
// gets four.
TEST_F(ShapingEnergy, AngleTermUsesTheIdealOfTheDirectionCount) {
    struct Case {
        const char* element;
        int neighbours;
        float ideal;
    } cases[] = {
        {"C", 2, PI},          {"C", 3, TRIGONAL},    {"C", 4, TETRAHEDRAL},
        {"C", 5, TETRAHEDRAL}, {"C", 6, TETRAHEDRAL}, {"O", 2, TETRAHEDRAL}, // AlwaysSP4
        {"B", 4, TRIGONAL},    {"B", 2, TRIGONAL},                           // AlwaysSP3
        {"Q", 2, TETRAHEDRAL}, {"Q", 3, TETRAHEDRAL},                        // both: four wins
    };
    for (const Case& c : cases) {
        // An angle 0.1 rad away from the ideal (inside the range of acos).
        const float theta = c.ideal == PI ? PI - 0.1f : c.ideal + 0.1f;
        auto m = build.atom(c.element, {0.0f, 0.0f, 0.0f});
        auto a = build.atom("H", {1.0f, 0.0f, 0.0f});
        auto b = build.atom("H", {std::cos(theta), std::sin(theta), 0.0f});
        // Each case is 0.1 rad off its ideal, so the expected energy is 3 × 0.1² = 0.03.
        EXPECT_NEAR(model->calcAngleEnergy({a, m, b}, c.neighbours, -1, NONE), 3.0f * 0.01f, 2e-5f)
            << c.element << " with " << c.neighbours << " neighbours";
        // The displacement is target minus b's position, so the moved b lands at unit distance
        // exactly at the ideal angle from a, and the term must vanish.
        EXPECT_NEAR(
            model->calcAngleEnergy({a, m, b}, c.neighbours, 2,
                                   b->position * -1.0f +
                                       glm::vec3(std::cos(c.ideal), std::sin(c.ideal), 0.0f)),
            0.0f, 1e-5f)
            << "moved onto the ideal: " << c.element;
    }
}

// Nitrogen's direction count depends on its bond orders, so each centre is placed at its expected
// ideal angle and must give zero energy.
TEST_F(ShapingEnergy, NitrogenDirectionsFollowItsBonds) {
    // Imine nitrogen (one double, one single bond): trigonal, not straight.
    auto c1 = build.atom("C", {1.3f, 0.0f, 0.0f});
    auto n = build.atom("N", {0.0f, 0.0f, 0.0f});
    // At 1.4 along 120 degrees, c2 makes exactly the trigonal angle with c1 on the x axis.
    auto c2 = build.atom("C", {std::cos(TRIGONAL) * 1.4f, std::sin(TRIGONAL) * 1.4f, 0.0f});
    build.bond(n, c1, 2);
    build.bond(n, c2);
    EXPECT_NEAR(model->calcAngleEnergy({c1, n, c2}, 2, -1, NONE), 0.0f, 1e-6f);

    // Amine nitrogen (three single bonds, no ring): tetrahedral.
    auto n3 = build.atom("N", {10.0f, 0.0f, 0.0f});
    auto h1 = build.atom("H", n3->position + glm::vec3(1.0f, 0.0f, 0.0f));
    auto h2 = build.atom("H", n3->position +
                                  glm::vec3(std::cos(TETRAHEDRAL), std::sin(TETRAHEDRAL), 0.0f));
    // h3 takes no part in the measured angle; it gives n3 its third single bond, a bond-order sum
    // of 3 with three neighbours and no ring, and the test expects four directions.
    auto h3 = build.atom("H", n3->position + glm::vec3(0.0f, 0.0f, 1.0f));
    build.bond(n3, h1);
    build.bond(n3, h2);
    build.bond(n3, h3);
    EXPECT_NEAR(model->calcAngleEnergy({h1, n3, h2}, 3, -1, NONE), 0.0f, 1e-6f);
}

// The expected values fit k(1 − cos 2φ) for two three-neighbour centres (90 degrees gives 2 × 5 =
// 10) and k(1 + cos 3φ) for two four-neighbour centres (0 and 120 degrees give 2 × 7 = 14). Mixed
// counts, and two neighbours each, give nothing.
TEST_F(ShapingEnergy, TorsionTermByKindAndDihedral) {
    struct Case {
        int nB, nC;
        float phiDegrees;
        float expected;
    } cases[] = {
        {3, 3, 0.0f, 0.0f},   {3, 3, 90.0f, 2.0f * 5.0f}, {3, 3, 180.0f, 0.0f}, {4, 4, 60.0f, 0.0f},
        {4, 4, 180.0f, 0.0f}, {4, 4, 0.0f, 2.0f * 7.0f},  {3, 4, 90.0f, 0.0f},  {4, 3, 0.0f, 0.0f},
        {2, 2, 90.0f, 0.0f},  {4, 4, 120.0f, 14.0f}, // eclipsed again
    };
    for (const Case& c : cases) {
        const float phi = c.phiDegrees * PI / 180.0f;
        auto b = build.atom("C", {0.0f, 0.0f, 0.0f});
        auto cc = build.atom("C", {1.5f, 0.0f, 0.0f});
        auto a = build.atom("H", {-0.5f, 1.0f, 0.0f});
        // a lies in the xy plane, so d's rotation φ about the x axis is the dihedral angle.
        auto d = build.atom("H", {2.0f, std::cos(phi), std::sin(phi)});
        build.bond(a, b);
        build.bond(b, cc);
        build.bond(cc, d);
        // Each centre already has two bonds along the chain; pad brings it up to nB or nC
        // neighbours.
        pad(b, c.nB - 2);
        pad(cc, c.nC - 2);
        EXPECT_NEAR(model->calcTorsionEnergy({a, b, cc, d}, -1, NONE), c.expected, 1e-4f)
            << c.nB << "/" << c.nC << " at " << c.phiDegrees;
        // Clearing between cases keeps earlier atoms and padding from adding neighbours to the
        // next case's centres.
        model->atoms.clear();
        model->bonds.clear();
    }
}

// The three corners lie in the plane z = 0, so the centre's height is its z: h = 0.3 gives 11 ×
// 0.09 = 0.99.
TEST_F(ShapingEnergy, OutOfPlaneTermIsStiffnessTimesSquaredHeight) {
    auto p1 = build.atom("H", {1.0f, 0.0f, 0.0f});
    auto p2 = build.atom("H", {-0.5f, 0.9f, 0.0f});
    auto p3 = build.atom("H", {-0.5f, -0.9f, 0.0f});
    auto x = build.atom("C", {0.1f, 0.2f, 0.0f});
    for (float h : {0.0f, 0.3f, -0.5f}) {
        x->position.z = h;
        EXPECT_NEAR(model->calcOutOfPlaneEnergy({p1, p2, p3, x}, -1, NONE), 11.0f * h * h, 1e-5f);
    }
    x->position.z = 0.0f;
    // Moving atom 3 (the centre) up by 0.4 must match a centre already at that height: 11 × 0.16 =
    // 1.76.
    EXPECT_NEAR(model->calcOutOfPlaneEnergy({p1, p2, p3, x}, 3, {0.0f, 0.0f, 0.4f}), 11.0f * 0.16f,
                1e-5f);
    // Lifting a corner by h leaves the centre about h/3 off the plane through the corners.
    const float lifted = model->calcOutOfPlaneEnergy({p1, p2, p3, x}, 0, {0.0f, 0.0f, 0.3f});
    EXPECT_GT(lifted, 0.0f);
}

// A zero displacement of any listed atom must give the same bits as naming no moved atom.
TEST_F(ShapingEnergy, ZeroDisplacementEqualsNoDisplacement) {
    auto b = build.atom("C", {0.0f, 0.1f, 0.0f});
    auto c = build.atom("C", {1.4f, 0.0f, 0.2f});
    auto a = build.atom("H", {-0.4f, 1.0f, 0.3f});
    auto d = build.atom("H", {1.9f, 0.7f, -0.8f});
    auto bond = build.bond(b, c, 2);
    build.bond(a, b);
    build.bond(c, d);
    // The padding gives both double-bond carbons three neighbours.
    pad(b, 1);
    pad(c, 1);
    for (int moved = 0; moved < 4; ++moved) {
        AtomVector t{a, b, c, d};
        EXPECT_EQ(bits(model->calcTorsionEnergy(t, moved, NONE)),
                  bits(model->calcTorsionEnergy(t, -1, NONE)));
        EXPECT_EQ(bits(model->calcOutOfPlaneEnergy(t, moved, NONE)),
                  bits(model->calcOutOfPlaneEnergy(t, -1, NONE)));
        if (moved < 3) {
            AtomVector three{a, b, c};
            EXPECT_EQ(bits(model->calcAngleEnergy(three, 3, moved, NONE)),
                      bits(model->calcAngleEnergy(three, 3, -1, NONE)));
        }
    }
    EXPECT_EQ(bits(model->calcBondEnergy(bond, c, NONE)),
              bits(model->calcBondEnergy(bond, nullptr, NONE)));
}

// Without its Stiffness line a kind of term contributes nothing; the others stay.
TEST(ShapingEnergyConstants, MissingConstantCountsAsZero) {
    // The names are in the same order as the energies in values, so index i pairs each name with
    // its term.
    const std::vector<std::string> names = {"Distance", "Angle", "TorsionSp2Sp2", "TorsionSp3Sp3",
                                            "OutOfPlane"};
    for (const std::string& missing : names) {
        KV::Settings settings;
        // testConfig drops every line that holds the name as a whole word, here the one Stiffness
        // line.
        auto model = modelFromConfig(testConfig(missing), settings);
        Builder build{*model};
        // A bent, stretched, twisted ethene and a twisted ethane, each C padded with hydrogens.
        auto c1 = build.atom("C", {0.0f, 0.0f, 0.0f});
        // The double bond is about 1.61 long against an ideal of 1.3, so its term is positive.
        auto c2 = build.atom("C", {1.6f, 0.0f, 0.2f});
        auto h1 = build.atom("H", {-0.5f, 1.0f, 0.3f});
        auto h2 = build.atom("H", {-0.5f, -1.0f, 0.0f});
        auto h3 = build.atom("H", {2.0f, 0.6f, 0.8f});
        auto h4 = build.atom("H", {2.1f, -0.9f, 0.0f});
        build.bond(c1, c2, 2);
        for (auto [c, h] : {std::pair{c1, h1}, {c1, h2}, {c2, h3}, {c2, h4}})
            build.bond(c, h);
        // An ethane whose e2 hydrogens are turned 0.2 rad away from e1's, so its sp3-sp3 torsion
        // is positive.
        auto e1 = build.atom("C", {0.0f, 5.0f, 0.0f});
        auto e2 = build.atom("C", {1.5f, 5.0f, 0.0f});
        build.bond(e1, e2);
        std::vector<AtomPtr> ends;
        for (int i = 0; i < 3; ++i) {
            const float a = 2.0943952f * float(i);
            ends.push_back(
                build.atom("H", e1->position + glm::vec3(-0.4f, std::cos(a), std::sin(a))));
            build.bond(e1, ends.back());
            build.bond(e2, build.atom("H", e2->position + glm::vec3(0.4f, std::cos(a + 0.2f),
                                                                    std::sin(a + 0.2f))));
        }
        // The last atom added is e2's third hydrogen. For the out-of-plane term, c1 is listed
        // last, as the centre, because the raised h1 and c2 leave it off the plane of its
        // neighbours.
        const float values[] = {
            model->calcBondEnergy(model->bonds[0], nullptr, NONE),
            model->calcAngleEnergy({h1, c1, h2}, 3, -1, NONE),
            model->calcTorsionEnergy({h1, c1, c2, h3}, -1, NONE),
            model->calcTorsionEnergy({ends[0], e1, e2, model->atoms.back()}, -1, NONE),
            model->calcOutOfPlaneEnergy({h1, h2, c2, c1}, -1, NONE),
        };
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == missing)
                EXPECT_EQ(values[i], 0.0f) << names[i] << " missing";
            else
                EXPECT_GT(values[i], 0.0f) << names[i] << " while " << missing << " is missing";
        }
    }
}

// The total starts from zero and grows only by each new molecule's terms, so the expectations add
// up.
TEST_F(ShapingEnergy, TotalOfHandBuiltMolecules) {
    // Atoms without bonds have no terms.
    build.atom("C", {0.0f, 0.0f, 0.0f});
    build.atom("O", {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(model->getEnergy(), 0.0f);

    // Water at its bond lengths, bent to 90 degrees: only the angle at the oxygen counts.
    auto o = build.atom("O", {5.0f, 0.0f, 0.0f});
    auto h1 = build.atom("H", o->position + glm::vec3(0.96f, 0.0f, 0.0f));
    auto h2 = build.atom("H", o->position + glm::vec3(0.0f, 0.96f, 0.0f));
    build.bond(o, h1);
    build.bond(o, h2);
    // Oxygen is forced to four directions, so the bend is π/2 minus tetrahedral, about −0.340 rad,
    // giving 3 × 0.1155 ≈ 0.346. Both O-H bonds are at the 0.96 ideal and add nothing.
    const float bend = PI / 2.0f - TETRAHEDRAL;
    EXPECT_NEAR(model->getEnergy(), 3.0f * bend * bend, 1e-5f);

    // A stretched C-C bond adds k * L0^2; each term is counted once.
    auto c1 = build.atom("C", {0.0f, 9.0f, 0.0f});
    auto c2 = build.atom("C", {3.0f, 9.0f, 0.0f});
    build.bond(c1, c2);
    // A 3.0 bond against an ideal of 1.5 adds 2 × 1.5² = 4.5; counting it from both atoms would
    // add 9.
    EXPECT_NEAR(model->getEnergy(), 3.0f * bend * bend + 2.0f * 1.5f * 1.5f, 1e-5f);
}

} // namespace
