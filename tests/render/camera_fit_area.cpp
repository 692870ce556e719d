// Fitting the view into the part of the drawing that tool windows leave free: the molecule fills
// that part with the margin, centred in it, and a fit into the whole drawing is the plain fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/Camera.h"
#include "render/support/RenderSupport.h"

namespace {

// Atoms every 1.5 units along a direction, centred on a point, on a turned camera.
std::vector<KV::SphereData> chain(int count, glm::vec3 direction, glm::vec3 centre) {
    std::vector<KV::SphereData> spheres;
    for (int i = 0; i < count; ++i)
        spheres.push_back(sphere(centre + direction * (1.5f * (float(i) - 0.5f * float(count - 1))),
                                 glm::vec3(0.5f), 0.5f));
    return spheres;
}

// Window-pixel box of the spheres as drawn.
ViewArea drawnBox(const Camera& camera, const std::vector<KV::SphereData>& spheres) {
    ViewArea d{1e30f, 1e30f, -1e30f, -1e30f};
    const glm::mat4 clip = camera.proj * camera.view * camera.model;
    for (const KV::SphereData& s : spheres) {
        const glm::vec4 c = clip * glm::vec4(s.position, 1.0f);
        const float x = (c.x + 1.0f) * 0.5f * float(camera.width);
        const float y = (c.y + 1.0f) * 0.5f * float(camera.height);
        const float rx = s.radius / camera.halfWidth * 0.5f * float(camera.width);
        const float ry = s.radius / camera.halfHeight * 0.5f * float(camera.height);
        d.left = std::min(d.left, x - rx);
        d.right = std::max(d.right, x + rx);
        d.top = std::min(d.top, y - ry);
        d.bottom = std::max(d.bottom, y + ry);
    }
    return d;
}

TEST(CameraFitArea, FillsTheFreePartCentredWithTheMargin) {
    struct Case {
        uint32_t width, height;
        ViewArea area;
        glm::vec3 direction; // of the chain: which side of the area limits the fit
    };
    const Case cases[] = {
        // A tool window over the right of a wide drawing; over the bottom of a tall one; the
        // free part at the top left; a long chain across a narrow free strip.
        {800, 600, {0, 0, 560, 600}, {1, 0, 0}}, {800, 600, {0, 0, 560, 600}, {0, 1, 0}},
        {600, 800, {0, 0, 600, 500}, {0, 1, 0}}, {600, 800, {0, 0, 600, 500}, {1, 0, 0}},
        {800, 600, {0, 0, 400, 300}, {1, 1, 0}}, {1000, 700, {250, 100, 1000, 700}, {1, 0.2f, 0}},
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.setExtent(c.width, c.height);
        camera.rotate({37.0f, -12.0f});
        camera.moveEverything({55.0f, -20.0f});
        const auto spheres = chain(12, glm::normalize(c.direction), {3.0f, -2.0f, 1.0f});
        ASSERT_TRUE(camera.fit(spheres, c.area));
        const ViewArea box = drawnBox(camera, spheres);
        const float areaW = c.area.right - c.area.left, areaH = c.area.bottom - c.area.top;
        // Inside the free part, with room to spare.
        EXPECT_GE(box.left, c.area.left + 1.0f);
        EXPECT_LE(box.right, c.area.right - 1.0f);
        EXPECT_GE(box.top, c.area.top + 1.0f);
        EXPECT_LE(box.bottom, c.area.bottom - 1.0f);
        // Centred in it.
        EXPECT_NEAR(box.left + box.right, c.area.left + c.area.right, 1.0f);
        EXPECT_NEAR(box.top + box.bottom, c.area.top + c.area.bottom, 1.0f);
        // Filling it along the limiting side, less the margin.
        const float fill = std::max((box.right - box.left) / areaW, (box.bottom - box.top) / areaH);
        EXPECT_NEAR(fill, 1.0f / (1.0f + Camera::FIT_MARGIN), 0.01f);
    }
}

TEST(CameraFitArea, TheWholeDrawingOrNoAreaIsThePlainFit) {
    const auto spheres = chain(9, glm::normalize(glm::vec3(1, 2, 0.5f)), {1, 2, 3});
    for (const ViewArea& area : {ViewArea{0, 0, 900, 500}, ViewArea{}, ViewArea{10, 10, 10, 400}}) {
        Camera plain, within;
        for (Camera* c : {&plain, &within}) {
            c->setExtent(900, 500);
            c->rotate({10.0f, 20.0f});
        }
        ASSERT_TRUE(plain.fit(spheres));
        ASSERT_TRUE(within.fit(spheres, area));
        EXPECT_EQ(within.model, plain.model);
        EXPECT_EQ(within.volumeSize, plain.volumeSize);
        EXPECT_EQ(within.halfDepth, plain.halfDepth);
    }
}

} // namespace
