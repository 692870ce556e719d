// What the renderer reads: spheres, cylinders, the selection rectangle and outline.
#include <atomic>
#include <cmath>
#include <thread>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using KV::Atom;
using KV::AtomPtr;
using KV::MolModel;

// Tolerance for positions, offsets and rotation parts that come out of normalising and
// trigonometry, where exact equality would fail on rounding.
constexpr float EPS = 1e-5f;

// Distance of point q from the line through p with unit direction d.
float lineDistance(glm::vec3 q, glm::vec3 p, glm::vec3 d) {
    // Subtracts the part of q - p that runs along d, leaving only the perpendicular part. d must
    // be unit length or the projection is scaled wrongly; for example q = (0, 0.2, 0), p at the
    // origin and d = +x give 0.2.
    glm::vec3 v = q - p;
    return glm::length(v - glm::dot(v, d) * d);
}

using Geometry = kvtest::ModelTest;

// Every view model must yield four empty lists when there are no atoms.
TEST_F(Geometry, EmptyModelDrawsNothing) {
    for (MolModel mm : {MolModel::SpaceFilling, MolModel::BallAndStick, MolModel::Sticks}) {
        m->molModel = mm;
        EXPECT_TRUE(m->getSphereData().empty());
        EXPECT_TRUE(m->getCylinderData().empty());
        EXPECT_TRUE(m->getRectData().empty());
        EXPECT_TRUE(m->getPolyData().empty());
    }
}

TEST_F(Geometry, SpheresFollowTheViewModel) {
    settings.smallHydrogens = true;
    auto c = add(C, {1, 2, 3});
    auto h = add(H, {0, 0, 1});
    m->selectAtom(h, true);
    ASSERT_TRUE(m->addBond(c, h));
    // Expected radii for carbon and hydrogen in each view, with small hydrogens on. The
    // ball-and-stick hydrogen is 0.3 here, and the end of the test checks it goes back to 0.4 once
    // the setting is off.
    struct {
        MolModel model;
        float carbon, hydrogen;
    } cases[] = {{MolModel::SpaceFilling, 1.7f, 1.2f},
                 {MolModel::BallAndStick, 0.4f, 0.3f},
                 {MolModel::Sticks, 0.3f, 0.3f}};
    for (const auto& c : cases) {
        m->molModel = c.model;
        auto s = m->getSphereData();
        ASSERT_EQ(s.size(), 2u);
        EXPECT_FLOAT_EQ(s[0].radius, c.carbon);
        EXPECT_FLOAT_EQ(s[1].radius, c.hydrogen);
        EXPECT_FLOAT_EQ(m->getSphereRadius(C), c.carbon);
        EXPECT_FLOAT_EQ(m->getSphereRadius(H), c.hydrogen);
    }
    auto s = m->getSphereData();
    EXPECT_EQ(s[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(s[0].color, C->color);
    EXPECT_FALSE(s[0].selected);
    EXPECT_TRUE(s[1].selected);
    // The selected hydrogen is expected in white instead of its element colour.
    EXPECT_EQ(s[1].color, glm::vec3(1, 1, 1));
    settings.smallHydrogens = false;
    m->molModel = MolModel::BallAndStick;
    EXPECT_FLOAT_EQ(m->getSphereData()[1].radius, 0.4f);
    // Space filling draws no bonds.
    m->molModel = MolModel::SpaceFilling;
    EXPECT_TRUE(m->getCylinderData().empty());
    // In space filling, asking for the cylinder radius is expected to throw out_of_range rather
    // than return a value.
    EXPECT_THROW(m->getCylinderRadius(), std::out_of_range);
}

TEST_F(Geometry, CylinderRotationTurnsZIntoTheDirection) {
    struct {
        glm::vec3 d;
        glm::vec4 rotation;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 0, 0}},
        {{0, 0, -1}, {0, 0, 0, float(M_PI)}},
        {{1, 0, 0}, {0, 1, 0, float(M_PI / 2)}},
        {{0, 1, 0}, {-1, 0, 0, float(M_PI / 2)}},
        {{0, 0, 1.0000001f}, {0, 0, 0, 0}}, // clamped, not NaN
    };
    // Each expected rotation is an axis in x, y, z and an angle in w that turns +z onto d. For d =
    // +x that is a quarter turn about +y; for d = -z it is a half turn.
    for (const auto& c : cases) {
        auto cyl = KV::Model::cylinder({1, 2, 3}, c.d, 2.5f, 0.1f, {1, 0, 0});
        EXPECT_EQ(cyl.position, glm::vec3(1, 2, 3));
        EXPECT_EQ(cyl.color, glm::vec3(1, 0, 0));
        EXPECT_FLOAT_EQ(cyl.length, 2.5f);
        EXPECT_FLOAT_EQ(cyl.radius, 0.1f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(cyl.rotation[i], c.rotation[i], EPS) << i;
    }
}

TEST_F(Geometry, SticksDrawTwoHalvesWhateverTheOrder) {
    auto c = add(C, {0, 0, 0});
    auto o = add(O, {0, 3, 4});
    // A double bond still draws only two halves in the sticks view.
    ASSERT_TRUE(m->addBond(c, o, 2));
    m->molModel = MolModel::Sticks;
    auto cyl = m->getCylinderData();
    ASSERT_EQ(cyl.size(), 2u);
    EXPECT_EQ(cyl[0].position, glm::vec3(0, 0, 0));
    // The bond is 5 long, so each half is 2.5, and the second half starts at the midpoint (0, 1.5,
    // 2).
    EXPECT_EQ(cyl[1].position, glm::vec3(0, 1.5f, 2));
    EXPECT_EQ(cyl[0].color, C->color);
    EXPECT_EQ(cyl[1].color, O->color);
    for (const auto& x : cyl) {
        EXPECT_FLOAT_EQ(x.length, 2.5f);
        EXPECT_FLOAT_EQ(x.radius, 0.3f);
        // cos of the angle is dot(z, d) = 0.8 for d = (0, 0.6, 0.8). The axis x of -0.6 is z cross
        // d left unnormalised, so its length is the sine.
        EXPECT_NEAR(x.rotation.w, std::acos(0.8f), EPS);
        EXPECT_NEAR(x.rotation.x, -0.6f, EPS);
    }
}

TEST_F(Geometry, BallAndStickLinesPerOrder) {
    // Bonds along x with a neighbouring bond in the xy plane: offsets lie in that plane, the
    // first line on the side of the neighbour.
    auto a = add(C, {0, 0, 0});
    auto b = add(C, {1.5f, 0, 0});
    auto n = add(H, {-1, 1, 0});
    ASSERT_TRUE(m->addBond(a, b));
    ASSERT_TRUE(m->addBond(a, n));
    const glm::vec3 d(1, 0, 0);
    const float r = 0.1f;
    struct {
        int order;
        std::vector<float> offsets; // signed y offset of each line, in emission order
    } cases[] = {{1, {0}}, {2, {2 * r, -2 * r}}, {3, {0, 3 * r, -3 * r}}};
    for (const auto& c : cases) {
        // bonds[0] is the C-C bond, added before the C-H one; each new order replaces the last.
        ASSERT_TRUE(m->setBondOrder(m->bonds[0], unsigned(c.order)));
        auto cyl = m->getCylinderData();
        // Each line spans the full 1.5 bond and is white, unlike the two coloured halves of the
        // sticks view.
        ASSERT_EQ(cyl.size(), c.offsets.size() + 1) << c.order; // plus the C-H bond
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_NEAR(cyl[i].position.y, c.offsets[i], EPS) << c.order << " " << i;
            EXPECT_NEAR(cyl[i].position.z, 0, EPS);
            EXPECT_NEAR(lineDistance(cyl[i].position, a->position, d), std::abs(c.offsets[i]), EPS);
            EXPECT_EQ(cyl[i].color, glm::vec3(1, 1, 1));
            EXPECT_FLOAT_EQ(cyl[i].length, 1.5f);
            EXPECT_FLOAT_EQ(cyl[i].radius, r);
        }
    }
}

TEST_F(Geometry, DoubleBondWithoutNeighbourLiesInTheVerticalPlane) {
    auto a = add(C, {0, 0, 0});
    auto b = add(C, {0, 2, 0});
    ASSERT_TRUE(m->addBond(a, b, 2));
    auto cyl = m->getCylinderData();
    ASSERT_EQ(cyl.size(), 2u);
    // p = normalise(d x (d x z)) = -z for d = +y.
    EXPECT_NEAR(glm::distance(cyl[0].position, glm::vec3(0, 0, -0.2f)), 0, EPS);
    EXPECT_NEAR(glm::distance(cyl[1].position, glm::vec3(0, 0, 0.2f)), 0, EPS);
}

TEST_F(Geometry, DegenerateBondsStayFinite) {
    // A vertical double bond with no neighbour, and two atoms on one spot.
    auto a = add(C, {0, 0, 0});
    auto b = add(C, {0, 0, 1.3f});
    auto c = add(C, {5, 5, 5});
    auto d = add(C, {5, 5, 5});
    ASSERT_TRUE(m->addBond(a, b, 2));
    ASSERT_TRUE(m->addBond(c, d, 3));
    for (MolModel mm : {MolModel::BallAndStick, MolModel::Sticks}) {
        m->molModel = mm;
        // A bond along z with no neighbour makes d cross z zero, and two atoms on one spot give d
        // no length. Every component must still come out finite in both views.
        for (const auto& x : m->getCylinderData()) {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(std::isfinite(x.position[i]));
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(std::isfinite(x.rotation[i]));
            EXPECT_TRUE(std::isfinite(x.length));
        }
    }
    m->molModel = MolModel::BallAndStick;
    auto cyl = m->getCylinderData();
    // Two lines for the double bond plus three for the triple make five. The vertical pair still
    // sits 0.2 off the axis, and the first line of the coincident pair has zero length.
    ASSERT_EQ(cyl.size(), 5u);
    EXPECT_NEAR(glm::length(cyl[0].position), 0.2f, EPS);
    EXPECT_NEAR(glm::length(cyl[1].position), 0.2f, EPS);
    EXPECT_FLOAT_EQ(cyl[2].length, 0.0f);
}

TEST_F(Geometry, RectangleAndOutline) {
    m->beginMultiSelection({0.5f, -0.5f});
    // A rectangle is drawn only once a second point exists.
    EXPECT_TRUE(m->getRectData().empty()); // start point only
    m->updateMultiSelection({-0.1f, 0.3f});
    auto rect = m->getRectData();
    ASSERT_EQ(rect.size(), 1u);
    // Corners (0.5, -0.5) and (-0.1, 0.3) give centre (0.2, -0.1) and half size (0.3, 0.4).
    EXPECT_NEAR(rect[0].position.x, 0.2f, EPS);
    EXPECT_NEAR(rect[0].position.y, -0.1f, EPS);
    EXPECT_EQ(rect[0].position.z, 0.0f);
    EXPECT_EQ(rect[0].color, glm::vec3(0, 0, 1));
    EXPECT_NEAR(rect[0].halfSize.x, 0.3f, EPS);
    EXPECT_NEAR(rect[0].halfSize.y, 0.4f, EPS);
    EXPECT_TRUE(m->getPolyData().empty());
    m->endMultiSelection();
    EXPECT_TRUE(m->getRectData().empty());

    // In free-form mode the points become an outline, kept in the order given, and no rectangle is
    // drawn.
    m->freeFormSelection = true;
    m->beginMultiSelection({0, 0});
    m->updateMultiSelection({0.1f, 0});
    m->updateMultiSelection({0.1f, 0.1f});
    EXPECT_TRUE(m->getRectData().empty());
    EXPECT_EQ(m->getPolyData(), (std::vector<glm::vec2>{{0, 0}, {0.1f, 0}, {0.1f, 0.1f}}));
    m->endMultiSelection();
    EXPECT_TRUE(m->getPolyData().empty());
}

TEST_F(Geometry, CapacitiesAndColoursFollowTheSettings) {
    settings.maxAtoms = 123;
    settings.maxBonds = 45;
    settings.bgColor = {0.25f, 0.5f, 0.75f};
    EXPECT_EQ(m->getSphereMax(), 123);
    // Cylinder capacity is expected to be three times maxBonds, so 45 gives 135, matching the
    // three lines a triple bond draws in ball and stick.
    EXPECT_EQ(m->getCylinderMax(), 135);
    EXPECT_EQ(m->getRectMax(), 1);
    EXPECT_EQ(m->getPolyMax(), 10000);
    EXPECT_EQ(m->getRectColor(), glm::vec3(0, 0, 1));
    EXPECT_EQ(m->getBGColor(), glm::vec3(0.25f, 0.5f, 0.75f));
    // The resource directory is read through the Geometry base, as the renderer sees the model.
    const KV::Geometry& g = *m;
    EXPECT_EQ(g.getResDir(), kvtest::fixturesDir());
}

TEST_F(Geometry, FramesReadWhileTheMoleculeChanges) {
    // A reader thread like the renderer's, against edits and moves on this thread.
    std::atomic<bool> done{false};
    // The reader only reads. It calls each getter over and over while the loop below edits the
    // model, so any getter that read without the model's lock could see half-made lists.
    std::thread reader([&] {
        while (!done) {
            for (const auto& s : m->getSphereData())
                ASSERT_TRUE(std::isfinite(s.position.x));
            m->getCylinderData();
            m->getRectData();
            m->getPolyData();
        }
    });
    // Each round adds a bonded pair and moves the selection. It also draws and ends a rectangle
    // and switches between sticks and ball and stick, so the reader meets every list changing.
    for (int round = 0; round < 200; ++round) {
        auto a = add(C, {float(round), 0, 0});
        auto b = add(C, {float(round), 1.3f, 0});
        m->addBond(a, b, 2);
        m->selectAtom(a, true);
        m->moveSelected({0, 0, 0.1f});
        m->beginMultiSelection({0, 0});
        m->updateMultiSelection({0.5f, 0.5f});
        m->endMultiSelection();
        m->molModel = round % 2 ? MolModel::Sticks : MolModel::BallAndStick;
        // Every third round deletes the second atom of the pair, so bonds and atoms vanish while
        // frames are read, as well as appear.
        if (round % 3 == 0)
            m->delAtom(b);
    }
    // The model is cleared before done is set, so the reader also runs against a model emptied
    // under it.
    m->clear();
    done = true;
    reader.join();
}

} // namespace
