// Picking without a device: the sphere under a point, and spheres inside a rectangle or outline.
#include <gtest/gtest.h>

#include "render/Camera.h"
#include "render/support/RenderSupport.h"

namespace {

const glm::vec3 GREY(0.5f);

Camera camera800x600() {
    Camera camera;
    camera.setExtent(800, 600); // 40 pixels per world unit, origin at (400, 300)
    return camera;
}

} // namespace

TEST(CameraPicking, SilhouetteEdgeIsNotPartOfTheSphere) {
    const Camera camera = camera800x600();
    // 3.75 units are 150 pixels both ways, exactly.
    const std::vector<KV::SphereData> spheres = {sphere({0, 0, 0}, GREY, 3.75f)};
    EXPECT_EQ(camera.getSphereFromWindowPoint({550, 300}, spheres), -1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({549, 300}, spheres), 0);
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 150}, spheres), -1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 151}, spheres), 0);
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 300}, spheres), 0);
}

TEST(CameraPicking, NearestSurfaceWinsNotNearestCentre) {
    const Camera camera = camera800x600();
    // The small sphere's centre is nearer the viewer, but the big one's surface is in front.
    const KV::SphereData small = sphere({0, 0, 2}, GREY, 0.5f);
    const KV::SphereData big = sphere({0, 0, 0}, GREY, 3.0f);
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 300}, {small, big}), 1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({410, 290}, {big, small}), 0);
    // Where the big one is not, the small one is not hidden.
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 300}, {small, sphere({0, 0, 0}, GREY, 1.0f)}),
              0);
}

TEST(CameraPicking, TiesGoToTheEarlierSphereAndTheFarPlaneLimitsPicking) {
    const Camera camera = camera800x600();
    const std::vector<KV::SphereData> twins = {sphere({1, 1, 0}, GREY, 1.0f),
                                               sphere({1, 1, 0}, GREY, 1.0f)};
    EXPECT_EQ(camera.getSphereFromWindowPoint({440, 260}, twins), 0);
    // Camera depth -200 is the far plane: a front at or behind it is never picked.
    const std::vector<KV::SphereData> far = {sphere({0, 0, -101}, GREY, 1.0f),
                                             sphere({3, 0, -99.5f}, GREY, 1.0f)};
    EXPECT_EQ(camera.getSphereFromWindowPoint({400, 300}, far), -1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({520, 300}, far), 1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({100, 100}, {}), -1);
}

TEST(CameraPicking, PickingFollowsTheTurnedAndMovedMolecule) {
    Camera camera = camera800x600();
    const std::vector<KV::SphereData> spheres = {sphere({4, 0, 0}, GREY, 1.0f),
                                                 sphere({-4, 0, 0}, GREY, 1.0f)};
    camera.rotate({300.0f, 0.0f}); // half a turn: the two swap sides
    EXPECT_EQ(camera.getSphereFromWindowPoint({560, 300}, spheres), 1);
    camera.moveEverything({0.0f, 80.0f}); // 2 units down
    EXPECT_EQ(camera.getSphereFromWindowPoint({560, 380}, spheres), 1);
    EXPECT_EQ(camera.getSphereFromWindowPoint({560, 300}, spheres), -1);
}

TEST(CameraPicking, RectangleIsOpenAtLeftAndBottomClosedAtRightAndTop) {
    const Camera camera = camera800x600();
    // Unit corners (-0.5, -0.5) and (0.5, 0.5): camera plane x -5..5, y -3.75..3.75.
    const std::vector<KV::SphereData> spheres = {
        sphere({-5, 0, 0}, GREY, 1.0f),     // left edge: out
        sphere({5, 0, 0}, GREY, 1.0f),      // right edge: in
        sphere({0, 3.75f, 0}, GREY, 1.0f),  // top edge on screen: in
        sphere({0, -3.75f, 0}, GREY, 1.0f), // bottom edge: out
        sphere({0, 0, -50}, GREY, 1.0f),    // inside, however deep
        sphere({5.5f, 0, 0}, GREY, 3.0f),   // overlaps, centre outside: out
    };
    const std::vector<int> expected = {1, 2, 4};
    for (const std::vector<glm::vec2>& corners :
         {std::vector<glm::vec2>{{-0.5f, -0.5f}, {0.5f, 0.5f}},
          std::vector<glm::vec2>{{0.5f, 0.5f}, {-0.5f, -0.5f}},
          std::vector<glm::vec2>{{0.5f, -0.5f}, {-0.5f, 0.5f}, {0.9f, 0.9f}}})
        EXPECT_EQ(camera.getSpheresInsideRect(corners, spheres), expected);
    EXPECT_TRUE(camera.getSpheresInsideRect({{-0.5f, -0.5f}}, spheres).empty());
    EXPECT_TRUE(camera.getSpheresInsideRect({}, spheres).empty());
}

TEST(CameraPicking, OutlineSelectsCentresInsideThePolygon) {
    const Camera camera = camera800x600();
    // An L shape in unit coordinates (y down): its notch at the upper right is outside.
    const std::vector<glm::vec2> outline = {{-0.8f, -0.8f}, {0.0f, -0.8f}, {0.0f, 0.0f},
                                            {0.8f, 0.0f},   {0.8f, 0.8f},  {-0.8f, 0.8f}};
    const std::vector<KV::SphereData> spheres = {
        sphere({-4, 3, 0}, GREY, 1.0f), // upper left arm
        sphere({4, 3, 0}, GREY, 1.0f),  // the notch
        sphere({4, -3, 0}, GREY, 1.0f), // lower right arm
        sphere({-9, 0, 0}, GREY, 1.0f), // left of everything
    };
    EXPECT_EQ(camera.getSpheresInsidePoly(outline, spheres), (std::vector<int>{0, 2}));
    EXPECT_TRUE(camera.getSpheresInsidePoly({}, spheres).empty());
}

TEST(CameraPicking, CrossingNumberTest) {
    const std::vector<glm::vec2> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    struct Case {
        glm::vec2 point;
        bool inside;
    };
    for (const Case& c : {Case{{1, 1}, true}, Case{{3, 1}, false}, Case{{-1, 1}, false},
                          Case{{1, 3}, false}, Case{{1.999f, 0.001f}, true}})
        EXPECT_EQ(pnpoly(square, c.point), c.inside) << c.point.x << "," << c.point.y;
    // Reversed order and a repeated closing point change nothing.
    const std::vector<glm::vec2> reversed = {{0, 2}, {2, 2}, {2, 0}, {0, 0}, {0, 2}};
    EXPECT_TRUE(pnpoly(reversed, {1, 1}));
    EXPECT_FALSE(pnpoly({}, {0, 0}));
    EXPECT_FALSE(pnpoly({{0, 0}}, {0, 0}));
    EXPECT_FALSE(pnpoly({{0, 0}, {1, 1}}, {0.5f, 0.5f}));
}
