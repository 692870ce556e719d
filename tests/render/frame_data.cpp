// Meshes, draw commands and the per-frame instance records, without a device.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>

#include <glm/geometric.hpp>

#include "render/FrameData.h"
#include "render/Glyphs.h"
#include "render/support/RenderSupport.h"

namespace {} // namespace

// Builds the shared meshes with room for 10000 outline points. The index list holds the quad's 6
// indices, then the square's 5, then one index per outline point, 11 + 10000 in all, over 4 quad
// and 4 square vertices.
TEST(FrameData, ImpostorQuadSquareAndOutlineIndicesFollowInOrder) {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const MeshCounts counts = buildMeshes(10000, vertices, indices);
    EXPECT_EQ(counts.quadVertexCount, 4u);
    EXPECT_EQ(counts.quadIndexCount, 6u);
    EXPECT_EQ(counts.rectVertexCount, 4u);
    EXPECT_EQ(counts.rectIndexCount, 5u);
    ASSERT_EQ(vertices.size(), 8u);
    ASSERT_EQ(indices.size(), 11u + 10000u);
    // The quad's two triangles cover the square from -1 to 1 once, with one turning sense.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Half the cross product's z is a triangle's signed area in the x-y plane, positive when it
    // turns counter-clockwise; two triangles of area 2 make the 2 by 2 square's area of 4.
    float area = 0.0f;
    for (size_t t = 0; t < 6; t += 3) {
        const glm::vec3 a = vertices[indices[t]].pos, b = vertices[indices[t + 1]].pos,
                        c = vertices[indices[t + 2]].pos;
        const float z = glm::cross(b - a, c - a).z / 2.0f;
        EXPECT_GT(z, 0.0f) << t;
        area += z;
    }
    EXPECT_FLOAT_EQ(area, 4.0f);
    // The quad's first four vertices are its corners, each coordinate ±1, all in the z = 0 plane.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::abs(vertices[i].pos.x), 1.0f);
        EXPECT_EQ(std::abs(vertices[i].pos.y), 1.0f);
        EXPECT_EQ(vertices[i].pos.z, 0.0f);
    }
    // The square is a closed strip through its four corners, then the outline counts up from 0.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 11),
              (std::vector<uint16_t>{0, 1, 2, 3, 0}));
    // The square's vertices follow the quad's at 4 to 7, so its strip indices 0 to 3 count from
    // vertex 4; vertices 4 and 6 are opposite corners.
    EXPECT_EQ(vertices[4].pos, glm::vec3(-1, -1, 0));
    EXPECT_EQ(vertices[6].pos, glm::vec3(1, 1, 0));
    // ASSERT stops at the first wrong index instead of reporting up to 10000 failures; since
    // outline indices are just 0, 1, 2, …, an outline of n points takes the first n entries after
    // the square.
    for (uint32_t i = 0; i < 10000; ++i)
        ASSERT_EQ(indices[11 + i], i);
}

// Before any update, draws 0 to 2 have their index ranges but no instances, while the outline draw
// has one instance but no indices, so nothing is drawn until update sets the counts.
TEST(FrameData, DrawCommandsStartWithNothingToDraw) {
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    const DrawCommands c = initialDrawCommands(buildMeshes(100, v, idx));
    // The five 4-byte fields of an indexed indirect draw, 20 bytes per command.
    struct Row {
        uint32_t indexCount, instanceCount, firstIndex;
        int32_t vertexOffset;
        uint32_t firstInstance;
    };
    // Spheres and cylinders both on the quad.
    const Row expected[4] = {{6, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {5, 0, 6, 4, 0}, {0, 1, 11, 0, 0}};
    // Row 2 draws the square's 5 strip indices starting after the quad's 6, with vertexOffset 4 to
    // reach its first vertex; row 3 starts the outline at index 11, after both meshes.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].indexCount, expected[i].indexCount);
        EXPECT_EQ(c[i].instanceCount, expected[i].instanceCount);
        EXPECT_EQ(c[i].firstIndex, expected[i].firstIndex);
        EXPECT_EQ(c[i].vertexOffset, expected[i].vertexOffset);
        EXPECT_EQ(c[i].firstInstance, expected[i].firstInstance);
    }
    // Four commands of 20 bytes each give 4 × 20 = 80, so the array has no padding between
    // commands.
    static_assert(sizeof(DrawCommands) == 80);
}

// Each test starts from draw commands built for 10000 outline points and an empty TestGeometry;
// update() takes its capacities from that geometry's maxima, so any clamping comes from maxima a
// test sets.
class FrameDataUpdate : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<Vertex> v;
        std::vector<uint16_t> idx;
        // Only the counts are kept; the vertex and index lists are built and then dropped.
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
    // Only the first three draws are checked for zero instances, because the outline draw keeps
    // its one instance and shows it is empty through its index count.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame.drawCommands[i].instanceCount, 0u);
    EXPECT_EQ(frame.drawCommands[DRAW_OUTLINE].indexCount, 0u);
}

// Records are laid out as spheres, cylinders, rectangles, then the outline record; with 2 + 1 + 1
// + 1 = 5 records, each draw's firstInstance is the sum of the counts before it: 0, 2, 3, 4.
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
    // A sphere's radius 0.4 fills all three scale components, and its angle is 0.
    EXPECT_EQ(s0.scale, glm::vec3(0.4f));
    EXPECT_EQ(s0.axis, glm::vec3(1, 0, 0));
    EXPECT_EQ(s0.angle, 0.0f);
    // The selected flag becomes 1 or 0 in the record.
    EXPECT_EQ(s0.selected, 1u);
    EXPECT_EQ(frame.instances[1].selected, 0u);
    const InstanceData& c = frame.instances[2];
    // The cylinder's radius 0.1 scales x and y and its length 2.5 scales z; the vec4's first three
    // components become the axis and its fourth, 1.5, the angle.
    EXPECT_EQ(c.scale, glm::vec3(0.1f, 0.1f, 2.5f));
    EXPECT_EQ(c.axis, glm::vec3(0, 1, 0));
    EXPECT_EQ(c.angle, 1.5f);
    const InstanceData& r = frame.instances[3];
    EXPECT_EQ(r.position, glm::vec3(0.5f, -0.5f, 0));
    // The rectangle's two sizes scale x and y, with z left at 1.
    EXPECT_EQ(r.scale, glm::vec3(0.25f, 0.125f, 1.0f));
    // The outline record sits at the origin with unit scale because its vertices carry their own
    // positions; it takes the geometry's rectangle colour.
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
    // One outline index per polygon point (3 here), starting at 11 after the quad's and square's
    // indices.
    EXPECT_EQ(d[DRAW_OUTLINE].indexCount, 3u);
    EXPECT_EQ(d[DRAW_OUTLINE].instanceCount, 1u);
    EXPECT_EQ(d[DRAW_OUTLINE].firstInstance, 4u);
    EXPECT_EQ(d[DRAW_OUTLINE].firstIndex, 11u);
    // Each 2D outline point becomes a vertex at z = 0 with normal +z.
    ASSERT_EQ(frame.polyVertices.size(), 3u);
    EXPECT_EQ(frame.polyVertices[2].pos, glm::vec3(0.5f, 0.6f, 0));
    EXPECT_EQ(frame.polyVertices[2].normal, glm::vec3(0, 0, 1));

    // The next frame without outline or rectangle drops both and their counts.
    geometry.setPoly({});
    geometry.setRects({});
    update();
    // The 2 spheres and 1 cylinder remain, so 3 records.
    EXPECT_EQ(frame.instances.size(), 3u);
    EXPECT_EQ(d[DRAW_RECT].instanceCount, 0u);
    EXPECT_EQ(d[DRAW_OUTLINE].indexCount, 0u);
    EXPECT_TRUE(frame.polyVertices.empty());
}

// Five spheres are clamped to sphereMax 2, three cylinders to 1, two rectangles to the single
// rectangle slot, and nine outline points to polyMax 4.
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
    // The outline record takes the last slot: 2 + 1 + 1 = 4 records precede it, and 4 + 1 = 5
    // equals instances().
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
    // Region starts are running sums of the capacities: 0 for spheres, 3 for cylinders after 3
    // spheres, 3 + 4 = 7 for the rectangle, and 7 + 1 = 8 for the outline.
    EXPECT_EQ(instanceRegions(capacities), (std::array<uint64_t, 4>{0, 3, 7, 8}));

    struct Expected {
        InstanceLayout layout;
        std::array<uint64_t, 4> targets;
        std::array<uint32_t, 4> firstInstances;
    };
    // Packed writes the runs back to back by their actual counts, so each target equals that
    // draw's firstInstance; Regions writes each run at its region start.
    for (const Expected& e : {Expected{InstanceLayout::Packed, {0, 2, 3, 4}, {0, 2, 3, 4}},
                              Expected{InstanceLayout::Regions, {0, 3, 7, 8}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(int(e.layout));
        frame.layout = e.layout;
        frame.update(geometry, capacities);
        // The records themselves are the same either way; only where they go differs.
        ASSERT_EQ(frame.instances.size(), 5u);
        // runs[k].first and count describe where a kind's records lie within frame.instances,
        // which is the same in both layouts.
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
        // The outline draw takes one index per polygon point, 2 here.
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
    // Counts each call and builds the whole frame from the base class's single reads, which this
    // class's overrides would otherwise refuse.
    KV::FrameGeometry getFrameGeometry() const override {
        ++calls;
        return {TestGeometry::getSphereData(), TestGeometry::getCylinderData(),
                TestGeometry::getRectData(), TestGeometry::getPolyData()};
    }
    // Mutable so the const override can count.
    mutable int calls = 0;

  private:
    // Records a non-fatal failure and returns an empty list, so the frame carries on and every
    // piece-by-piece read is reported.
    template <typename T> std::vector<T> refuse() const {
        ADD_FAILURE() << "a frame read the geometry piece by piece";
        return {};
    }
};

// One sphere, one cylinder, one rectangle and the outline make 4 records, taken from a single
// getFrameGeometry call.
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

// The negative sphere maximum comes out as 0 and the zero cylinder maximum stays 0, while the
// rectangle capacity is 1. Outline points are capped at 65536, the number of values 16-bit indices
// can take, so instances() is 0 + 0 + 1 + 1 = 2.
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

// The counts follow floor(log2(larger side)) + 1: 256×64 gives 8 + 1 = 9, 3×1 gives 1 + 1 = 2, and
// 1×1000 gives 9 + 1 = 10.
TEST(FrameData, MipLevelsGoDownToOnePixel) {
    struct Case {
        uint32_t width, height, levels;
    };
    for (const Case& c :
         {Case{1, 1, 1}, Case{256, 64, 9}, Case{64, 64, 7}, Case{3, 1, 2}, Case{1, 1000, 10}})
        EXPECT_EQ(mipLevelsFor(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

// A zero charge gives no text, ±1 only a sign, and any size above 99 shows as 99 with its sign,
// even INT32_MIN, whose negation does not fit in int32_t.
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
    // An unknown character maps to GLYPH_COUNT, one past the last glyph.
    EXPECT_EQ(glyphIndex('x'), GLYPH_COUNT);
}

// The atlas is one row of CELL_WIDTH by CELL_HEIGHT cells, one per glyph, with two bytes per
// texel: channel 0 is the stroke and channel 1 the edge around it.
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
                // A band of SCALE texels around each cell must carry no stroke, and the outermost
                // texel row and column must carry no edge either.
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
        // Each glyph needs some stroke and a rim of edge beyond it, and its stroke pattern must
        // differ from every earlier glyph's.
        EXPECT_TRUE(edgeOnly);
        for (const std::vector<uint8_t>& other : shapes)
            EXPECT_NE(shape, other);
        shapes.push_back(shape);
    }
}

// Each label character gets its own record, with its cell number within the label. The first
// sphere's zero charge gives none, and the fourth sphere lies beyond sphereMax 3; "+" and "2-"
// make 3 records.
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
    // Six vertices per instance, two triangles for each character, with one instance per
    // character.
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

// An atom fixed in place carries a mark after its charge, or alone.
TEST_F(FrameDataUpdate, FixedAtomsAreMarked) {
    KV::SphereData plain = sphere({0, 0, 0}, {1, 1, 1}, 1.0f);
    KV::SphereData fixed = sphere({1, 2, 3}, {1, 1, 1}, 0.5f);
    fixed.fixed = true;
    KV::SphereData both = sphere({4, 5, 6}, {1, 1, 1}, 0.7f);
    both.fixed = true;
    both.charge = 2;
    geometry.setSpheres({plain, fixed, both});
    update();
    std::string text;
    for (const auto& label : frame.labels)
        text += GLYPHS[label.glyph];
    EXPECT_EQ(text, "*2+*");
    EXPECT_EQ(frame.labels[0].center, glm::vec3(1, 2, 3));
    EXPECT_EQ(frame.labels[3].cell, 2.0f);
    EXPECT_LE(frame.labels.size(), Capacities::from(geometry).labelChars());
}

// The revision starts at 0, goes up on the first update even when nothing is drawn, and then goes
// up only when the drawn state differs from the previous update's.
TEST_F(FrameDataUpdate, RevisionMovesOnlyWhenWhatIsDrawnChanges) {
    EXPECT_EQ(frame.revision, 0u);
    update();
    const uint64_t empty = frame.revision;
    EXPECT_GT(empty, 0u); // the first update always counts, even with nothing to draw
    update();
    EXPECT_EQ(frame.revision, empty);

    KV::SphereData a = sphere({1, 2, 3}, {1, 0, 0}, 0.4f);
    KV::SphereData charged = sphere({4, 5, 6}, {0, 1, 0}, 0.3f);
    charged.charge = 1;
    geometry.setSpheres({a, charged});
    uint64_t last = frame.revision;
    // Each change below must count once, and the same state again must not.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"atoms added", [] {}},
        {"selection",
         [&] {
             a.selected = true;
             geometry.setSpheres({a, charged});
         }},
        {"moved",
         [&] {
             // A move of only 1e-3 must still count as a change.
             a.position.x += 1e-3f;
             geometry.setSpheres({a, charged});
         }},
        {"charge",
         [&] {
             charged.charge = 2;
             geometry.setSpheres({a, charged});
         }},
        {"bond",
         [&] {
             geometry.setCylinders({{{0, 0, 1}, {1, 1, 1}, {0, 1, 0, 1.5f}, 2, .1f}});
         }},
        {"outline",
         [&] {
             geometry.setPoly({{0.1f, 0.2f}, {0.3f, 0.4f}});
         }},
        {"outline point",
         [&] {
             geometry.setPoly({{0.1f, 0.2f}, {0.3f, 0.5f}});
         }},
        {"rectangle",
         [&] {
             geometry.setRects({{{0, 0, 0}, {0, 0, 1}, {0.1f, 0.1f}}});
         }},
        {"atom removed", [&] { geometry.setSpheres({a}); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        update();
        EXPECT_EQ(frame.revision, last + 1);
        // A second update with unchanged geometry must leave the revision where it is.
        update();
        EXPECT_EQ(frame.revision, last + 1);
        last = frame.revision;
    }
}

// A kind that fits keeps its size; otherwise it grows to the larger of twice its size and the
// need, capped at its limit. So 64 → 65 gives 128, a need of 5000 gives 5000, and with limit 100,
// 128 becomes 100. In the huge case, twice 3000000000 does not fit in uint32_t, yet the result
// must be the limit.
TEST(FrameData, BuffersGrowWithTheMoleculeAtLeastTwofoldUpToTheLimits) {
    struct Case {
        const char* name;
        uint32_t have, need, limit, expected;
    };
    for (const Case& c :
         {Case{"fits", 64, 64, 1000000, 64}, Case{"fits, fewer", 64, 3, 100, 64},
          Case{"doubles", 64, 65, 1000000, 128}, Case{"jumps to the need", 64, 5000, 1000000, 5000},
          Case{"stops at the limit", 64, 80, 100, 100}, Case{"from nothing", 0, 1, 10, 1},
          Case{"nothing needed", 0, 0, 0, 0},
          Case{"huge", 3000000000u, 3000000001u, 4000000000u, 4000000000u}}) {
        SCOPED_TRACE(c.name);
        // Fields are in the order spheres, cylinders, rects, polyPoints.
        const Capacities current{c.have, c.have, 1, 10};
        const Capacities needed{c.need, 0, 1, 3};
        const Capacities limits{c.limit, c.limit, 1, 100};
        const Capacities grown = grownCapacities(current, needed, limits);
        EXPECT_EQ(grown.spheres, c.expected);
        EXPECT_EQ(grown.cylinders, c.have); // needs nothing more
        EXPECT_EQ(grown.rects, 1u);
        // polyPoints comes out at its limit 100 even though its current 10 already covers the need
        // of 3.
        EXPECT_EQ(grown.polyPoints, 100u);
    }
}

// With buffers {4, 2, 1, 10000}, the regions start at 0, 4, 4 + 2 = 6 and 6 + 1 = 7. needed()
// reports the frame's actual counts: 2 spheres, 1 cylinder, no rectangle, 1 outline point.
TEST_F(FrameDataUpdate, RunsArePlacedInTheBuffersGiven) {
    // Regions are sized by the buffers, not by the limits, and what a frame needs is its counts.
    geometry.sphereMax = 1000;
    geometry.cylinderMax = 1000;
    geometry.setSpheres({sphere({1, 0, 0}, {1, 0, 0}, 0.5f), sphere({2, 0, 0}, {0, 1, 0}, 0.5f)});
    geometry.setCylinders({{{0, 0, 1}, {1, 1, 1}, {0, 1, 0, 1.5f}, 2.5f, 0.1f}});
    geometry.setPoly({{0.1f, 0.2f}});
    frame.layout = InstanceLayout::Regions;
    const Capacities buffers{4, 2, 1, 10000};
    frame.update(geometry, Capacities::from(geometry), &buffers);
    const Capacities needed = frame.needed();
    EXPECT_EQ(needed.spheres, 2u);
    EXPECT_EQ(needed.cylinders, 1u);
    EXPECT_EQ(needed.rects, 0u);
    EXPECT_EQ(needed.polyPoints, 1u);
    const std::array<uint64_t, 4> targets = {0, 4, 6, 7};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(frame.runs[k].target, targets[k]) << k;
    const Capacities grown{8, 2, 1, 10000};
    // Placing the runs again in larger buffers moves them without a new update: cylinders go to 8,
    // and the outline to 8 + 2 + 1 = 11.
    frame.place(grown);
    EXPECT_EQ(frame.runs[DRAW_CYLINDERS].target, 8u);
    EXPECT_EQ(frame.runs[DRAW_OUTLINE].target, 11u);
}
