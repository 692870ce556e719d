// What the engine draws, read back through screenshots.
#include <gtest/gtest.h>

#include <cmath>

#include "render/support/RenderSupport.h"

namespace {

constexpr unsigned WIDTH = 400;
constexpr unsigned HEIGHT = 300;
const glm::vec3 BACKGROUND(0.5f, 0.5f, 0.5f);
const glm::vec3 RED(0.8f, 0.2f, 0.2f);
const glm::vec3 BLUE(0.2f, 0.3f, 0.8f);
const glm::vec3 WHITE(1.0f, 1.0f, 1.0f);

KV::CylinderData cylinder(glm::vec3 from, glm::vec3 to, float radius, glm::vec3 color) {
    const glm::vec3 d = glm::normalize(to - from);
    const float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
    return {from, color, glm::vec4(-d.y, d.x, 0.0f, angle), glm::length(to - from), radius};
}

class EngineDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.ok()) << "no X display";
        geometry->setBGColor(BACKGROUND);
        engine = std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry,
                                                log.options());
        engine->resize(WIDTH, HEIGHT);
        engine->draw();
        ASSERT_TRUE(engine->waitUntilIdle(60000)) << "no first frame";
    }

    void TearDown() override {
        engine.reset();
        EXPECT_TRUE(log.errorMessages().empty()) << log.errorMessages().front();
        for (const std::string& m : log.validationMessages())
            ADD_FAILURE() << "validation: " << m;
    }

    VulkanEngine::Screenshot shoot() {
        VulkanEngine::Screenshot shot = engine->screenshot();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        keepShot(shot, std::string(test->name()) + "-" + std::to_string(++shots));
        EXPECT_EQ(shot.width, WIDTH);
        EXPECT_EQ(shot.height, HEIGHT);
        EXPECT_EQ(shot.pixels.size(), size_t(WIDTH) * HEIGHT * 3);
        return shot;
    }

    // Window pixel of a world point as the engine's camera shows it now.
    glm::ivec2 at(glm::vec3 world) {
        const glm::vec2 p = toWindow(engine->camera(), world);
        return {int(p.x), int(p.y)};
    }

    TestWindow window{WIDTH, HEIGHT};
    std::shared_ptr<TestGeometry> geometry = std::make_shared<TestGeometry>();
    EngineLog log;
    std::unique_ptr<VulkanEngine> engine;
    int shots = 0;
};

// How blue a pixel is against the grey background.
int blueness(Rgb p) {
    return p.b - std::max(p.r, p.g);
}

// Largest blueness within `reach` pixels of (x, y).
int bluestAround(const VulkanEngine::Screenshot& shot, int x, int y, int reach) {
    int best = -255;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            best = std::max(best, blueness(pixelAt(shot, unsigned(x + dx), unsigned(y + dy))));
    return best;
}

} // namespace

TEST_F(EngineDrawing, EmptyModelShowsOnlyTheBackground) {
    const VulkanEngine::Screenshot shot = shoot();
    for (const auto& [x, y] : {std::pair{0u, 0u},
                               {WIDTH - 1, 0u},
                               {WIDTH / 2, HEIGHT / 2},
                               {0u, HEIGHT - 1},
                               {WIDTH - 1, HEIGHT - 1}})
        EXPECT_TRUE(near(pixelAt(shot, x, y), BACKGROUND)) << x << "," << y;
}

TEST_F(EngineDrawing, SpheresBondAndSelectionShowInTheirColours) {
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.5f), sphere({5, 0, 0}, BLUE, 1.5f, true)});
    geometry->setCylinders({cylinder({-5, 0, 0}, {5, 0, 0}, 0.3f, WHITE)});
    const VulkanEngine::Screenshot shot = shoot();

    const glm::ivec2 corner(0, 0);
    EXPECT_TRUE(near(pixelAt(shot, corner.x, corner.y), BACKGROUND))
        << describe(pixelAt(shot, corner.x, corner.y));

    // A sphere faces the viewer at its centre, where it shows its colour unchanged.
    const glm::ivec2 a = at({-5, 0, 0});
    EXPECT_TRUE(near(pixelAt(shot, a.x, a.y), RED)) << describe(pixelAt(shot, a.x, a.y));
    // Towards its rim the sphere is shaded darker, but it is still the sphere.
    const Rgb rim = pixelAt(shot, a.x - 25, a.y);
    EXPECT_GT(rim.r, rim.g);
    EXPECT_LT(rim.r, 204);

    // The bond between them, white where it faces the viewer.
    const glm::ivec2 mid = at({0, 0, 0});
    EXPECT_TRUE(near(pixelAt(shot, mid.x, mid.y), WHITE)) << describe(pixelAt(shot, mid.x, mid.y));
    // Thin: a radius of 0.3 is 6 pixels.
    EXPECT_TRUE(near(pixelAt(shot, mid.x, mid.y - 10), BACKGROUND));

    // The selected sphere carries the selection pattern: not its own plain colour, and both
    // light and dark stripes across it.
    const glm::ivec2 b = at({5, 0, 0});
    int lightest = 0, darkest = 255 * 3;
    bool yellowish = false;
    for (int dy = -20; dy <= 20; dy += 2)
        for (int dx = -20; dx <= 20; dx += 2) {
            const Rgb p = pixelAt(shot, b.x + dx, b.y + dy);
            lightest = std::max(lightest, p.r + p.g + p.b);
            darkest = std::min(darkest, p.r + p.g + p.b);
            yellowish = yellowish || (p.r > p.b + 60 && p.g > p.b + 40);
        }
    EXPECT_FALSE(near(pixelAt(shot, b.x, b.y), BLUE, 20));
    EXPECT_GT(lightest - darkest, 150);
    EXPECT_TRUE(yellowish);
}

TEST_F(EngineDrawing, NearerSphereHidesFartherOne) {
    geometry->setSpheres({sphere({0, 0, -3}, RED, 2.0f), sphere({0, 0, 3}, BLUE, 1.0f)});
    const VulkanEngine::Screenshot shot = shoot();
    const glm::ivec2 c = at({0, 0, 0});
    EXPECT_TRUE(near(pixelAt(shot, c.x, c.y), BLUE)) << describe(pixelAt(shot, c.x, c.y));
    EXPECT_TRUE(near(pixelAt(shot, c.x + 30, c.y), RED, 60))
        << describe(pixelAt(shot, c.x + 30, c.y));
}

TEST_F(EngineDrawing, RectangleAndOutlineAreDrawnInFrontInBlue) {
    // Unit coordinates: x and y from -1 to 1 across the panel, y downwards.
    geometry->setSpheres({sphere({5, 3.75f, 0}, RED, 4.0f)});
    geometry->setRects({{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f}}});
    geometry->setPoly({{-0.75f, -0.75f}, {-0.25f, -0.75f}, {-0.25f, -0.25f}});
    const VulkanEngine::Screenshot shot = shoot();

    // Rectangle from x = 0.25 to 0.75 and y = 0.25 to 0.75: pixels 250..350 and 187..262.
    EXPECT_GT(bluestAround(shot, 250, 225, 1), 60);
    EXPECT_GT(bluestAround(shot, 300, 262, 1), 60);
    // Its inside stays clear (the sphere at the upper right does not reach it).
    EXPECT_TRUE(near(pixelAt(shot, 300, 225), BACKGROUND));
    // The outline's first edge, from (50, 37) to (150, 37); it crosses nothing else.
    EXPECT_GT(bluestAround(shot, 100, 37, 1), 60);
    EXPECT_LT(bluestAround(shot, 100, 60, 1), 10);
    // The rectangle stays in front of a sphere: one around (300, 150) with a radius of 80
    // pixels has the rectangle's top edge (y = 187) running across it.
    geometry->setSpheres({sphere({5, 0, 0}, RED, 4.0f)});
    const VulkanEngine::Screenshot covered = shoot();
    EXPECT_GT(bluestAround(covered, 300, 187, 1), 60);
}

TEST_F(EngineDrawing, BondAlongTheViewAxisTurnsWithTheMolecule) {
    // A quarter turn about x brings the z axis into the picture plane, pointing down.
    engine->rotate({0.0f, float(HEIGHT) / 4.0f});
    // Towards -z: zero axis, half a turn. Drawn on the side of -z only.
    geometry->setCylinders({cylinder({0, 0, 0}, {0, 0, -4}, 0.5f, RED)});
    const VulkanEngine::Screenshot shot = shoot();
    const glm::ivec2 inside = at({0, 0, -2});
    const glm::ivec2 outside = at({0, 0, 2});
    ASSERT_GT(std::abs(inside.y - outside.y), 40);
    EXPECT_TRUE(near(pixelAt(shot, inside.x, inside.y), RED, 8))
        << describe(pixelAt(shot, inside.x, inside.y));
    EXPECT_TRUE(near(pixelAt(shot, outside.x, outside.y), BACKGROUND));

    // Towards +z: zero axis and angle 0, no turn at all.
    geometry->setCylinders({cylinder({0, 0, 0}, {0, 0, 4}, 0.5f, RED)});
    const VulkanEngine::Screenshot flipped = shoot();
    EXPECT_TRUE(near(pixelAt(flipped, outside.x, outside.y), RED, 8));
    EXPECT_TRUE(near(pixelAt(flipped, inside.x, inside.y), BACKGROUND));
}

TEST_F(EngineDrawing, MoreRecordsThanTheBuffersHoldAreLeftOut) {
    // The buffers were sized for 100 spheres at start; the geometry now reports more.
    std::vector<KV::SphereData> many(150, sphere({-9, 0, 0}, BLUE, 0.5f));
    many.push_back(sphere({5, 0, 0}, RED, 1.0f)); // number 151: beyond the capacity
    geometry->setSpheres(many);
    const VulkanEngine::Screenshot shot = shoot();
    const glm::ivec2 left = at({-9, 0, 0});
    const glm::ivec2 right = at({5, 0, 0});
    EXPECT_TRUE(near(pixelAt(shot, left.x, left.y), BLUE));
    EXPECT_TRUE(near(pixelAt(shot, right.x, right.y), BACKGROUND));
}

TEST_F(EngineDrawing, FallbackPathsGiveTheSamePicture) {
    // Separate indirect draws instead of one multi-draw, a plain image copy instead of a
    // converting blit for the screenshot, and draws that all start at record 0 of a region of
    // their own instead of naming their first record: the picture must not change.
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.5f), sphere({5, 2, 0}, BLUE, 2.0f, true)});
    geometry->setCylinders({cylinder({-5, 0, 0}, {5, 2, 0}, 0.3f, WHITE)});
    geometry->setRects({{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f}}});
    geometry->setPoly({{-0.9f, -0.9f}, {-0.6f, -0.9f}, {-0.6f, -0.6f}, {-0.9f, -0.9f}});
    const VulkanEngine::Screenshot usual = shoot();
    // The outline and the rectangle are there to be compared.
    EXPECT_GT(bluestAround(usual, 50, 15, 3), 100);
    EXPECT_GT(bluestAround(usual, 350, 225, 3), 100);

    struct Variant {
        const char* name;
        bool multiDraw, blit, firstInstance;
    };
    for (const Variant& v : {Variant{"single draws, copied", false, false, true},
                             Variant{"regions", true, true, false},
                             Variant{"regions, single draws", false, true, false}}) {
        SCOPED_TRACE(v.name);
        engine.reset();
        EngineOptions options = log.options();
        options.useMultiDrawIndirect = v.multiDraw;
        options.useScreenshotBlit = v.blit;
        options.useDrawIndirectFirstInstance = v.firstInstance;
        engine =
            std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry, options);
        engine->resize(WIDTH, HEIGHT);
        const VulkanEngine::Screenshot other = shoot();
        ASSERT_EQ(other.pixels.size(), usual.pixels.size());
        EXPECT_TRUE(other.pixels == usual.pixels);
        EXPECT_TRUE(near(pixelAt(other, 100, 150), RED)) << describe(pixelAt(other, 100, 150));
    }
}

TEST_F(EngineDrawing, ChargeLabelStandsBesideItsAtomInFrontAndLeavesNoTrace) {
    const float r = 2.0f;
    KV::SphereData atom = sphere({0, 0, 0}, RED, r);
    geometry->setSpheres({atom});
    const VulkanEngine::Screenshot plain = shoot();

    // Where the label's cells lie, up and to the right of the centre, as window pixels.
    const float cellWidth = 1.1f * r * 7.0f / 9.0f;
    auto cells = [&](int count) {
        const glm::ivec2 low = at({0.45f * r, 0.05f * r, 0});
        const glm::ivec2 high = at({0.45f * r + float(count) * cellWidth, 1.15f * r, 0});
        return std::pair{glm::ivec2(low.x - 2, high.y - 2), glm::ivec2(high.x + 2, low.y + 2)};
    };
    auto inside = [](std::pair<glm::ivec2, glm::ivec2> box, int x, int y) {
        return x >= box.first.x && x <= box.second.x && y >= box.first.y && y <= box.second.y;
    };
    const glm::ivec2 centre = at({0, 0, 0});
    const float radiusPixels = float(at({r, 0, 0}).x - centre.x);

    struct Case {
        int32_t charge;
        int cells;
    };
    for (const Case& c : {Case{2, 2}, Case{-1, 1}}) {
        SCOPED_TRACE(c.charge);
        atom.charge = c.charge;
        geometry->setSpheres({atom});
        const VulkanEngine::Screenshot labelled = shoot();
        const auto box = cells(c.cells);
        int light = 0, dark = 0, lightOnAtom = 0, changedOutside = 0;
        for (int y = 0; y < int(HEIGHT); ++y)
            for (int x = 0; x < int(WIDTH); ++x) {
                const Rgb p = pixelAt(labelled, unsigned(x), unsigned(y));
                const Rgb q = pixelAt(plain, unsigned(x), unsigned(y));
                const bool changed = p.r != q.r || p.g != q.g || p.b != q.b;
                if (!inside(box, x, y)) {
                    changedOutside += changed;
                    continue;
                }
                const bool isLight = p.r > 220 && p.g > 220 && p.b > 220;
                light += isLight;
                dark += p.r < 40 && p.g < 40 && p.b < 40;
                const float d = glm::length(glm::vec2(x - centre.x, y - centre.y));
                lightOnAtom += isLight && d < 0.9f * radiusPixels;
            }
        // Light strokes edged in dark, in their place only.
        EXPECT_GT(light, 30);
        EXPECT_GT(dark, 30);
        EXPECT_EQ(changedOutside, 0);
        // Where the label covers the atom it is drawn over it, not hidden inside it.
        EXPECT_GT(lightOnAtom, 5);
    }

    // Without its charge the atom is drawn exactly as it was before.
    atom.charge = 0;
    geometry->setSpheres({atom});
    const VulkanEngine::Screenshot again = shoot();
    EXPECT_TRUE(again.pixels == plain.pixels);
}

TEST_F(EngineDrawing, SurfacesMeetWhereTheirDepthsCross) {
    // A bond thicker than usual through an atom: near the atom's centre the atom's surface lies
    // in front, nearer its rim the bond's. They cross where sqrt(2² - x²) = 1.5, x = 1.32.
    geometry->setSpheres({sphere({0, 0, 0}, RED, 2.0f)});
    geometry->setCylinders({cylinder({-4, 0, 0}, {4, 0, 0}, 1.5f, WHITE)});
    const VulkanEngine::Screenshot shot = shoot();
    for (float x : {0.0f, 1.0f, -1.0f}) {
        const glm::ivec2 p = at({x, 0, 0});
        EXPECT_GT(pixelAt(shot, p.x, p.y).r, pixelAt(shot, p.x, p.y).g + 60)
            << x << ": " << describe(pixelAt(shot, p.x, p.y));
    }
    for (float x : {1.6f, -1.6f, 3.0f}) {
        const glm::ivec2 p = at({x, 0, 0});
        EXPECT_TRUE(near(pixelAt(shot, p.x, p.y), WHITE, 12))
            << x << ": " << describe(pixelAt(shot, p.x, p.y));
    }
    // Above the bond, the atom alone; beyond the atom and the bond, the background.
    const glm::ivec2 top = at({0, 1.8f, 0});
    EXPECT_GT(pixelAt(shot, top.x, top.y).r, pixelAt(shot, top.x, top.y).g + 30);
    const glm::ivec2 outside = at({2.5f, 1.8f, 0});
    EXPECT_TRUE(near(pixelAt(shot, outside.x, outside.y), BACKGROUND));
}

TEST_F(EngineDrawing, CameraMovesWriteNoRecordsAndChangesWriteThemOncePerSlot) {
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.5f), sphere({5, 0, 0}, BLUE, 1.5f)});
    geometry->setCylinders({cylinder({-5, 0, 0}, {5, 0, 0}, 0.3f, WHITE)});
    const VulkanEngine::Screenshot first = shoot();
    auto frames = [&](int n, auto between) {
        for (int i = 0; i < n; ++i) {
            between();
            engine->draw();
            ASSERT_TRUE(engine->waitUntilIdle(60000));
        }
    };
    frames(2, [] {}); // both slots hold the molecule now
    const uint64_t written = engine->uploadCount();
    const uint64_t drawn = engine->frameCount();
    frames(4, [&] { engine->rotate({7.0f, 3.0f}); });
    frames(2, [&] { engine->zoom(0.5f); });
    EXPECT_GE(engine->frameCount(), drawn + 6);
    EXPECT_EQ(engine->uploadCount(), written);
    // The camera moved: the picture did.
    EXPECT_FALSE(shoot().pixels == first.pixels);

    // A change of the selection reaches both slots, once each.
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.5f, true), sphere({5, 0, 0}, BLUE, 1.5f)});
    frames(4, [] {});
    EXPECT_EQ(engine->uploadCount(), written + 2);
}

TEST_F(EngineDrawing, BuffersGrowWithTheMoleculeNotWithTheLimits) {
    engine.reset();
    geometry->sphereMax = 1'000'000;
    geometry->cylinderMax = 3'000'000;
    engine =
        std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry, log.options());
    engine->resize(WIDTH, HEIGHT);
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.0f)});
    shoot();
    EXPECT_LT(engine->bufferCapacity().spheres, 1000u);

    // Five thousand small atoms in a row at the bottom, and one more that must still be drawn.
    std::vector<KV::SphereData> many;
    std::vector<KV::CylinderData> bonds;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(sphere({-9.0f + 0.0036f * float(i), -6, 0}, BLUE, 0.2f));
        bonds.push_back(cylinder({-9.0f, -5.0f, 0.0f}, {9.0f, -5.0f, 0.0f}, 0.1f, WHITE));
    }
    many.push_back(sphere({5, 0, 0}, RED, 1.0f));
    geometry->setSpheres(many);
    geometry->setCylinders(bonds);
    const VulkanEngine::Screenshot shot = shoot();
    const glm::ivec2 last = at({5, 0, 0});
    EXPECT_TRUE(near(pixelAt(shot, last.x, last.y), RED))
        << describe(pixelAt(shot, last.x, last.y));
    const glm::ivec2 row = at({0, -6, 0});
    EXPECT_TRUE(near(pixelAt(shot, row.x, row.y), BLUE, 10));
    const glm::ivec2 bond = at({0, -5, 0});
    EXPECT_TRUE(near(pixelAt(shot, bond.x, bond.y), WHITE, 10));
    const Capacities held = engine->bufferCapacity();
    EXPECT_GE(held.spheres, 5001u);
    EXPECT_LT(held.spheres, 20000u);
    EXPECT_GE(held.cylinders, 5000u);
    EXPECT_LT(held.cylinders, 20000u);

    // Back to one atom: drawn alone, from the same buffers.
    geometry->setSpheres({sphere({-5, 0, 0}, RED, 1.0f)});
    geometry->setCylinders({});
    const VulkanEngine::Screenshot alone = shoot();
    EXPECT_TRUE(near(pixelAt(alone, row.x, row.y), BACKGROUND));
    EXPECT_TRUE(near(pixelAt(alone, last.x, last.y), BACKGROUND));
    EXPECT_EQ(engine->bufferCapacity().spheres, held.spheres);
}
