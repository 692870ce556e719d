// The engine under the validation layer's deeper checks: GPU-assisted validation, which looks
// at what the indirect draws really read, and synchronisation validation, which looks for
// hazards between frames, presentation and screenshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "render/support/RenderSupport.h"

namespace {

constexpr unsigned WIDTH = 320;
constexpr unsigned HEIGHT = 240;

KV::CylinderData cylinder(glm::vec3 from, glm::vec3 to, float radius) {
    const glm::vec3 d = glm::normalize(to - from);
    const float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
    return {from, glm::vec3(1.0f), glm::vec4(-d.y, d.x, 0.0f, angle), glm::length(to - from),
            radius};
}

// Sets the layer's extra checks for the engines created while it lives.
class LayerEnables {
  public:
    explicit LayerEnables(const char* enables) { setenv("VK_LAYER_ENABLES", enables, 1); }
    ~LayerEnables() { unsetenv("VK_LAYER_ENABLES"); }
    LayerEnables(const LayerEnables&) = delete;
    LayerEnables& operator=(const LayerEnables&) = delete;
};

struct Check {
    const char* name;
    const char* enables;
};

class EngineValidation : public ::testing::TestWithParam<Check> {};

TEST_P(EngineValidation, DrawingSelectingAndResizingRaiseNoMessage) {
    TestWindow window(WIDTH, HEIGHT);
    ASSERT_TRUE(window.ok()) << "no X display";
    LayerEnables enables(GetParam().enables);
    auto geometry = std::make_shared<TestGeometry>();

    // Both ways of placing the instance records: by firstInstance, and by regions.
    for (bool firstInstance : {true, false}) {
        SCOPED_TRACE(firstInstance ? "firstInstance" : "regions");
        EngineLog log;
        EngineOptions options = log.options();
        options.useDrawIndirectFirstInstance = firstInstance;
        geometry->setSpheres({});
        geometry->setCylinders({});
        geometry->setRects({});
        geometry->setPoly({});
        {
            VulkanEngine engine(window.connection(), window.id(), geometry, options);
            engine.resize(WIDTH, HEIGHT);
            engine.draw();
            ASSERT_TRUE(engine.waitUntilIdle(60000)) << "no first frame";

            // A molecule, then a selection being drawn as a rectangle and as an outline, with
            // frames back to back so both frame slots are in flight.
            // One atom is charged, so its label is drawn as well.
            KV::SphereData charged = sphere({3, 0, 0}, {0, 0, 1}, 1.0f, true);
            charged.charge = -2;
            geometry->setSpheres({sphere({-3, 0, 0}, {1, 0, 0}, 1.0f), charged});
            geometry->setCylinders({cylinder({-3, 0, 0}, {3, 0, 0}, 0.2f)});
            for (int i = 0; i < 4; ++i) {
                engine.draw();
                ASSERT_TRUE(engine.waitUntilIdle(60000));
            }
            geometry->setRects({{{0.2f, 0.1f, 0.0f}, {0, 0, 1}, {0.3f, 0.2f}}});
            engine.draw();
            ASSERT_TRUE(engine.waitUntilIdle(60000));
            geometry->setRects({});
            geometry->setPoly({{-0.5f, -0.5f}, {0.5f, -0.4f}, {0.1f, 0.6f}});
            const VulkanEngine::Screenshot shot = engine.screenshot();
            EXPECT_EQ(shot.width, WIDTH);
            geometry->setPoly({});
            // More atoms and bonds than the buffers were first made for: they grow between
            // frames in flight, and the commands that name them are recorded again.
            std::vector<KV::SphereData> many;
            std::vector<KV::CylinderData> bonds;
            for (int i = 0; i < 300; ++i) {
                const glm::vec3 p(float(i % 20) * 0.5f - 5.0f, float(i / 20) * 0.5f - 4.0f, 0);
                many.push_back(sphere(p, {0, 1, 0}, 0.2f, i % 5 == 0));
                bonds.push_back(cylinder(p, p + glm::vec3(0.4f, 0.1f, 0.2f), 0.05f));
            }
            geometry->setSpheres(many);
            geometry->setCylinders(bonds);
            for (int i = 0; i < 3; ++i)
                engine.draw();
            ASSERT_TRUE(engine.waitUntilIdle(60000));
            engine.resize(WIDTH / 2, HEIGHT / 2);
            window.resize(WIDTH / 2, HEIGHT / 2);
            engine.draw();
            ASSERT_TRUE(engine.waitUntilIdle(60000));
            engine.resize(WIDTH, HEIGHT);
            window.resize(WIDTH, HEIGHT);
            for (int i = 0; i < 3; ++i)
                engine.draw();
            ASSERT_TRUE(engine.waitUntilIdle(60000));
            EXPECT_GT(engine.frameCount(), 8u);
        }
        for (const std::string& m : log.errorMessages())
            ADD_FAILURE() << "error: " << m;
        for (const std::string& m : log.validationMessages())
            ADD_FAILURE() << "validation: " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, EngineValidation,
    ::testing::Values(Check{"GpuAssisted", "VK_VALIDATION_FEATURE_ENABLE_GPU_ASSISTED_EXT"},
                      Check{"Synchronization",
                            "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"}),
    [](const ::testing::TestParamInfo<Check>& info) { return std::string(info.param.name); });

} // namespace
