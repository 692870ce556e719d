// Fitting the view to the molecule without a device: what a fit changes and what it leaves, the
// zoom-out bound and the depth range it widens, and telling whether a molecule is in view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/Camera.h"
#include "render/support/RenderSupport.h"

namespace {

const glm::vec3 GREY(0.5f);

Camera cameraOf(uint32_t width, uint32_t height) {
    Camera camera;
    camera.setExtent(width, height);
    return camera;
}

// Atoms every 1.5 units along a direction, centred on a point.
std::vector<KV::SphereData> chain(int count, glm::vec3 direction, glm::vec3 centre = {},
                                  float radius = 0.5f) {
    std::vector<KV::SphereData> spheres;
    for (int i = 0; i < count; ++i)
        spheres.push_back(sphere(centre + direction * (1.5f * (float(i) - 0.5f * float(count - 1))),
                                 GREY, radius));
    return spheres;
}

// Window-pixel box of the spheres as drawn, and whether every one lies inside the depth range.
struct Drawn {
    float left = 1e30f, right = -1e30f, top = 1e30f, bottom = -1e30f;
    bool depthInside = true;
};

Drawn drawn(const Camera& camera, const std::vector<KV::SphereData>& spheres) {
    Drawn d;
    const glm::mat4 clip = camera.proj * camera.view * camera.model;
    for (const KV::SphereData& s : spheres) {
        const glm::vec4 c = clip * glm::vec4(s.position, 1.0f);
        const float x = (c.x + 1.0f) * 0.5f * float(camera.width);
        const float y = (c.y + 1.0f) * 0.5f * float(camera.height); // Vulkan's y points down
        const float rx = s.radius / camera.halfWidth * 0.5f * float(camera.width);
        const float ry = s.radius / camera.halfHeight * 0.5f * float(camera.height);
        d.left = std::min(d.left, x - rx);
        d.right = std::max(d.right, x + rx);
        d.top = std::min(d.top, y - ry);
        d.bottom = std::max(d.bottom, y + ry);
        const float zScale = camera.proj[2][2]; // depth per camera unit
        const glm::vec3 q = camera.getPositionInCameraSpace(s.position);
        for (float z : {q.z + s.radius, q.z - s.radius}) {
            const float depth = zScale * z + camera.proj[3][2];
            d.depthInside = d.depthInside && depth >= 0.0f && depth <= 1.0f;
        }
    }
    return d;
}

} // namespace

// Long, small, turned and moved molecules on landscape and portrait windows: afterwards the
// molecule fills the longer of its two directions with a margin of a few per cent, is centred,
// lies wholly within the depth range and has not turned.
TEST(CameraFit, WholeMoleculeFillsTheDrawingWithoutTurning) {
    struct Case {
        const char* name;
        uint32_t width, height;
        std::vector<KV::SphereData> spheres;
        bool turnFirst;
    };
    const Case cases[] = {
        {"3000 atoms along x", 1280, 720, chain(3000, {1, 0, 0}), false},
        {"3000 atoms along z, turned", 1280, 720, chain(3000, {0, 0, 1}, {5, 5, 5}), true},
        {"300 atoms along y, far away", 600, 900, chain(300, {0, 1, 0}, {400, -90, 250}), false},
        {"one big atom", 800, 600, {sphere({3, 4, 5}, GREY, 1.7f)}, false},
        {"diagonal in depth", 700, 700, chain(500, glm::normalize(glm::vec3(1, 1, 3))), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = cameraOf(c.width, c.height);
        if (c.turnFirst)
            camera.rotate({150.0f, 80.0f});
        camera.moveEverything({37.0f, -21.0f});
        const glm::mat3 turn(camera.model);
        ASSERT_TRUE(camera.fit(c.spheres));

        const glm::mat3 after(camera.model);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(after[i][j], turn[i][j]);
        EXPECT_TRUE(camera.contains(c.spheres));

        const Drawn d = drawn(camera, c.spheres);
        EXPECT_TRUE(d.depthInside);
        const float w = float(c.width), h = float(c.height);
        // Centred ...
        EXPECT_NEAR(d.left, w - d.right, 0.01f * w);
        EXPECT_NEAR(d.top, h - d.bottom, 0.01f * h);
        // ... and filling one direction up to the margin (1 / 1.1 of the half extent).
        const float fillX = (d.right - d.left) / w, fillY = (d.bottom - d.top) / h;
        EXPECT_NEAR(std::max(fillX, fillY), 1.0f / (1.0f + Camera::FIT_MARGIN), 0.01f);
        EXPECT_LE(std::max(fillX, fillY), 1.0f);
    }
}

TEST(CameraFit, NothingToFitChangesNothing) {
    Camera camera = cameraOf(800, 600);
    camera.rotate({40.0f, 10.0f});
    const Camera before = camera;
    EXPECT_FALSE(camera.fit({}));
    EXPECT_EQ(camera.model, before.model);
    EXPECT_EQ(camera.volumeSize, before.volumeSize);
    EXPECT_EQ(camera.proj, before.proj);
}

// A molecule bigger than the usual zoom-out bound: the bound grows to the fitted volume, so wheel
// zooming after the fit goes back out to it rather than snapping in to the old bound.
TEST(CameraFit, ZoomOutBoundGrowsForTheFit) {
    Camera camera = cameraOf(1000, 500);
    const std::vector<KV::SphereData> spheres = chain(3000, {1, 0, 0});
    ASSERT_TRUE(camera.fit(spheres));
    const float fitted = camera.volumeSize;
    EXPECT_GT(fitted, Camera::MAX_VOLUME);
    EXPECT_EQ(camera.maxVolume, fitted);

    camera.zoom(1.0f);
    EXPECT_EQ(camera.volumeSize, fitted);
    for (int i = 0; i < 5; ++i)
        camera.zoom(-1.0f);
    EXPECT_LT(camera.volumeSize, fitted / 3.0f);
    for (int i = 0; i < 8; ++i)
        camera.zoom(1.0f);
    EXPECT_EQ(camera.volumeSize, fitted);

    // Reset gives the start view back; zooming out from it may still reach the grown bound.
    camera.resetView();
    EXPECT_EQ(camera.volumeSize, Camera::START_VOLUME);
    EXPECT_EQ(camera.model, glm::mat4(1.0f));
    camera.zoom(40.0f);
    EXPECT_EQ(camera.volumeSize, fitted);
}

// Spheres far along the line of sight are cut by the usual depth range; after a fit they are
// drawn and picked, the nearest surface still winning.
TEST(CameraFit, DepthRangeGrowsForTheFitAndPickingFollows) {
    Camera camera = cameraOf(800, 600);
    const std::vector<KV::SphereData> spheres = {sphere({0, 0, -400}, GREY, 1.0f),
                                                 sphere({0.2f, 0, 300}, GREY, 1.0f),
                                                 sphere({30, 0, 0}, GREY, 1.0f)};
    EXPECT_FALSE(camera.contains(spheres));
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 300}, {spheres[0]}), -1);
    ASSERT_TRUE(camera.fit(spheres));
    EXPECT_TRUE(camera.contains(spheres));
    EXPECT_TRUE(drawn(camera, spheres).depthInside);
    EXPECT_GT(camera.halfDepth, 350.0f);
    // The two on the line of sight now lie on the window's vertical centre line.
    const glm::vec3 q = camera.getPositionInCameraSpace({0.1f, 0, 0});
    const glm::vec2 centre(400.0f + q.x / camera.halfWidth * 400.0f, 300.0f);
    EXPECT_EQ(camera.getSphereFromWindowPoint(centre, spheres), 1);
    EXPECT_EQ(camera.getSphereFromWindowPoint(centre, {spheres[0], spheres[2]}), 0);
}

// Whether a molecule is wholly in view, across and in depth, including the spheres' radii.
TEST(CameraFit, ContainsLooksAtWholeSpheres) {
    const Camera camera = cameraOf(800, 600); // 10 by 7.5 units either side of the centre
    struct Case {
        glm::vec3 centre;
        float radius;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0, 0}, 1.0f, true}, Case{{9, 0, 0}, 1.0f, true},
                          Case{{9.5f, 0, 0}, 1.0f, false}, Case{{0, -6.5f, 0}, 1.0f, true},
                          Case{{0, -7, 0}, 1.0f, false}, Case{{0, 0, 98}, 1.0f, true},
                          Case{{0, 0, 99.5f}, 1.0f, false}, Case{{0, 0, -99.5f}, 1.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.centre.x << "," << c.centre.y << "," << c.centre.z);
        EXPECT_EQ(
            camera.contains({sphere({0, 0, 0}, GREY, 0.5f), sphere(c.centre, GREY, c.radius)}),
            c.inside);
    }
    EXPECT_TRUE(camera.contains({}));
}
