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

// One sphere, cylinder or rectangle, vertex binding 1: the mesh is scaled per axis by `scale`,
// turned by `angle` radians about `axis` and moved by `position`.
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

struct MeshCounts {
    uint32_t sphereVertexCount = 0;
    uint32_t sphereIndexCount = 0;
    uint32_t cylinderVertexCount = 0;
    uint32_t cylinderIndexCount = 0;
    uint32_t rectVertexCount = 0;
    uint32_t rectIndexCount = 0;
};

// How many records the buffers hold, from the geometry's maxima: negative maxima count as 0
// and the outline stops where 16-bit indices end.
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

void generateSphere(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);
void generateCylinder(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);
void generateRect(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);

// Sphere, cylinder and square concatenated, then the outline indices 0 .. polyPoints - 1.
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

    // Fetches what the frame draws from the geometry, in one call, and rebuilds the records,
    // counts and runs; every kind is clamped to its capacity, so the records always fit.
    void update(const KV::Geometry& geometry, const Capacities& capacities);
};
