/*
 * Builds a triangle mesh of the surface where a volume's values cross an iso value, by marching
 * tetrahedra. extractIsosurface walks every grid cell, skips cells that lie wholly on one side,
 * and splits the rest into six tetrahedra, which Mesher turns into one or two triangles each.
 * Vertices lie on grid edges and are shared through a map keyed by the edge, with normals from the
 * interpolated gradient. A negative iso value flips the sign of every value, so inside is always
 * sign·value above the level.
 */
#include "qc/Isosurface.h"

#include <array>
#include <cmath>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

namespace KV::QC {

namespace {

// Corners of a cell: bit 0 steps along the first direction, bit 1 the second, bit 2 the third.
// Six tetrahedra around the diagonal from corner 0 to corner 7.
constexpr int Tetrahedra[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7},
                                  {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};

// Holds the state for one surface: the volume, the sign and level, the mesh being filled and the
// edge-to-vertex map.
struct Mesher {
    const Volume& v;
    double sign;  // +1 for a positive iso value, -1 for a negative one
    double level; // sign * iso: inside where sign * value > level
    Isosurface& out;
    // Key = smaller point index × point count + larger index, so each grid edge maps to exactly
    // one vertex.
    std::unordered_map<std::uint64_t, std::uint32_t> vertexOfEdge;
    // Inverse of the matrix whose columns are the three axes; it is set before any vertex is made.
    glm::dmat3 inverseAxes;

    // Flat index with k running fastest: for counts (4, 5, 6), index(1, 2, 3) = (1·5 + 2)·6 + 3 =
    // 45, and coordinates(45) gives back (1, 2, 3).
    std::size_t index(int i, int j, int k) const {
        return (std::size_t(i) * v.counts[1] + j) * v.counts[2] + k;
    }
    double value(std::size_t p) const { return sign * v.values[p]; }
    std::array<int, 3> coordinates(std::size_t p) const {
        int k = int(p % std::size_t(v.counts[2]));
        std::size_t rest = p / std::size_t(v.counts[2]);
        return {int(rest / std::size_t(v.counts[1])), int(rest % std::size_t(v.counts[1])), k};
    }
    // Gradient of sign * value in space, by differences along the grid's directions.
    glm::dvec3 gradient(std::size_t p) const {
        auto c = coordinates(p);
        glm::dvec3 g(0.0);
        // Uses central differences inside the grid (two steps) and one-sided differences at its
        // faces (one step). g[d] is the change per step along axis d, which is the spatial
        // gradient dotted with that axis, so the inverse transposed axis matrix recovers the
        // spatial gradient.
        for (int d = 0; d < 3; ++d) {
            auto lo = c, hi = c;
            if (c[std::size_t(d)] > 0)
                --lo[std::size_t(d)];
            if (c[std::size_t(d)] < v.counts[std::size_t(d)] - 1)
                ++hi[std::size_t(d)];
            int steps = hi[std::size_t(d)] - lo[std::size_t(d)];
            if (steps > 0)
                g[d] =
                    (value(index(hi[0], hi[1], hi[2])) - value(index(lo[0], lo[1], lo[2]))) / steps;
        }
        // From differences along the grid's directions to a gradient in space.
        return glm::transpose(inverseAxes) * g;
    }
    // Returns the vertex where the surface crosses edge a–b. The first call for an edge
    // interpolates its position and normal; later calls for the same edge, in either order, reuse
    // it.
    std::uint32_t vertex(std::size_t a, std::size_t b) {
        if (a > b)
            std::swap(a, b);
        const std::uint64_t key = std::uint64_t(a) * v.size() + b;
        auto [it, added] = vertexOfEdge.try_emplace(key, std::uint32_t(out.positions.size()));
        if (!added)
            return it->second;
        double va = value(a), vb = value(b);
        // Linear interpolation to the level: va = 0.2, vb = 0.0 and level 0.05 give t = 0.75,
        // three quarters of the way to b.
        double t = va == vb ? 0.5 : (level - va) / (vb - va);
        auto ca = coordinates(a), cb = coordinates(b);
        glm::dvec3 pa = v.point(ca[0], ca[1], ca[2]), pb = v.point(cb[0], cb[1], cb[2]);
        // The normal points down the gradient of sign·value, away from the inside region; a zero
        // gradient falls back to +z.
        glm::dvec3 n = -((1 - t) * gradient(a) + t * gradient(b));
        double length = glm::length(n);
        if (length > 0)
            n /= length;
        else
            n = glm::dvec3(0, 0, 1);
        out.positions.push_back(glm::vec3(pa + t * (pb - pa)));
        out.normals.push_back(glm::vec3(n));
        // try_emplace stored the index of the position just pushed.
        return it->second;
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Triangles with a repeated vertex are dropped. The winding is turned so the face normal
        // agrees with the summed vertex normals.
        if (a == b || b == c || a == c)
            return;
        glm::vec3 face =
            glm::cross(out.positions[b] - out.positions[a], out.positions[c] - out.positions[a]);
        glm::vec3 normal = out.normals[a] + out.normals[b] + out.normals[c];
        if (glm::dot(face, normal) < 0)
            std::swap(b, c);
        out.indices.insert(out.indices.end(), {a, b, c});
    }
    void tetrahedron(const std::size_t* p) {
        int inside[4], outside[4], ni = 0, no = 0;
        // A corner is inside when sign·value exceeds the level; a corner exactly at the level
        // counts as outside.
        for (int i = 0; i < 4; ++i)
            (value(p[i]) > level ? inside[ni++] : outside[no++]) = i;
        if (ni == 0 || no == 0)
            return;
        // A corner alone on its side is cut off by one triangle across its three edges.
        if (ni == 1 || no == 1) {
            const int lone = ni == 1 ? inside[0] : outside[0];
            const int* others = ni == 1 ? outside : inside;
            triangle(vertex(p[lone], p[others[0]]), vertex(p[lone], p[others[1]]),
                     vertex(p[lone], p[others[2]]));
            return;
        }
        // Two corners against two give a quadrilateral through the four edges joining the sides.
        // It is ordered ac, ad, bd, bc around its rim and split into two triangles.
        std::uint32_t ac = vertex(p[inside[0]], p[outside[0]]);
        std::uint32_t ad = vertex(p[inside[0]], p[outside[1]]);
        std::uint32_t bd = vertex(p[inside[1]], p[outside[1]]);
        std::uint32_t bc = vertex(p[inside[1]], p[outside[0]]);
        triangle(ac, ad, bd);
        triangle(ac, bd, bc);
    }
};

} // namespace

Isosurface extractIsosurface(const Volume& volume, double iso) {
    Isosurface surface;
    // An empty surface comes back when the value count does not match the grid, a direction has
    // fewer than two points, or the axes are singular.
    if (volume.values.size() != volume.size() || volume.counts[0] < 2 || volume.counts[1] < 2 ||
        volume.counts[2] < 2)
        return surface;
    // An iso value of 0 uses sign +1 and level 0.
    const double sign = iso < 0 ? -1.0 : 1.0;
    Mesher m{volume, sign, sign * iso, surface, {}, {}};
    glm::dmat3 axes(volume.axes[0], volume.axes[1], volume.axes[2]);
    if (std::abs(glm::determinant(axes)) == 0)
        return surface;
    m.inverseAxes = glm::inverse(axes);
    const int n0 = volume.counts[0], n1 = volume.counts[1], n2 = volume.counts[2];
    std::size_t corner[8];
    for (int i = 0; i + 1 < n0; ++i)
        for (int j = 0; j + 1 < n1; ++j)
            for (int k = 0; k + 1 < n2; ++k) {
                int above = 0;
                for (int c = 0; c < 8; ++c) {
                    // The bits of c pick the corner: c = 5 (binary 101) is (i + 1, j, k + 1).
                    corner[c] = m.index(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
                    above += m.value(corner[c]) > m.level;
                }
                // A cell with every corner on one side has no edge crossing the level, so its
                // tetrahedra would yield nothing.
                if (above == 0 || above == 8)
                    continue;
                for (const auto& t : Tetrahedra) {
                    const std::size_t p[4] = {corner[t[0]], corner[t[1]], corner[t[2]],
                                              corner[t[3]]};
                    m.tetrahedron(p);
                }
            }
    return surface;
}

} // namespace KV::QC
