// The fixed meshes and the per-frame instance records, without any device.
#include "render/FrameData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A maximum of zero or less gives 0; otherwise the maximum is capped at limit. For example, -1
// gives 0, and 70000 with a limit of 65536 gives 65536.
uint32_t capacityOf(int32_t max, uint32_t limit = std::numeric_limits<uint32_t>::max()) {
    return max <= 0 ? 0u : std::min(uint32_t(max), limit);
}

// The minimum is taken in size_t before narrowing, so a size above UINT32_MAX cannot wrap around.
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

// Appends four corners in [-1, 1] with texture coordinates mapped to [0, 1], so (-1,-1) becomes
// (0,0) and (1,1) becomes (1,1). The two triangles are 0,1,2 and 0,2,3, offset by the vertices
// already present.
void generateQuad(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) {
    const uint16_t base = uint16_t(vertices.size());
    const glm::vec3 normal(0.0f, 0.0f, 1.0f);
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
        vertices.push_back({glm::vec3(corner, 0.0f), normal, (corner + 1.0f) / 2.0f});
    indices.insert(indices.end(), {uint16_t(base + 0), uint16_t(base + 1), uint16_t(base + 2),
                                   uint16_t(base + 0), uint16_t(base + 2), uint16_t(base + 3)});
}

// Uses the same corners as the quad but with zero texture coordinates; the five indices return to
// the first corner to close the loop.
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
    std::vector<Vertex> qv, rv;
    std::vector<uint16_t> qi, ri;
    generateQuad(qv, qi);
    generateRect(rv, ri);
    MeshCounts counts{uint32_t(qv.size()), uint32_t(qi.size()), uint32_t(rv.size()),
                      uint32_t(ri.size())};
    // The vertex buffer holds the quad's four vertices, then the rect's four. The index buffer
    // holds the quad's 6 indices, then the rect's 5, then 0 to polyPoints-1 for the outline.
    vertices = qv;
    vertices.insert(vertices.end(), rv.begin(), rv.end());
    indices = qi;
    indices.insert(indices.end(), ri.begin(), ri.end());
    for (uint32_t i = 0; i < polyPoints; ++i)
        indices.push_back(uint16_t(i));
    return counts;
}

// The fields are index count, instance count, first index, vertex offset and first instance.
// Spheres and cylinders both draw the quad. The rect begins at index 6 with vertex offset 4. The
// outline begins at index 11 with one instance, and its index count stays 0 until update sets it.
DrawCommands initialDrawCommands(const MeshCounts& m) {
    DrawCommands commands{};
    commands[DRAW_SPHERES] = {m.quadIndexCount, 0, 0, 0, 0};
    commands[DRAW_CYLINDERS] = {m.quadIndexCount, 0, 0, 0, 0};
    commands[DRAW_RECT] = {m.rectIndexCount, 0, m.quadIndexCount, int32_t(m.quadVertexCount), 0};
    commands[DRAW_OUTLINE] = {0, 1, m.quadIndexCount + m.rectIndexCount, 0, 0};
    return commands;
}

// Start record of each kind's region. With capacities of 100 spheres, 50 cylinders and 10 rects,
// the regions start at 0, 100, 150 and 160, and the outline's region follows the rects.
std::array<uint64_t, 4> instanceRegions(const Capacities& c) {
    return {0, uint64_t(c.spheres), uint64_t(c.spheres) + c.cylinders,
            uint64_t(c.spheres) + c.cylinders + c.rects};
}

void FrameData::update(const KV::Geometry& geometry, const Capacities& capacities,
                       const Capacities* buffers) {
    // The previous frame's records, kept to tell whether anything changed.
    FrameData previous;
    // The vectors are swapped rather than copied; the current ones are refilled below.
    previous.drawCommands = drawCommands;
    previous.instances.swap(instances);
    previous.runs = runs;
    previous.polyVertices.swap(polyVertices);
    previous.labels.swap(labels);
    previous.labelDraw = labelDraw;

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

    // The outline gets its single instance record only when it has points.
    const uint32_t no = np > 0 ? 1 : 0; // the outline's one record
    // The packed order is spheres, cylinders, rects, then outline; ns=3, nc=2, nr=1 give first
    // records 0, 3, 5 and 6.
    const std::array<uint32_t, 4> first = {0, ns, ns + nc, ns + nc + nr};
    const std::array<uint32_t, 4> count = {ns, nc, nr, no};
    for (size_t k = 0; k < 4; ++k)
        runs[k] = {first[k], count[k], 0};
    // Regions follow the sizes of the real buffers when these are given, and fall back to the
    // capacities otherwise.
    place(buffers ? *buffers : capacities);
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
    // The outline's record sits at the origin with the rect colour and unit scale.
    if (np > 0)
        *out++ = {glm::vec3(0.0f), geometry.getRectColor(), glm::vec3(1.0f), noAxis, 0.0f, 0u};

    polyVertices.resize(np);
    const glm::vec3 normal(0.0f, 0.0f, 1.0f);
    for (uint32_t i = 0; i < np; ++i)
        polyVertices[i] = {glm::vec3(outline[i], 0.0f), normal, glm::vec2(0.0f)};

    // Labels of the drawn spheres that carry a charge or are fixed in place; none costs nothing
    // but the look.
    labels.clear();
    // Each character becomes one record, with k as its position in the text. The first label that
    // does not fit ends the loop, so later spheres get no label even when their text is shorter.
    for (uint32_t i = 0; i < ns; ++i) {
        const KV::SphereData& s = spheres[i];
        if (s.charge == 0 && !s.fixed)
            continue;
        const std::string text = chargeText(s.charge) + (s.fixed ? std::string(1, FIXED_MARK) : "");
        if (labels.size() + text.size() > capacities.labelChars())
            break;
        for (size_t k = 0; k < text.size(); ++k)
            labels.push_back({s.position, s.radius, float(k), glyphIndex(text[k])});
    }
    labelDraw.instanceCount = uint32_t(labels.size());
    // The first update always moves revision off 0; after that, revision rises only when some
    // record differs.
    if (revision == 0 || !sameAs(previous))
        ++revision;
}

// Packed records are written and drawn at their packed positions. In region layout, each kind is
// written at its region start and drawn from record 0.
void FrameData::place(const Capacities& buffers) {
    const std::array<uint64_t, 4> regions = instanceRegions(buffers);
    const bool packed = layout == InstanceLayout::Packed;
    for (size_t k = 0; k < 4; ++k) {
        runs[k].target = packed ? runs[k].first : regions[k];
        // A region is bound at its start, so its draw begins at record 0.
        drawCommands[k].firstInstance = packed ? runs[k].first : 0;
    }
}

Capacities FrameData::needed() const {
    Capacities c;
    // These are the counts after clamping, so they never exceed the capacities used in update.
    c.spheres = runs[DRAW_SPHERES].count;
    c.cylinders = runs[DRAW_CYLINDERS].count;
    c.rects = runs[DRAW_RECT].count;
    c.polyPoints = uint32_t(polyVertices.size());
    return c;
}

namespace {

// Sizes are compared first, and memcmp is skipped for empty vectors so it is never given their
// data pointers.
template <typename T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

bool FrameData::sameAs(const FrameData& other) const {
    // Byte for byte: the records have no padding, and a NaN must not count as a change.
    static_assert(sizeof(InstanceRun) == 16);
    return std::memcmp(drawCommands.data(), other.drawCommands.data(), sizeof(DrawCommands)) == 0 &&
           std::memcmp(&labelDraw, &other.labelDraw, sizeof(labelDraw)) == 0 &&
           std::memcmp(runs.data(), other.runs.data(), sizeof(runs)) == 0 &&
           sameBytes(instances, other.instances) && sameBytes(polyVertices, other.polyVertices) &&
           sameBytes(labels, other.labels);
}

// A count that fits is kept; otherwise it grows to the larger of the need and double the current
// size, capped at the larger of the limit and the need. With have 100, need 150 and limit 1000,
// the result is 200. With have 100, need 300 and limit 250, it is 300, so the need is always met.
// polyPoints always takes the limit.
Capacities grownCapacities(const Capacities& current, const Capacities& needed,
                           const Capacities& limits) {
    const auto grow = [](uint32_t have, uint32_t need, uint32_t limit) {
        if (need <= have)
            return have;
        return std::min(
            std::max<uint32_t>(need, uint32_t(std::min<uint64_t>(2 * uint64_t(have), UINT32_MAX))),
            std::max(limit, need));
    };
    Capacities c;
    c.spheres = grow(current.spheres, needed.spheres, limits.spheres);
    c.cylinders = grow(current.cylinders, needed.cylinders, limits.cylinders);
    c.rects = grow(current.rects, needed.rects, limits.rects);
    c.polyPoints = limits.polyPoints;
    return c;
}
