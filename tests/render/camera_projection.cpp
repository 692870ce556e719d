// Camera maths without a device: projection, zoom, rotation, panning and placing points.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/Camera.h"
#include "render/support/RenderSupport.h"

namespace {

void expectMatrixNear(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance * std::max(1.0f, std::abs(b[c][r])))
                << "element [" << c << "][" << r << "]";
}

Camera cameraOf(uint32_t width, uint32_t height) {
    Camera camera;
    camera.setExtent(width, height);
    return camera;
}

} // namespace

// The longer window side gets a half extent equal to the volume size of 10, and the shorter side
// scales by the aspect ratio: 600 of 800 pixels gives 7.5, and 1 of 1000 gives 0.01. Zooming first
// and then resetting checks that the reset brings that size back.
TEST(CameraProjection, LongerSideSpansTwiceTheVolumeSize) {
    struct Case {
        uint32_t width, height;
        float halfWidth, halfHeight;
    };
    for (const Case& c : {Case{800, 600, 10.0f, 7.5f}, Case{600, 800, 7.5f, 10.0f},
                          Case{500, 500, 10.0f, 10.0f}, Case{1, 1000, 0.01f, 10.0f}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Camera camera = cameraOf(c.width, c.height);
        camera.zoom(2.0f);
        camera.resetView();
        EXPECT_FLOAT_EQ(camera.halfWidth, c.halfWidth);
        EXPECT_FLOAT_EQ(camera.halfHeight, c.halfHeight);
        glm::mat4 expected(0.0f);
        expected[0][0] = 1.0f / c.halfWidth;
        expected[1][1] = -1.0f / c.halfHeight; // Vulkan's y points down
        // An orthographic depth scale of -1/200 maps camera depths from 0 down to -200 onto 0..1.
        // The depth offset [3][2] stays 0.
        expected[2][2] = -0.005f;
        expected[3][3] = 1.0f;
        expectMatrixNear(camera.proj, expected, 1e-6f);
    }
}

// The start state has an identity model and a view shifted 100 units along -z.
TEST(CameraProjection, StartStateLooksDownTheZAxisFromADistanceOf100) {
    const Camera camera = cameraOf(800, 600);
    expectMatrixNear(camera.model, glm::mat4(1.0f), 0.0f);
    expectMatrixNear(camera.view, glm::translate(glm::mat4(1.0f), {0, 0, -100}), 1e-6f);
    EXPECT_FLOAT_EQ(camera.volumeSize, 10.0f);
    // The world origin lands in the middle of the depth range, the window's centre in x and y.
    const glm::vec4 clip = camera.proj * camera.view * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(clip.x, 0.0f, 1e-6f);
    EXPECT_NEAR(clip.y, 0.0f, 1e-6f);
    // The view puts the world origin at camera depth -100, and -0.005 × -100 = 0.5.
    EXPECT_NEAR(clip.z, 0.5f, 1e-6f);
}

TEST(CameraProjection, ZoomStepsByAFactorOf1Point3WithinLimits) {
    Camera camera = cameraOf(800, 600);
    camera.zoom(-1.0f);
    // Negative steps shrink the volume size, which zooms in: 10 / 1.3 ≈ 7.69. The check is exact,
    // against the float of the double-precision power.
    EXPECT_EQ(camera.volumeSize, float(10.0 * std::pow(1.3, -1.0)));
    EXPECT_FLOAT_EQ(camera.halfHeight, camera.volumeSize * 0.75f);
    for (int i = 0; i < 50; ++i)
        camera.zoom(-1.0f);
    // After nine steps in, 10 × 1.3^-9 is already below 1, so the size stops at the lower limit of
    // 1. Fifty steps out likewise stop at the upper limit of 100.
    EXPECT_EQ(camera.volumeSize, 1.0f);
    for (int i = 0; i < 50; ++i)
        camera.zoom(1.0f);
    EXPECT_EQ(camera.volumeSize, 100.0f);
    camera.zoom(-0.5f); // fractional wheel steps work too
    EXPECT_EQ(camera.volumeSize, float(100.0 * std::pow(1.3, -0.5)));
    camera.resetView();
    EXPECT_EQ(camera.volumeSize, 10.0f);
}

TEST(CameraProjection, DraggingAcrossTheShorterSideTurnsOnceAround) {
    for (const auto& [w, h] : {std::pair{800u, 600u}, {600u, 800u}}) {
        Camera camera = cameraOf(w, h);
        const float side = float(std::min(w, h));
        // A drag as long as the shorter side is a full turn, so the model comes back to identity
        // within rounding, whichever side is shorter.
        camera.rotate({side, 0.0f});
        expectMatrixNear(camera.model, glm::mat4(1.0f), 1e-5f);
        camera.rotate({0.0f, side});
        expectMatrixNear(camera.model, glm::mat4(1.0f), 1e-5f);
        // A quarter of the way: the near side (+z) turns right, then down.
        camera.rotate({side / 4.0f, 0.0f});
        const glm::vec3 right = glm::vec3(camera.model * glm::vec4(0, 0, 1, 0));
        // A quarter turn across carries +z onto +x.
        EXPECT_NEAR(right.x, 1.0f, 1e-5f);
        camera.resetView();
        camera.rotate({0.0f, side / 4.0f});
        const glm::vec3 down = glm::vec3(camera.model * glm::vec4(0, 0, 1, 0));
        // Window y points down, so turning the near side down sends +z to world -y.
        EXPECT_NEAR(down.y, -1.0f, 1e-5f);
    }
}

TEST(CameraProjection, RotationTurnsAboutTheWorldOriginAfterPanning) {
    Camera camera = cameraOf(800, 600);
    // At 800 by 600 pixels, 40 pixels make one world unit.
    camera.moveEverything({80.0f, 0.0f}); // 80 pixels = 2 world units to the right
    const glm::vec3 moved = glm::vec3(camera.model * glm::vec4(0, 0, 0, 1));
    EXPECT_NEAR(moved.x, 2.0f, 1e-5f);
    camera.rotate({300.0f, 0.0f}); // half a turn about the world y axis
    const glm::vec3 turned = glm::vec3(camera.model * glm::vec4(0, 0, 0, 1));
    // The turn is about the world origin, so the panned origin at x = 2 swings round to x = -2
    // instead of staying put.
    EXPECT_NEAR(turned.x, -2.0f, 1e-4f);
}

TEST(CameraProjection, PanningAndDraggingFollowThePointer) {
    Camera camera = cameraOf(800, 600);
    camera.rotate({123.0f, -47.0f});
    camera.zoom(-2.0f);
    const glm::vec3 atom(1.0f, -2.0f, 0.5f);
    const glm::vec2 before = toWindow(camera, atom);
    const glm::vec2 delta(35.0f, -12.0f);

    // An atom moved by the displacement stays under the pointer.
    const glm::vec2 dragged = toWindow(camera, atom + camera.getDisplacement(delta));
    // getDisplacement gives the world shift that moves a point by exactly the pointer's pixel
    // movement, even on a turned and zoomed camera.
    EXPECT_NEAR(dragged.x, before.x + delta.x, 1e-3f);
    EXPECT_NEAR(dragged.y, before.y + delta.y, 1e-3f);

    // Panning moves the whole picture the same way.
    camera.moveEverything(delta);
    const glm::vec2 panned = toWindow(camera, atom);
    EXPECT_NEAR(panned.x, before.x + delta.x, 1e-3f);
    EXPECT_NEAR(panned.y, before.y + delta.y, 1e-3f);
}

TEST(CameraProjection, NewPointsLieOnThePlaneThroughTheOriginFacingTheViewer) {
    Camera camera = cameraOf(800, 600);
    camera.rotate({100.0f, 60.0f});
    const glm::vec2 pointer(610.0f, 123.0f);
    const glm::vec3 placed = camera.getPositionFromPoint(pointer);
    // In world terms: on z = 0, under the pointer.
    const glm::vec3 world = glm::vec3(camera.model * glm::vec4(placed, 1.0f));
    // Taken through the model, the placed point lies on z = 0, and it is shown back at the
    // pointer's pixel.
    EXPECT_NEAR(world.z, 0.0f, 1e-4f);
    const glm::vec2 shown = toWindow(camera, placed);
    EXPECT_NEAR(shown.x, pointer.x, 1e-3f);
    EXPECT_NEAR(shown.y, pointer.y, 1e-3f);
}

TEST(CameraProjection, CameraPlaneCoordinatesOfPointsAndMovements) {
    const Camera camera = cameraOf(800, 600);
    EXPECT_EQ(camera.getPosInCameraPlane({400, 300}), glm::vec2(0, 0));
    // 800 by 600 pixels span ±10 by ±7.5 units. Window y runs down while camera-plane y runs up,
    // so the top-left corner is (-10, 7.5).
    EXPECT_EQ(camera.getPosInCameraPlane({0, 0}), glm::vec2(-10, 7.5f));
    EXPECT_EQ(camera.getPosInCameraPlane({800, 600}), glm::vec2(10, -7.5f));
    // A movement of 40 pixels is one unit, and its y flips sign like a position's.
    EXPECT_EQ(camera.getDisplacementInCameraPlane({40, 40}), glm::vec2(1, -1));
    // In the start state, camera space differs from the world only by the view's shift of -100
    // along z.
    EXPECT_EQ(camera.getPositionInCameraSpace({1, 2, 3}), glm::vec3(1, 2, -97));
}

TEST(CameraProjection, WithoutADrawingSizeNothingBreaks) {
    Camera camera; // nothing drawn yet: 0 x 0
    // With a 0 by 0 extent, both half extents equal the volume size of 10.
    EXPECT_FLOAT_EQ(camera.halfWidth, 10.0f);
    EXPECT_FLOAT_EQ(camera.halfHeight, 10.0f);
    camera.rotate({50.0f, 50.0f});
    // The model stays exactly identity after a drag, even though the shorter side is 0.
    expectMatrixNear(camera.model, glm::mat4(1.0f), 0.0f);
    const glm::vec3 p = camera.getPositionFromPoint({10.0f, 10.0f});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // With no drawing size, a pointer movement gives no displacement at all.
    EXPECT_EQ(camera.getDisplacement({5.0f, 5.0f}), glm::vec3(0.0f));
    // Even a sphere of radius 100 over the point is not picked while there is no drawing size.
    EXPECT_EQ(camera.getSphereFromWindowPoint({0, 0}, {sphere({0, 0, 0}, {1, 1, 1}, 100.0f)}), -1);
}
