// Isosurfaces: a Gaussian blob's surface is the sphere of the iso value's radius, closed, with
// outward normals and triangles that wind the same way, for a positive lobe and a negative one,
// on a straight and on a slanted grid.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include <glm/geometric.hpp>

#include "qc/Isosurface.h"

namespace {

using namespace KV::QC;

// Tests isosurface extraction on a sampled Gaussian exp(−|p − c|²), whose level set at exp(−R²) is
// the sphere of radius R about c. blob builds an n³ grid centred on the origin along the given
// step vectors and fills its values. The first test checks extractIsosurface's mesh for distance
// from the centre, outward normals, closed and consistent winding, enclosed volume and area, for a
// positive lobe, a negative lobe and a slanted grid. The second checks that an unreachable value,
// a grid without cells or too few values give no triangles.
Volume blob(double sign, const std::array<glm::dvec3, 3>& axes, int n) {
    Volume v;
    v.axes = axes;
    v.counts = {n, n, n};
    // The origin is −(n − 1)/2 times the sum of the steps, so the middle point (i = j = k = 20 for
    // n = 41) sits at the origin even on slanted axes.
    v.origin = -0.5 * double(n - 1) * (axes[0] + axes[1] + axes[2]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                // The offset must equal the centre the test measures from.
                glm::dvec3 p = v.point(i, j, k) - glm::dvec3(0.1, -0.05, 0.03);
                // Values are appended with k varying fastest, i slowest; the test relies on this
                // matching how Volume indexes its values.
                v.values.push_back(sign * std::exp(-glm::dot(p, p)));
            }
    return v;
}

TEST(Isosurface, ABlobsSurfaceIsAClosedSphereWithOutwardNormals) {
    const double radius = 1.2;
    const glm::dvec3 centre(0.1, -0.05, 0.03);
    struct Case {
        const char* name;
        double sign;
        std::array<glm::dvec3, 3> axes;
    };
    const Case cases[] = {
        {"positive", 1, {glm::dvec3(0.1, 0, 0), glm::dvec3(0, 0.1, 0), glm::dvec3(0, 0, 0.1)}},
        {"negative", -1, {glm::dvec3(0.1, 0, 0), glm::dvec3(0, 0.1, 0), glm::dvec3(0, 0, 0.1)}},
        {"slanted", 1, {glm::dvec3(0.1, 0, 0), glm::dvec3(0.03, 0.1, 0), glm::dvec3(0, 0.02, 0.1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Volume v = blob(c.sign, c.axes, 41);
        // The level takes the blob's sign, so the negative lobe is asked for at a negative value;
        // with R = 1.2 the level is ±exp(−1.44) ≈ ±0.237.
        Isosurface s = extractIsosurface(v, c.sign * std::exp(-radius * radius));
        ASSERT_GT(s.triangleCount(), 500u);
        ASSERT_EQ(s.normals.size(), s.positions.size());
        double worstRadius = 0, worstNormal = 0, enclosed = 0, area = 0;
        for (std::size_t i = 0; i < s.positions.size(); ++i) {
            // 1 − dot(normal, radial direction) is 0 only for a unit normal pointing straight
            // outward, so worstNormal also catches inward normals on the negative lobe.
            glm::dvec3 r = glm::dvec3(s.positions[i]) - centre;
            worstRadius = std::max(worstRadius, std::abs(glm::length(r) - radius));
            worstNormal =
                std::max(worstNormal, 1 - glm::dot(glm::dvec3(s.normals[i]), glm::normalize(r)));
        }
        // Every edge is shared by two triangles that run along it in opposite directions.
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
        for (std::size_t t = 0; t < s.indices.size(); t += 3) {
            glm::dvec3 a(s.positions[s.indices[t]]), b(s.positions[s.indices[t + 1]]),
                cc(s.positions[s.indices[t + 2]]);
            // Summing a·(b × c)/6 over a closed mesh gives its volume, with a positive sign only
            // when the triangles wind outward, so the positive expected volume below also checks
            // winding.
            enclosed += glm::dot(a, glm::cross(b, cc)) / 6;
            area += glm::length(glm::cross(b - a, cc - a)) / 2;
            for (int e = 0; e < 3; ++e)
                ++edges[{s.indices[t + std::size_t(e)], s.indices[t + std::size_t((e + 1) % 3)]}];
        }
        for (const auto& [edge, count] : edges) {
            // Each directed edge occurs once and its reverse exists, so the mesh is closed and its
            // triangles wind the same way.
            ASSERT_EQ(count, 1);
            ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
        }
        EXPECT_LT(worstRadius, 0.02);
        EXPECT_LT(worstNormal, 0.01);
        // 4/3 π 1.2³ ≈ 7.24, within 3 % of the value measured.
        EXPECT_NEAR(enclosed, 4.0 / 3 * std::numbers::pi * std::pow(radius, 3), 0.03 * enclosed);
        EXPECT_NEAR(area, 4 * std::numbers::pi * radius * radius, 0.03 * area);
    }
}

TEST(Isosurface, NothingForAValueNoPointReachesOrAGridWithoutCells) {
    Volume v = blob(1, {glm::dvec3(0.1, 0, 0), glm::dvec3(0, 0.1, 0), glm::dvec3(0, 0, 0.1)}, 21);
    // The blob's values lie in (0, 1], so 2.0 is never reached, and −0.5 is below every value.
    EXPECT_EQ(extractIsosurface(v, 2.0).triangleCount(), 0u);
    EXPECT_EQ(extractIsosurface(v, -0.5).triangleCount(), 0u);
    Volume flat = v;
    // One point along the first axis leaves no cells; the values are resized to fit the counts, so
    // only the lack of cells matters.
    flat.counts = {1, 21, 21};
    flat.values.resize(flat.size());
    EXPECT_EQ(extractIsosurface(flat, 0.5).triangleCount(), 0u);
    Volume cut = v;
    // One value short of what the counts need: no triangles.
    cut.values.pop_back();
    EXPECT_EQ(extractIsosurface(cut, 0.5).triangleCount(), 0u);
}

} // namespace
