// Meshes, draw commands and the per-frame instance records, without a device.
#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include <glm/geometric.hpp>

#include "render/FrameData.h"
#include "render/Glyphs.h"
#include "render/support/RenderSupport.h"

namespace {

// Every triangle of the mesh turns its front (counter-clockwise side) outwards, away from the
// mesh's axis, so back-face culling keeps the visible side.
void expectOutwardTriangles(const std::vector<Vertex>& v, const std::vector<uint16_t>& idx,
                            bool aroundZAxis) {
    ASSERT_EQ(idx.size() % 3, 0u);
    size_t degenerate = 0;
    for (size_t t = 0; t < idx.size(); t += 3) {
        const glm::vec3 a = v[idx[t]].pos, b = v[idx[t + 1]].pos, c = v[idx[t + 2]].pos;
        const glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1e-7f) {
            ++degenerate;
            continue;
        }
        glm::vec3 out = (a + b + c) / 3.0f;
        if (aroundZAxis)
            out.z = 0.0f;
        EXPECT_GT(glm::dot(n, out), 0.0f) << "triangle " << t / 3;
    }
    EXPECT_LT(degenerate, idx.size() / 3 / 10);
}

} // namespace

TEST(FrameData, MeshesHaveTheirFixedSizesAndOrder) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const MeshCounts counts = buildMeshes(10000, vertices, indices);
    EXPECT_EQ(counts.sphereVertexCount, 1089u);
    EXPECT_EQ(counts.sphereIndexCount, 5952u);
    EXPECT_EQ(counts.cylinderVertexCount, 66u);
    EXPECT_EQ(counts.cylinderIndexCount, 192u);
    EXPECT_EQ(counts.rectVertexCount, 4u);
    EXPECT_EQ(counts.rectIndexCount, 5u);
    EXPECT_EQ(vertices.size(), 1089u + 66u + 4u);
    ASSERT_EQ(indices.size(), 6149u + 10000u);
    // The outline's indices count up from 0 after the meshes.
    for (uint32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(indices[6149 + i], i);
    // The square is a closed strip through its four corners.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6144, indices.begin() + 6149),
              (std::vector<uint16_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(vertices[1155].pos, glm::vec3(-1, -1, 0));
    EXPECT_EQ(vertices[1157].pos, glm::vec3(1, 1, 0));
}

TEST(FrameData, SphereIsAUnitSphereFromPoleToPole) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    generateSphere(v, idx);
    for (const Vertex& p : v) {
        ASSERT_NEAR(glm::length(p.pos), 1.0f, 1e-5f);
        ASSERT_EQ(p.normal, p.pos);
    }
    EXPECT_NEAR(v[0].pos.z, 1.0f, 1e-6f);     // ring 0: the +z pole
    EXPECT_NEAR(v[1088].pos.z, -1.0f, 1e-6f); // ring 32: the -z pole
    EXPECT_EQ(v[33 * 16 + 8].texCoord, glm::vec2(0.25f, 0.5f));
    for (uint16_t i : idx)
        ASSERT_LT(i, 1089u);
    // The first triangle of the top cap, of the middle bands and of the bottom cap.
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 3),
              (std::vector<uint16_t>{1, 33, 34}));
    EXPECT_EQ(std::vector<uint16_t>(idx.begin() + 96, idx.begin() + 102),
              (std::vector<uint16_t>{33, 66, 34, 34, 66, 67}));
    EXPECT_EQ(std::vector<uint16_t>(idx.end() - 96, idx.end() - 93),
              (std::vector<uint16_t>{1023, 1056, 1024}));
    expectOutwardTriangles(v, idx, false);
}

TEST(FrameData, CylinderIsOpenAndStandsOnTheZAxis) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    generateCylinder(v, idx);
    ASSERT_EQ(v.size(), 66u);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].pos.z, i < 33 ? 0.0f : 1.0f);
        EXPECT_NEAR(glm::length(glm::vec2(v[i].pos)), 1.0f, 1e-6f);
        EXPECT_EQ(v[i].normal.z, 0.0f);
    }
    EXPECT_EQ(std::vector<uint16_t>(idx.begin(), idx.begin() + 6),
              (std::vector<uint16_t>{0, 1, 34, 0, 34, 33}));
    expectOutwardTriangles(v, idx, true);
}

TEST(FrameData, DrawCommandsStartWithNothingToDraw) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    const DrawCommands c = initialDrawCommands(buildMeshes(100, v, idx));
    struct Row {
        uint32_t indexCount, instanceCount, firstIndex;
        int32_t vertexOffset;
        uint32_t firstInstance;
    };
    const Row expected[4] = {
        {5952, 0, 0, 0, 0}, {192, 0, 5952, 1089, 0}, {5, 0, 6144, 1155, 0}, {0, 1, 6149, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].indexCount, expected[i].indexCount);
        EXPECT_EQ(c[i].instanceCount, expected[i].instanceCount);
        EXPECT_EQ(c[i].firstIndex, expected[i].firstIndex);
        EXPECT_EQ(c[i].vertexOffset, expected[i].vertexOffset);
        EXPECT_EQ(c[i].firstInstance, expected[i].firstInstance);
    }
    static_assert(sizeof(DrawCommands) == 80);
}

class FrameDataUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Vertex> v;
        std::vector<uint16_t> idx;
        frame.drawCommands = initialDrawCommands(buildMeshes(10000, v, idx));
    }
    void update() { frame.update(geometry, Capacities::from(geometry)); }

    TestGeometry geometry;
    FrameData frame;
};

TEST_F(FrameDataUpdate, EmptyModelDrawsNothing) {
    update();
    EXPECT_TRUE(frame.instances.empty());
    EXPECT_TRUE(frame.polyVertices.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame.drawCommands[i].instanceCount, 0u);
    EXPECT_EQ(frame.drawCommands[DRAW_OUTLINE].indexCount, 0u);
}

TEST_F(FrameDataUpdate, RecordsFollowInOrderWithTheirCounts) {
    geometry.setSpheres(
        {sphere({1, 2, 3}, {1, 0, 0}, 0.4f, true), sphere({4, 5, 6}, {0, 1, 0}, 0.3f)});
    geometry.setCylinders({{{0, 0, 1}, {1, 1, 1}, {0, 1, 0, 1.5f}, 2.5f, 0.1f}});
    geometry.setRects({{{0.5f, -0.5f, 0}, {0, 0, 1}, {0.25f, 0.125f}}});
    geometry.setPoly({{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}});
    update();

    ASSERT_EQ(frame.instances.size(), 5u);
    const InstanceData& s0 = frame.instances[0];
    EXPECT_EQ(s0.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(s0.scale, glm::vec3(0.4f));
    EXPECT_EQ(s0.axis, glm::vec3(1, 0, 0));
    EXPECT_EQ(s0.angle, 0.0f);
    EXPECT_EQ(s0.selected, 1u);
    EXPECT_EQ(frame.instances[1].selected, 0u);
    const InstanceData& c = frame.instances[2];
    EXPECT_EQ(c.scale, glm::vec3(0.1f, 0.1f, 2.5f));
    EXPECT_EQ(c.axis, glm::vec3(0, 1, 0));
    EXPECT_EQ(c.angle, 1.5f);
    const InstanceData& r = frame.instances[3];
    EXPECT_EQ(r.position, glm::vec3(0.5f, -0.5f, 0));
    EXPECT_EQ(r.scale, glm::vec3(0.25f, 0.125f, 1.0f));
    const InstanceData& outline = frame.instances[4];
    EXPECT_EQ(outline.position, glm::vec3(0.0f));
    EXPECT_EQ(outline.color, geometry.getRectColor());
    EXPECT_EQ(outline.scale, glm::vec3(1.0f));

    const DrawCommands& d = frame.drawCommands;
    EXPECT_EQ(d[DRAW_SPHERES].instanceCount, 2u);
    EXPECT_EQ(d[DRAW_CYLINDERS].instanceCount, 1u);
    EXPECT_EQ(d[DRAW_CYLINDERS].firstInstance, 2u);
    EXPECT_EQ(d[DRAW_RECT].instanceCount, 1u);
    EXPECT_EQ(d[DRAW_RECT].firstInstance, 3u);
    EXPECT_EQ(d[DRAW_OUTLINE].indexCount, 3u);
    EXPECT_EQ(d[DRAW_OUTLINE].instanceCount, 1u);
    EXPECT_EQ(d[DRAW_OUTLINE].firstInstance, 4u);
    EXPECT_EQ(d[DRAW_OUTLINE].firstIndex, 6149u);
    ASSERT_EQ(frame.polyVertices.size(), 3u);
    EXPECT_EQ(frame.polyVertices[2].pos, glm::vec3(0.5f, 0.6f, 0));
    EXPECT_EQ(frame.polyVertices[2].normal, glm::vec3(0, 0, 1));

    // The next frame without outline or rectangle drops both and their counts.
    geometry.setPoly({});
    geometry.setRects({});
    update();
    EXPECT_EQ(frame.instances.size(), 3u);
    EXPECT_EQ(d[DRAW_RECT].instanceCount, 0u);
    EXPECT_EQ(d[DRAW_OUTLINE].indexCount, 0u);
    EXPECT_TRUE(frame.polyVertices.empty());
}

TEST_F(FrameDataUpdate, EveryKindIsClampedToItsCapacity) {
    geometry.sphereMax = 2;
    geometry.cylinderMax = 1;
    geometry.polyMax = 4;
    geometry.setSpheres(std::vector<KV::SphereData>(5, sphere({0, 0, 0}, {1, 1, 1}, 1.0f)));
    geometry.setCylinders(std::vector<KV::CylinderData>(3, KV::CylinderData{}));
    geometry.setRects(std::vector<KV::RectData>(2, KV::RectData{}));
    geometry.setPoly(std::vector<glm::vec2>(9, glm::vec2(0.0f)));
    const Capacities capacities = Capacities::from(geometry);
    frame.update(geometry, capacities);

    EXPECT_EQ(frame.drawCommands[DRAW_SPHERES].instanceCount, 2u);
    EXPECT_EQ(frame.drawCommands[DRAW_CYLINDERS].instanceCount, 1u);
    EXPECT_EQ(frame.drawCommands[DRAW_RECT].instanceCount, 1u);
    EXPECT_EQ(frame.drawCommands[DRAW_OUTLINE].indexCount, 4u);
    EXPECT_EQ(frame.polyVertices.size(), 4u);
    // Everything fits the buffers sized from the capacities.
    EXPECT_LE(frame.instances.size(), capacities.instances());
    EXPECT_EQ(frame.drawCommands[DRAW_OUTLINE].firstInstance + 1, capacities.instances());
}

TEST_F(FrameDataUpdate, RegionsLayoutPutsEachKindAtItsOwnPlace) {
    // Without firstInstance every draw starts at record 0 of a region bound at its start.
    geometry.sphereMax = 3;
    geometry.cylinderMax = 4;
    geometry.setSpheres({sphere({1, 0, 0}, {1, 0, 0}, 0.5f), sphere({2, 0, 0}, {0, 1, 0}, 0.5f)});
    geometry.setCylinders({{{0, 0, 1}, {1, 1, 1}, {0, 1, 0, 1.5f}, 2.5f, 0.1f}});
    geometry.setRects({{{0.5f, -0.5f, 0}, {0, 0, 1}, {0.25f, 0.125f}}});
    geometry.setPoly({{0.1f, 0.2f}, {0.3f, 0.4f}});
    const Capacities capacities = Capacities::from(geometry);
    EXPECT_EQ(instanceRegions(capacities), (std::array<uint64_t, 4>{0, 3, 7, 8}));

    struct Expected {
        InstanceLayout layout;
        std::array<uint64_t, 4> targets;
        std::array<uint32_t, 4> firstInstances;
    };
    for (const Expected& e : {Expected{InstanceLayout::Packed, {0, 2, 3, 4}, {0, 2, 3, 4}},
                              Expected{InstanceLayout::Regions, {0, 3, 7, 8}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(int(e.layout));
        frame.layout = e.layout;
        frame.update(geometry, capacities);
        // The records themselves are the same either way; only where they go differs.
        ASSERT_EQ(frame.instances.size(), 5u);
        const std::array<uint32_t, 4> firsts = {0, 2, 3, 4}, counts = {2, 1, 1, 1};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(frame.runs[k].first, firsts[k]) << k;
            EXPECT_EQ(frame.runs[k].count, counts[k]) << k;
            EXPECT_EQ(frame.runs[k].target, e.targets[k]) << k;
            EXPECT_EQ(frame.drawCommands[k].firstInstance, e.firstInstances[k]) << k;
            // Every run fits its place in a buffer sized from the capacities.
            EXPECT_LE(frame.runs[k].target + frame.runs[k].count, capacities.instances()) << k;
        }
        EXPECT_EQ(frame.drawCommands[DRAW_SPHERES].instanceCount, 2u);
        EXPECT_EQ(frame.drawCommands[DRAW_OUTLINE].indexCount, 2u);
    }
}

// Answers only the one call that takes a whole frame; the single reads must not be used,
// since the state may change between them.
class WholeFrameGeometry : public TestGeometry {
  public:
    std::vector<KV::SphereData> getSphereData() const override { return refuse<KV::SphereData>(); }
    std::vector<KV::CylinderData> getCylinderData() const override {
        return refuse<KV::CylinderData>();
    }
    std::vector<KV::RectData> getRectData() const override { return refuse<KV::RectData>(); }
    std::vector<glm::vec2> getPolyData() const override { return refuse<glm::vec2>(); }
    KV::FrameGeometry getFrameGeometry() const override {
        ++calls;
        return {TestGeometry::getSphereData(), TestGeometry::getCylinderData(),
                TestGeometry::getRectData(), TestGeometry::getPolyData()};
    }
    mutable int calls = 0;

  private:
    template <typename T> std::vector<T> refuse() const {
        ADD_FAILURE() << "a frame read the geometry piece by piece";
        return {};
    }
};

TEST(FrameData, OneFrameTakesTheGeometryInOneCall) {
    WholeFrameGeometry geometry;
    geometry.setSpheres({sphere({1, 0, 0}, {1, 0, 0}, 0.5f)});
    geometry.setCylinders({{{0, 0, 1}, {1, 1, 1}, {0, 1, 0, 1.5f}, 2.5f, 0.1f}});
    geometry.setRects({{{0.5f, -0.5f, 0}, {0, 0, 1}, {0.25f, 0.125f}}});
    geometry.setPoly({{0.1f, 0.2f}, {0.3f, 0.4f}});
    FrameData frame;
    frame.update(geometry, Capacities::from(geometry));
    EXPECT_EQ(geometry.calls, 1);
    EXPECT_EQ(frame.instances.size(), 4u);
}

TEST(FrameData, CapacitiesFromUnusualMaxima) {
    TestGeometry geometry;
    geometry.sphereMax = -5;
    geometry.cylinderMax = 0;
    geometry.polyMax = 1'000'000; // beyond what 16-bit outline indices reach
    const Capacities c = Capacities::from(geometry);
    EXPECT_EQ(c.spheres, 0u);
    EXPECT_EQ(c.cylinders, 0u);
    EXPECT_EQ(c.rects, 1u);
    EXPECT_EQ(c.polyPoints, 65536u);
    EXPECT_EQ(c.instances(), 2u);
}

TEST(FrameData, MipLevelsGoDownToOnePixel) {
    struct Case {
        uint32_t width, height, levels;
    };
    for (const Case& c :
         {Case{1, 1, 1}, Case{256, 64, 9}, Case{64, 64, 7}, Case{3, 1, 2}, Case{1, 1000, 10}})
        EXPECT_EQ(mipLevelsFor(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

TEST(ChargeLabels, TextGivesTheSizeThenTheSign) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, ""},   {1, "+"},   {-1, "-"},   {2, "2+"},    {-3, "3-"},
        {8, "8+"}, {-8, "8-"}, {12, "12+"}, {150, "99+"}, {INT32_MIN, "99-"}};
    for (const auto& [charge, text] : cases) {
        EXPECT_EQ(chargeText(charge), text) << charge;
        EXPECT_LE(chargeText(charge).size(), MAX_LABEL_CHARS);
        for (char c : chargeText(charge))
            EXPECT_LT(glyphIndex(c), GLYPH_COUNT) << c;
    }
    EXPECT_EQ(glyphIndex('x'), GLYPH_COUNT);
}

TEST(ChargeLabels, EveryGlyphIsItsOwnEdgedAndStaysInItsCell) {
    const GlyphAtlas atlas = GlyphAtlas::build();
    ASSERT_EQ(atlas.width, GlyphAtlas::CELL_WIDTH * GLYPH_COUNT);
    ASSERT_EQ(atlas.height, GlyphAtlas::CELL_HEIGHT);
    ASSERT_EQ(atlas.texels.size(), size_t(atlas.width) * atlas.height * 2);
    std::vector<std::vector<uint8_t>> shapes;
    for (uint32_t g = 0; g < GLYPH_COUNT; ++g) {
        SCOPED_TRACE(GLYPHS[g]);
        std::vector<uint8_t> shape;
        size_t strokes = 0;
        bool edgeOnly = false; // some texel edged but not stroked: a dark rim exists
        for (uint32_t y = 0; y < atlas.height; ++y)
            for (uint32_t x = 0; x < GlyphAtlas::CELL_WIDTH; ++x) {
                const uint32_t ax = g * GlyphAtlas::CELL_WIDTH + x;
                const uint8_t stroke = atlas.at(ax, y, 0), edge = atlas.at(ax, y, 1);
                shape.push_back(stroke);
                strokes += stroke != 0;
                // Every stroke lies inside the edge, and nothing is stroked in the margin, so
                // filtering never reaches into the neighbouring cell.
                if (stroke) {
                    EXPECT_TRUE(edge) << x << "," << y;
                }
                edgeOnly = edgeOnly || (edge && !stroke);
                const bool margin = x < GlyphAtlas::SCALE || y < GlyphAtlas::SCALE ||
                                    x >= GlyphAtlas::CELL_WIDTH - GlyphAtlas::SCALE ||
                                    y >= GlyphAtlas::CELL_HEIGHT - GlyphAtlas::SCALE;
                if (margin) {
                    EXPECT_EQ(stroke, 0) << x << "," << y;
                }
                if (x == 0 || y == 0 || x == GlyphAtlas::CELL_WIDTH - 1 ||
                    y == GlyphAtlas::CELL_HEIGHT - 1) {
                    EXPECT_EQ(edge, 0) << x << "," << y;
                }
            }
        EXPECT_GT(strokes, 0u);
        EXPECT_TRUE(edgeOnly);
        for (const std::vector<uint8_t>& other : shapes)
            EXPECT_NE(shape, other);
        shapes.push_back(shape);
    }
}

TEST_F(FrameDataUpdate, ChargedSpheresGetOneLabelCharacterAPlace) {
    auto charged = [](glm::vec3 p, float radius, int32_t charge) {
        KV::SphereData s = sphere(p, {1, 1, 1}, radius);
        s.charge = charge;
        return s;
    };
    geometry.sphereMax = 3;
    geometry.setSpheres({charged({0, 0, 0}, 1.0f, 0), charged({1, 2, 3}, 0.5f, 1),
                         charged({4, 5, 6}, 0.7f, -2),
                         charged({9, 9, 9}, 1.0f, 3)}); // beyond the capacity: not drawn
    update();
    ASSERT_EQ(frame.labels.size(), 3u);
    struct Row {
        glm::vec3 center;
        float radius;
        float cell;
        char c;
    };
    const Row expected[] = {
        {{1, 2, 3}, 0.5f, 0, '+'}, {{4, 5, 6}, 0.7f, 0, '2'}, {{4, 5, 6}, 0.7f, 1, '-'}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.labels[i].center, expected[i].center);
        EXPECT_EQ(frame.labels[i].radius, expected[i].radius);
        EXPECT_EQ(frame.labels[i].cell, expected[i].cell);
        EXPECT_EQ(frame.labels[i].glyph, glyphIndex(expected[i].c));
    }
    EXPECT_EQ(frame.labelDraw.vertexCount, 6u);
    EXPECT_EQ(frame.labelDraw.instanceCount, 3u);
    EXPECT_EQ(frame.labelDraw.firstInstance, 0u);
    EXPECT_LE(frame.labels.size(), Capacities::from(geometry).labelChars());

    // Charges gone: nothing is drawn for them any more.
    geometry.setSpheres({charged({1, 2, 3}, 0.5f, 0)});
    update();
    EXPECT_TRUE(frame.labels.empty());
    EXPECT_EQ(frame.labelDraw.instanceCount, 0u);
}
