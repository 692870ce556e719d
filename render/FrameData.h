// The GPU records, the fixed meshes and the per-frame instance data, built on the CPU only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vulkan/vulkan_core.h>

#include "model/Geometry.h"
#include "render/Glyphs.h"

// Mesh vertex, vertex binding 0.
struct Vertex {
    glm::vec3 pos;
    glm::vec3 normal;
    glm::vec2 texCoord;
};
static_assert(sizeof(Vertex) == 32);

// One sphere, cylinder or rectangle, vertex binding 1. A sphere is centred at `position` with
// radius `scale.x`; a cylinder starts at `position`, has radius `scale.x` and length `scale.z`
// and runs along +z turned by `angle` radians about `axis`; the rectangle's square is scaled by
// `scale` and moved by `position`.
struct InstanceData {
    glm::vec3 position;
    glm::vec3 color;
    glm::vec3 scale;
    glm::vec3 axis;
    float angle;
    uint32_t selected;
};
static_assert(sizeof(InstanceData) == 56);

// One character of a charge label, vertex binding 0 of the label pipeline (instanced, no mesh):
// a cell facing the viewer beside the atom, `cell` cells right of the label's start.
struct LabelData {
    glm::vec3 center; // the atom's: the label's place and size follow the atom
    float radius;
    float cell;
    uint32_t glyph; // index in GLYPHS
};
static_assert(sizeof(LabelData) == 24);

// Spheres and cylinders are both drawn on one quad facing the viewer (the shaders find the
// surface under each pixel), so they share its vertices and indices.
struct MeshCounts {
    uint32_t quadVertexCount = 0;
    uint32_t quadIndexCount = 0;
    uint32_t rectVertexCount = 0;
    uint32_t rectIndexCount = 0;
};

// How many records may be drawn, from the geometry's maxima (negative maxima count as 0 and the
// outline stops where 16-bit indices end), or how many the buffers hold.
struct Capacities {
    uint32_t spheres = 0;
    uint32_t cylinders = 0;
    uint32_t rects = 0;
    uint32_t polyPoints = 0;

    static Capacities from(const KV::Geometry& geometry);
    // Instance records: every sphere, cylinder and rectangle, plus the outline's one.
    uint64_t instances() const { return uint64_t(spheres) + cylinders + rects + 1; }
    // Label characters: as many as the spheres' labels can have.
    uint64_t labelChars() const { return uint64_t(spheres) * MAX_LABEL_CHARS; }
};

// Draw commands, in this order, all with the mesh index buffer.
enum DrawCommand : uint32_t { DRAW_SPHERES = 0, DRAW_CYLINDERS, DRAW_RECT, DRAW_OUTLINE };
using DrawCommands = std::array<VkDrawIndexedIndirectCommand, 4>;

// The quad of the impostors: corners at x, y = -1 and 1, two triangles.
void generateQuad(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);
void generateRect(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);

// Quad and square concatenated, then the outline indices 0 .. polyPoints - 1.
MeshCounts buildMeshes(uint32_t polyPoints, std::vector<Vertex>& vertices,
                       std::vector<uint16_t>& indices);
// Mip levels of a texture of that size: down to 1 x 1.
uint32_t mipLevelsFor(uint32_t width, uint32_t height);

// The fixed columns of the four draw commands; every per-frame count is 0.
DrawCommands initialDrawCommands(const MeshCounts& counts);

// Where each kind's records lie in the instance buffer.
enum class InstanceLayout {
    // One after the other; each draw command names its first record (firstInstance). Needs
    // the device's drawIndirectFirstInstance feature.
    Packed,
    // Each kind in a region of its own sized by the capacities, bound at the region's start
    // for its draw; every firstInstance stays 0.
    Regions,
};

// First record of each kind's region (spheres, cylinders, rectangle, outline) in the
// Regions layout.
std::array<uint64_t, 4> instanceRegions(const Capacities& capacities);

// Records [first, first + count) of FrameData::instances go to record `target` of the
// instance buffer.
struct InstanceRun {
    uint32_t first = 0;
    uint32_t count = 0;
    uint64_t target = 0;
};

// What one frame writes into the instance, indirect and outline buffers.
struct FrameData {
    InstanceLayout layout = InstanceLayout::Packed;
    DrawCommands drawCommands{};
    // Spheres, cylinders, rectangle and outline records, in this order, without gaps.
    std::vector<InstanceData> instances;
    // Where each kind's records go in the instance buffer, in draw-command order.
    std::array<InstanceRun, 4> runs{};
    std::vector<Vertex> polyVertices;
    // The charge labels' characters, and their draw: six vertices each.
    std::vector<LabelData> labels;
    VkDrawIndirectCommand labelDraw{6, 0, 0, 0};
    // Goes up whenever an update brings records, counts or places that differ from the previous
    // ones: what the buffers hold needs writing again only then. 0 before the first update.
    uint64_t revision = 0;

    // Fetches what the frame draws from the geometry, in one call, and rebuilds the records,
    // counts and runs; every kind is clamped to its capacity, so the records always fit buffers
    // sized from the capacities. The runs are placed in `buffers` when given (they must hold
    // what the frame needs), otherwise in buffers sized from the capacities.
    void update(const KV::Geometry& geometry, const Capacities& capacities,
                const Capacities* buffers = nullptr);
    // Places the runs in buffers that hold `buffers`, which must hold every kind's count.
    void place(const Capacities& buffers);
    // How many records of each kind the frame has; every kind fits buffers that hold this.
    Capacities needed() const;

  private:
    bool sameAs(const FrameData& other) const;
};

// Buffers that hold `needed`: those of `current` when they do, otherwise grown to at least twice
// their size where that is needed (never past `limits`), so a growing molecule causes few
// reallocations. The outline's capacity is always the limits'.
Capacities grownCapacities(const Capacities& current, const Capacities& needed,
                           const Capacities& limits);
