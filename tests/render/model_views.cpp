// A real model drawn in its three views: the element colours at atom centres, the bonds as each
// view draws them, and the selection.
#include <gtest/gtest.h>

#include "model/Model.h"
#include "render/support/RenderSupport.h"

namespace {

constexpr unsigned WIDTH = 400;
constexpr unsigned HEIGHT = 300; // 20 pixels per unit, origin at (200, 150)

glm::vec3 rgb(unsigned hex) {
    return {float((hex >> 16) & 0xFF) / 255.0f, float((hex >> 8) & 0xFF) / 255.0f,
            float(hex & 0xFF) / 255.0f};
}

const glm::vec3 CARBON = rgb(0x909090);
const glm::vec3 OXYGEN = rgb(0xFF0D0D);
const glm::vec3 WHITE(1.0f);
const glm::vec3 BACKGROUND(0.0f, 1.0f, 1.0f);

class ModelViews : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.ok()) << "no X display";
        model = std::make_shared<KV::Model>(KV_BUILD_DIR, "config", settings);
        engine =
            std::make_unique<VulkanEngine>(window.connection(), window.id(), model, log.options());
        engine->resize(WIDTH, HEIGHT);
    }

    void TearDown() override {
        engine.reset();
        EXPECT_TRUE(log.errorMessages().empty());
        for (const std::string& m : log.validationMessages())
            ADD_FAILURE() << "validation: " << m;
    }

    KV::AtomPtr atom(const char* element, glm::vec3 position) {
        KV::AtomPtr a = KV::Atom::create(model->findElementByName(element), position);
        EXPECT_TRUE(model->addAtom(a));
        return a;
    }

    VulkanEngine::Screenshot shoot(KV::MolModel view) {
        model->molModel = view;
        VulkanEngine::Screenshot shot = engine->screenshot();
        keepShot(shot,
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                     "-" + std::to_string(int(view)));
        EXPECT_EQ(shot.width, WIDTH);
        return shot;
    }

    KV::Settings settings;
    TestWindow window{WIDTH, HEIGHT};
    std::shared_ptr<KV::Model> model;
    EngineLog log;
    std::unique_ptr<VulkanEngine> engine;
};

#define EXPECT_PIXEL(shot, x, y, color, tolerance)                                                 \
    EXPECT_TRUE(near(pixelAt(shot, x, y), color, tolerance))                                       \
        << "(" << (x) << ", " << (y) << ") is " << describe(pixelAt(shot, x, y))

} // namespace

TEST_F(ModelViews, CarbonOxygenBondInEachView) {
    const KV::AtomPtr c = atom("C", {-1.5f, 0, 0}); // centre pixel (170, 150)
    const KV::AtomPtr o = atom("O", {1.5f, 0, 0});  // centre pixel (230, 150)
    ASSERT_TRUE(model->addBond(c, o, 1));

    // Ball and stick: small balls, one white stick between them.
    VulkanEngine::Screenshot shot = shoot(KV::MolModel::BallAndStick);
    EXPECT_PIXEL(shot, 0, 0, BACKGROUND, 3);
    EXPECT_PIXEL(shot, 170, 150, CARBON, 3);
    EXPECT_PIXEL(shot, 230, 150, OXYGEN, 3);
    // A pixel centre lies half a pixel off the stick's axis, where its surface already turns
    // a little away from the light.
    EXPECT_PIXEL(shot, 200, 150, WHITE, 8);
    EXPECT_PIXEL(shot, 200, 155, BACKGROUND, 3); // the stick is 2 pixels thick each way
    EXPECT_PIXEL(shot, 170, 160, BACKGROUND, 3); // the ball is 8 pixels across each way

    // Sticks: each half of the bond in its atom's colour.
    shot = shoot(KV::MolModel::Sticks);
    EXPECT_PIXEL(shot, 170, 150, CARBON, 3);
    EXPECT_PIXEL(shot, 230, 150, OXYGEN, 3);
    EXPECT_PIXEL(shot, 190, 150, CARBON, 3);
    EXPECT_PIXEL(shot, 210, 150, OXYGEN, 3);
    EXPECT_PIXEL(shot, 200, 157, BACKGROUND, 3); // 0.3 units: 6 pixels

    // Space filling: the elements' own radii (C 1.7, O 1.52), no bond; the carbon sphere
    // reaches further towards the viewer where the two meet.
    shot = shoot(KV::MolModel::SpaceFilling);
    EXPECT_PIXEL(shot, 170, 150, CARBON, 3);
    EXPECT_PIXEL(shot, 230, 150, OXYGEN, 3);
    EXPECT_GT(pixelAt(shot, 170, 150 - 30).r, 0); // 30 pixels out: still inside C (34)
    EXPECT_PIXEL(shot, 170, 150 - 36, BACKGROUND, 3);
    EXPECT_PIXEL(shot, 230, 150 - 32, BACKGROUND, 3); // beyond O (30.4)
    const Rgb meet = pixelAt(shot, 200, 150);
    EXPECT_NEAR(meet.r, meet.g, 40) << describe(meet); // grey carbon, not red oxygen
}

TEST_F(ModelViews, DoubleBondLinesLieInThePlaneOfTheNeighbouringBond) {
    // H-C=C in the picture plane: the two lines of the double bond lie in that plane too,
    // 2r = 0.2 units (4 pixels) either side of the axis, with a gap on the axis.
    const KV::AtomPtr h = atom("H", {-3.0f, 1.0f, 0});
    const KV::AtomPtr c1 = atom("C", {-1.5f, 0, 0});
    const KV::AtomPtr c2 = atom("C", {1.5f, 0, 0});
    ASSERT_TRUE(model->addBond(h, c1, 1));
    ASSERT_TRUE(model->addBond(c1, c2, 2));
    const VulkanEngine::Screenshot shot = shoot(KV::MolModel::BallAndStick);
    EXPECT_PIXEL(shot, 200, 146, WHITE, 10);
    EXPECT_PIXEL(shot, 200, 154, WHITE, 10);
    EXPECT_PIXEL(shot, 200, 150, BACKGROUND, 10);
}

TEST_F(ModelViews, SelectedAtomShowsThePattern) {
    const KV::AtomPtr c = atom("C", {-3, 0, 0});
    const KV::AtomPtr o = atom("O", {3, 0, 0});
    model->selectAtom(o, true);
    const VulkanEngine::Screenshot shot = shoot(KV::MolModel::SpaceFilling);
    EXPECT_PIXEL(shot, 140, 150, CARBON, 3);
    // Around the selected atom's centre: not its plain colour, and not one flat colour.
    int changed = 0, lightest = 0, darkest = 765;
    for (int dy = -20; dy <= 20; dy += 4)
        for (int dx = -20; dx <= 20; dx += 4) {
            const Rgb p = pixelAt(shot, 260 + dx, 150 + dy);
            changed += near(p, OXYGEN, 40) ? 0 : 1;
            lightest = std::max(lightest, p.r + p.g + p.b);
            darkest = std::min(darkest, p.r + p.g + p.b);
        }
    EXPECT_GT(changed, 100);
    EXPECT_GT(lightest - darkest, 150);
}

TEST_F(ModelViews, ChargedAtomCarriesItsLabelInEveryView) {
    const KV::AtomPtr o = atom("O", {0, 0, 0});
    // Light pixels new since `plain` up and to the right of the atom's centre, (200, 150), where
    // the label stands.
    auto newLightAtUpperRight = [](const VulkanEngine::Screenshot& plain,
                                   const VulkanEngine::Screenshot& shot) {
        int light = 0;
        for (unsigned y = 90; y < 150; ++y)
            for (unsigned x = 200; x < 300; ++x) {
                const Rgb p = pixelAt(shot, x, y);
                const Rgb q = pixelAt(plain, x, y);
                light += p.r > 200 && p.g > 200 && p.b > 200 && (p.r != q.r || p.b != q.b);
            }
        return light;
    };
    for (KV::MolModel view :
         {KV::MolModel::BallAndStick, KV::MolModel::Sticks, KV::MolModel::SpaceFilling}) {
        SCOPED_TRACE(int(view));
        model->setCharges({o}, {0});
        const VulkanEngine::Screenshot plain = shoot(view);
        model->setCharges({o}, {-2});
        EXPECT_GT(newLightAtUpperRight(plain, shoot(view)), 15);
        model->setCharges({o}, {0});
        EXPECT_TRUE(shoot(view).pixels == plain.pixels);
    }
}
