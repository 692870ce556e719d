// The fixed meshes and the per-frame instance records, without any device.
#include "render/FrameData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr uint32_t SEGMENTS = 32; // around a ring, and rings from pole to pole
constexpr float PI = 3.14159265358979f;

uint32_t capacityOf(int32_t max, uint32_t limit = std::numeric_limits<uint32_t>::max()) {
    return max <= 0 ? 0u : std::min(uint32_t(max), limit);
}

uint32_t clampedSize(size_t size, uint32_t capacity) {
    return uint32_t(std::min<size_t>(size, capacity));
}

} // namespace

Capacities Capacities::from(const KV::Geometry& geometry) {
    Capacities c;
    c.spheres = capacityOf(geometry.getSphereMax());
    c.cylinders = capacityOf(geometry.getCylinderMax());
    c.rects = capacityOf(geometry.getRectMax());
    // Outline indices are 16-bit and count up from 0.
    c.polyPoints =
        capacityOf(geometry.getPolyMax(), uint32_t(std::numeric_limits<uint16_t>::max()) + 1);
    return c;
}

void generateSphere(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
    const uint32_t base = uint32_t(vertices.size());
    for (uint32_t i = 0; i <= SEGMENTS; ++i) {
        const float phi = PI / 2.0f - float(i) * PI / float(SEGMENTS);
        for (uint32_t j = 0; j <= SEGMENTS; ++j) {
            const float theta = float(j) * 2.0f * PI / float(SEGMENTS);
            const glm::vec3 pos(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta),
                                std::sin(phi));
            vertices.push_back(
                {pos, pos, glm::vec2(float(j) / float(SEGMENTS), float(i) / float(SEGMENTS))});
        }
    }
    const auto at = [base](uint32_t i, uint32_t j) {
        return uint16_t(base + (SEGMENTS + 1) * i + j);
    };
    for (uint32_t l = 1; l <= SEGMENTS; ++l) { // top cap
        indices.push_back(at(0, l));
        indices.push_back(at(1, l - 1));
        indices.push_back(at(1, l));
    }
    for (uint32_t k = 1; k + 1 < SEGMENTS; ++k) {
        for (uint32_t j = 0; j < SEGMENTS; ++j) {
            indices.insert(indices.end(), {at(k, j), at(k + 1, j), at(k, j + 1)});
            indices.insert(indices.end(), {at(k, j + 1), at(k + 1, j), at(k + 1, j + 1)});
        }
    }
    for (uint32_t j = 0; j < SEGMENTS; ++j) { // bottom cap
        indices.push_back(at(SEGMENTS - 1, j));
        indices.push_back(at(SEGMENTS, j));
        indices.push_back(at(SEGMENTS - 1, j + 1));
    }
}

void generateCylinder(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
    const uint32_t base = uint32_t(vertices.size());
    for (uint32_t ring = 0; ring < 2; ++ring) {
        const float z = float(ring);
        for (uint32_t j = 0; j <= SEGMENTS; ++j) {
            const float theta = float(j) * 2.0f * PI / float(SEGMENTS);
            const float c = std::cos(theta);
            const float s = std::sin(theta);
            vertices.push_back({glm::vec3(c, s, z), glm::vec3(c, s, 0.0f),
                                glm::vec2(float(j) / float(SEGMENTS), z)});
        }
    }
    const uint32_t ring = SEGMENTS + 1;
    for (uint32_t i = 0; i < SEGMENTS; ++i) {
        indices.insert(indices.end(),
                       {uint16_t(base + i), uint16_t(base + i + 1), uint16_t(base + i + ring + 1)});
        indices.insert(indices.end(), {uint16_t(base + i), uint16_t(base + i + ring + 1),
                                       uint16_t(base + i + ring)});
    }
}

void generateRect(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
    const uint16_t base = uint16_t(vertices.size());
    const glm::vec3 normal(0.0f, 0.0f, 1.0f);
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
        vertices.push_back({glm::vec3(corner, 0.0f), normal, glm::vec2(0.0f)});
    indices.insert(indices.end(), {uint16_t(base + 0), uint16_t(base + 1), uint16_t(base + 2),
                                   uint16_t(base + 3), uint16_t(base + 0)}); // closed line strip
}

MeshCounts buildMeshes(uint32_t polyPoints, std::vector<Vertex>& vertices,
                       std::vector<uint16_t>& indices) {
    // Each mesh indexes its own vertices from 0; the draw commands' vertex offsets place them.
    std::vector<Vertex> sv, cv, rv;
    std::vector<uint16_t> si, ci, ri;
    generateSphere(sv, si);
    generateCylinder(cv, ci);
    generateRect(rv, ri);
    MeshCounts counts{uint32_t(sv.size()), uint32_t(si.size()), uint32_t(cv.size()),
                      uint32_t(ci.size()), uint32_t(rv.size()), uint32_t(ri.size())};
    vertices.clear();
    indices.clear();
    for (const auto* part : {&sv, &cv, &rv})
        vertices.insert(vertices.end(), part->begin(), part->end());
    for (const auto* part : {&si, &ci, &ri})
        indices.insert(indices.end(), part->begin(), part->end());
    for (uint32_t i = 0; i < polyPoints; ++i)
        indices.push_back(uint16_t(i));
    return counts;
}

DrawCommands initialDrawCommands(const MeshCounts& m) {
    DrawCommands commands{};
    commands[DRAW_SPHERES] = {m.sphereIndexCount, 0, 0, 0, 0};
    commands[DRAW_CYLINDERS] = {m.cylinderIndexCount, 0, m.sphereIndexCount,
                                int32_t(m.sphereVertexCount), 0};
    commands[DRAW_RECT] = {m.rectIndexCount, 0, m.sphereIndexCount + m.cylinderIndexCount,
                           int32_t(m.sphereVertexCount + m.cylinderVertexCount), 0};
    commands[DRAW_OUTLINE] = {0, 1, m.sphereIndexCount + m.cylinderIndexCount + m.rectIndexCount, 0,
                              0};
    return commands;
}

std::array<uint64_t, 4> instanceRegions(const Capacities& c) {
    return {0, uint64_t(c.spheres), uint64_t(c.spheres) + c.cylinders,
            uint64_t(c.spheres) + c.cylinders + c.rects};
}

void FrameData::update(const KV::Geometry& geometry, const Capacities& capacities) {
    const KV::FrameGeometry frame = geometry.getFrameGeometry();
    const std::vector<KV::SphereData>& spheres = frame.spheres;
    const std::vector<KV::CylinderData>& cylinders = frame.cylinders;
    const std::vector<KV::RectData>& rects = frame.rects;
    const std::vector<glm::vec2>& outline = frame.outline;

    // A model may hold more than the buffers were sized for (the limits can be raised while the
    // program runs); what does not fit is not drawn.
    const uint32_t ns = clampedSize(spheres.size(), capacities.spheres);
    const uint32_t nc = clampedSize(cylinders.size(), capacities.cylinders);
    const uint32_t nr = clampedSize(rects.size(), capacities.rects);
    const uint32_t np = clampedSize(outline.size(), capacities.polyPoints);

    const uint32_t no = np > 0 ? 1 : 0; // the outline's one record
    const std::array<uint32_t, 4> first = {0, ns, ns + nc, ns + nc + nr};
    const std::array<uint32_t, 4> count = {ns, nc, nr, no};
    const std::array<uint64_t, 4> regions = instanceRegions(capacities);
    const bool packed = layout == InstanceLayout::Packed;
    for (size_t k = 0; k < 4; ++k) {
        runs[k] = {first[k], count[k], packed ? first[k] : regions[k]};
        // A region is bound at its start, so its draw begins at record 0.
        drawCommands[k].firstInstance = packed ? first[k] : 0;
    }
    drawCommands[DRAW_SPHERES].instanceCount = ns;
    drawCommands[DRAW_CYLINDERS].instanceCount = nc;
    drawCommands[DRAW_RECT].instanceCount = nr;
    drawCommands[DRAW_OUTLINE].indexCount = np;

    const glm::vec3 noAxis(1.0f, 0.0f, 0.0f);
    instances.resize(size_t(ns) + nc + nr + no);
    InstanceData* out = instances.data();
    for (uint32_t i = 0; i < ns; ++i) {
        const KV::SphereData& s = spheres[i];
        *out++ = {s.position, s.color, glm::vec3(s.radius), noAxis, 0.0f, s.selected ? 1u : 0u};
    }
    for (uint32_t i = 0; i < nc; ++i) {
        const KV::CylinderData& c = cylinders[i];
        *out++ = {
            c.position,   c.color, glm::vec3(c.radius, c.radius, c.length), glm::vec3(c.rotation),
            c.rotation.w, 0u};
    }
    for (uint32_t i = 0; i < nr; ++i) {
        const KV::RectData& r = rects[i];
        *out++ = {r.position, r.color, glm::vec3(r.halfSize, 1.0f), noAxis, 0.0f, 0u};
    }
    if (np > 0)
        *out++ = {glm::vec3(0.0f), geometry.getRectColor(), glm::vec3(1.0f), noAxis, 0.0f, 0u};

    polyVertices.resize(np);
    const glm::vec3 normal(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < np; ++i)
        polyVertices[i] = {glm::vec3(outline[i], 0.0f), normal, glm::vec2(0.0f)};

    // Labels of the drawn spheres that carry a charge; none costs nothing but the look.
    labels.clear();
    for (uint32_t i = 0; i < ns; ++i) {
        const KV::SphereData& s = spheres[i];
        if (s.charge == 0)
            continue;
        const std::string text = chargeText(s.charge);
        if (labels.size() + text.size() > capacities.labelChars())
            break;
        for (size_t k = 0; k < text.size(); ++k)
            labels.push_back({s.position, s.radius, float(k), glyphIndex(text[k])});
    }
    labelDraw.instanceCount = uint32_t(labels.size());
}
