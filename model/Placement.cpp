// Placing a molecule from outside clear of the atoms already there.
#include "Placement.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <glm/geometric.hpp>

namespace KV {

namespace {

// The occupied points in cubes of the clearance's size: a placed atom need only look at the 27
// cubes around its own.
class Grid {
  public:
    // Buckets each point's index under its cell key. The grid holds only a reference to points, so
    // the vector must outlive the grid and stay unchanged while the grid is in use.
    explicit Grid(const std::vector<glm::vec3>& points) : points(points) {
        for (size_t i = 0; i < points.size(); ++i)
            cells[key(cell(points[i]))].push_back(i);
    }

    // Cells have the clearance as their side, so any point nearer than PLACEMENT_CLEARANCE lies in
    // p's own cell or one of its 26 neighbours; a point at exactly the clearance counts as clear.
    bool clear(glm::vec3 p) const {
        const glm::ivec3 c = cell(p);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find(key(c + glm::ivec3(dx, dy, dz)));
                    if (it == cells.end())
                        continue;
                    for (size_t i : it->second)
                        if (glm::distance(points[i], p) < PLACEMENT_CLEARANCE)
                            return false;
                }
        return true;
    }

  private:
    // floor rounds negative coordinates down, so -0.5 falls in cell -1 rather than sharing cell 0
    // with points just above zero.
    static glm::ivec3 cell(glm::vec3 p) { return glm::ivec3(glm::floor(p / PLACEMENT_CLEARANCE)); }
    static uint64_t key(glm::ivec3 c) {
        // Packs the low 21 bits of each cell index into one 64-bit key; cells whose indices differ
        // by a multiple of 2^21 share a key, which only adds points to the distance test.
        return (uint64_t(uint32_t(c.x) & 0x1fffff) << 42) |
               (uint64_t(uint32_t(c.y) & 0x1fffff) << 21) | uint64_t(uint32_t(c.z) & 0x1fffff);
    }

    const std::vector<glm::vec3>& points;
    std::unordered_map<uint64_t, std::vector<size_t>> cells;
};

} // namespace

void placeClear(Fragment& fragment, const std::vector<glm::vec3>& occupied, glm::vec3 centre,
                glm::vec3 across) {
    // An empty fragment has no box, so it is left where it is.
    if (fragment.first.empty())
        return;
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (const AtomPtr& atom : fragment.first) {
        low = glm::min(low, atom->position);
        high = glm::max(high, atom->position);
    }
    const glm::vec3 middle = 0.5f * (low + high);
    const float length = glm::length(across);
    // A zero, infinite or NaN across falls back to the x axis, since NaN fails both tests.
    const glm::vec3 step =
        length > 0.0f && std::isfinite(length) ? across / length : glm::vec3(1.0f, 0.0f, 0.0f);
    const Grid grid(occupied);
    auto clearAt = [&](glm::vec3 shift) {
        for (const AtomPtr& atom : fragment.first)
            if (!grid.clear(atom->position + shift))
                return false;
        return true;
    };
    // Half-angstrom steps to either side, out to beyond anything the molecules can span.
    glm::vec3 shift = centre - middle;
    // The search reaches out as far as the fragment's box diagonal plus twice the clearance; when
    // atoms are already present it also adds their box diagonal and the distance from centre to
    // their middle.
    float span = glm::length(high - low) + 2.0f * PLACEMENT_CLEARANCE;
    if (!occupied.empty()) {
        glm::vec3 oLow(std::numeric_limits<float>::max());
        glm::vec3 oHigh(std::numeric_limits<float>::lowest());
        for (const glm::vec3& p : occupied) {
            oLow = glm::min(oLow, p);
            oHigh = glm::max(oHigh, p);
        }
        span += glm::length(oHigh - oLow) + glm::length(centre - 0.5f * (oLow + oHigh));
    }
    constexpr float STEP = 0.5f;
    // Offset 0 tries centre itself, and each larger offset tries +across before -across, so a tie
    // goes to the +across side. If no offset up to span is clear, shift stays centre - middle and
    // the fragment lands at centre anyway.
    for (float d = 0.0f; d <= span; d += STEP) {
        if (clearAt(shift + d * step)) {
            shift += d * step;
            break;
        }
        if (d > 0.0f && clearAt(shift - d * step)) {
            shift -= d * step;
            break;
        }
    }
    for (const AtomPtr& atom : fragment.first)
        atom->position += shift;
}

} // namespace KV
