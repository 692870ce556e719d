// Translucent surfaces drawn with the molecule: both lobes of an orbital in their colours, seen
// through, hidden by atoms in front of them, uploaded once and taken away again.
#include <gtest/gtest.h>

#include <cmath>

#include "render/support/RenderSupport.h"

namespace {

constexpr unsigned WIDTH = 400;
constexpr unsigned HEIGHT = 300;
const glm::vec3 BACKGROUND(0.5f, 0.5f, 0.5f);
const glm::vec4 POSITIVE(0.15f, 0.35f, 0.95f, 0.5f);
const glm::vec4 NEGATIVE(0.95f, 0.2f, 0.15f, 0.5f);
const glm::vec3 WHITE(1.0f, 1.0f, 1.0f);
const glm::vec3 YELLOW(0.9f, 0.9f, 0.1f);

// A closed ball of triangles, normals out, counter-clockwise seen from outside.
void addBall(SurfaceMesh& mesh, glm::vec3 centre, float radius, glm::vec4 colour) {
    constexpr int RINGS = 24, SEGMENTS = 48;
    const auto first = uint32_t(mesh.vertices.size());
    for (int i = 0; i <= RINGS; ++i) {
        const float theta = float(M_PI) * float(i) / RINGS;
        for (int j = 0; j <= SEGMENTS; ++j) {
            const float phi = 2.0f * float(M_PI) * float(j) / SEGMENTS;
            const glm::vec3 n(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                              std::cos(theta));
            mesh.vertices.push_back({centre + radius * n, n, colour});
        }
    }
    auto at = [&](int i, int j) { return first + uint32_t(i * (SEGMENTS + 1) + j); };
    for (int i = 0; i < RINGS; ++i)
        for (int j = 0; j < SEGMENTS; ++j)
            mesh.indices.insert(mesh.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1),
                                                     at(i, j), at(i + 1, j + 1), at(i, j + 1)});
}

// Two lobes of opposite sign on either side of the middle, as a p orbital has them.
std::shared_ptr<const SurfaceMesh> lobes() {
    auto mesh = std::make_shared<SurfaceMesh>();
    addBall(*mesh, {-4, 0, 0}, 3.0f, POSITIVE);
    addBall(*mesh, {4, 0, 0}, 3.0f, NEGATIVE);
    return mesh;
}

int blueness(Rgb p) {
    return p.b - std::max(p.r, p.g);
}
int redness(Rgb p) {
    return p.r - std::max(p.g, p.b);
}

class EngineSurfaces : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.ok()) << "no X display";
        geometry->setBGColor(BACKGROUND);
        start(log.options());
    }

    void start(EngineOptions options) {
        engine = std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry,
                                                std::move(options));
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
        EXPECT_EQ(shot.pixels.size(), size_t(WIDTH) * HEIGHT * 3);
        return shot;
    }

    Rgb pixel(const VulkanEngine::Screenshot& shot, glm::vec3 world) {
        const glm::vec2 p = toWindow(engine->camera(), world);
        return pixelAt(shot, unsigned(p.x), unsigned(p.y));
    }

    TestWindow window{WIDTH, HEIGHT};
    std::shared_ptr<TestGeometry> geometry = std::make_shared<TestGeometry>();
    EngineLog log;
    std::unique_ptr<VulkanEngine> engine;
    int shots = 0;
};

} // namespace

TEST_F(EngineSurfaces, LobesShowInTheirTwoColoursAndTheMoleculeThroughThem) {
    // An atom inside the blue lobe, one in front of the red lobe, one beside both.
    geometry->setSpheres({sphere({-4, 0, 0}, YELLOW, 1.0f), sphere({4, 0, 6}, WHITE, 1.0f),
                          sphere({0, 5, 0}, YELLOW, 1.0f)});
    const VulkanEngine::Screenshot bare = shoot();
    engine->setSurfaces(lobes());
    engine->draw();
    const VulkanEngine::Screenshot shot = shoot();

    // Both colours, where the lobes stand and nowhere else.
    const Rgb blue = pixel(shot, {-4, 2, 0});
    const Rgb red = pixel(shot, {4, -2, 0});
    EXPECT_GT(blueness(blue), 60) << describe(blue);
    EXPECT_GT(redness(red), 60) << describe(red);
    EXPECT_TRUE(near(pixel(shot, {0, -6, 0}), BACKGROUND)) << describe(pixel(shot, {0, -6, 0}));
    EXPECT_TRUE(near(pixelAt(shot, 0, 0), BACKGROUND));
    // Seen through: the background behind a lobe still counts, so it is not the lobe's own
    // colour, and the atom inside shows, tinted.
    EXPECT_GT(blue.r + blue.g, 40) << describe(blue);
    const Rgb inside = pixel(shot, {-4, 0, 0});
    const Rgb insideBare = pixel(bare, {-4, 0, 0});
    EXPECT_GT(inside.r + inside.g, pixelAt(shot, 0, 0).r + 40) << describe(inside);
    EXPECT_GT(inside.b, insideBare.b + 20) << describe(inside);
    // An atom in front of a lobe hides it; an atom beside the lobes is as it was.
    EXPECT_TRUE(near(pixel(shot, {4, 0, 6}), WHITE)) << describe(pixel(shot, {4, 0, 6}));
    EXPECT_TRUE(near(pixel(shot, {0, 5, 0}), YELLOW)) << describe(pixel(shot, {0, 5, 0}));
}

TEST_F(EngineSurfaces, SurfacesAreUploadedOncePerChangeAndTakenAwayAgain) {
    const VulkanEngine::Screenshot empty = shoot();
    const uint64_t before = engine->surfaceUploadCount();
    engine->setSurfaces(lobes());
    engine->draw();
    const VulkanEngine::Screenshot shown = shoot();
    EXPECT_EQ(engine->surfaceUploadCount(), before + 1);
    EXPECT_FALSE(shown.pixels == empty.pixels);

    // Camera moves and new molecule records leave the surfaces' buffers alone.
    for (int i = 0; i < 3; ++i) {
        engine->rotate({9.0f, 4.0f});
        engine->draw();
        ASSERT_TRUE(engine->waitUntilIdle(60000));
    }
    geometry->setSpheres({sphere({0, 0, 0}, WHITE, 1.0f)});
    engine->draw();
    ASSERT_TRUE(engine->waitUntilIdle(60000));
    EXPECT_EQ(engine->surfaceUploadCount(), before + 1);
    // Turned, the lobes are still there in their colours.
    const VulkanEngine::Screenshot turned = shoot();
    int bluest = -255, reddest = -255;
    for (unsigned y = 0; y < HEIGHT; y += 3)
        for (unsigned x = 0; x < WIDTH; x += 3) {
            bluest = std::max(bluest, blueness(pixelAt(turned, x, y)));
            reddest = std::max(reddest, redness(pixelAt(turned, x, y)));
        }
    EXPECT_GT(bluest, 60);
    EXPECT_GT(reddest, 60);

    // Taken away, and an empty mesh counts as none.
    for (auto none :
         {std::shared_ptr<const SurfaceMesh>(), std::make_shared<const SurfaceMesh>()}) {
        engine->setSurfaces(lobes());
        engine->draw();
        ASSERT_TRUE(engine->waitUntilIdle(60000));
        engine->setSurfaces(none);
        engine->resetView();
        geometry->setSpheres({});
        engine->draw();
        const VulkanEngine::Screenshot cleared = shoot();
        EXPECT_TRUE(cleared.pixels == empty.pixels);
    }
}

TEST_F(EngineSurfaces, OverlaysStayInFrontOnEveryDrawingPath) {
    // The selection rectangle and outline after the surfaces, with the instance records bound
    // either way: the surfaces must leave the overlays' buffers as they found them.
    geometry->setSpheres({sphere({-4, 0, 0}, YELLOW, 1.0f), sphere({4, 0, 0}, WHITE, 1.0f)});
    geometry->setRects({{{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.25f, 0.25f}}});
    geometry->setPoly({{-0.9f, -0.9f}, {-0.6f, -0.9f}, {-0.6f, -0.6f}, {-0.9f, -0.9f}});
    engine->setSurfaces(lobes());
    engine->draw();
    const VulkanEngine::Screenshot usual = shoot();
    // The rectangle's left edge crosses the red lobe at x = 250, y from 187 to 262.
    int edge = -255;
    for (unsigned x = 248; x <= 252; ++x)
        edge = std::max(edge, blueness(pixelAt(usual, x, 200)));
    EXPECT_GT(edge, 60);

    struct Variant {
        const char* name;
        bool multiDraw, firstInstance;
    };
    for (const Variant& v : {Variant{"single draws", false, true}, Variant{"regions", true, false},
                             Variant{"regions, single draws", false, false}}) {
        SCOPED_TRACE(v.name);
        engine.reset();
        EngineOptions options = log.options();
        options.useMultiDrawIndirect = v.multiDraw;
        options.useDrawIndirectFirstInstance = v.firstInstance;
        start(options);
        engine->setSurfaces(lobes());
        engine->draw();
        const VulkanEngine::Screenshot other = shoot();
        EXPECT_TRUE(other.pixels == usual.pixels);
    }
}
