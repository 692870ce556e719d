// Choosing the references of a Z-matrix and placing atoms from internal coordinates.
#include "chem/ZMatrix.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace KV::Chem {

namespace {

constexpr double DEGREES = 180.0 / 3.14159265358979323846;
// Below this sine (about 10 degrees) three atoms are too near a line to carry a dihedral well.
constexpr double WELL_APART = 0.17;
// How many nearby earlier atoms are tried as references before every earlier atom is.
constexpr size_t NEARBY = 8;
// How many are tried when none of those will do.
constexpr size_t WIDE = 64;

// The frame in which a dihedral about a-b is measured: `along` from b to a, `m` in the plane of
// the third reference (or the fixed plane), `n` completing it.
struct Frame {
    glm::dvec3 along, m, n;
};

Frame frameOf(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3* c) {
    Frame f;
    glm::dvec3 ab = a - b;
    const double length = glm::length(ab);
    f.along = length > 0 ? ab / length : glm::dvec3(0, 0, 1);
    glm::dvec3 m(0);
    if (c) {
        const glm::dvec3 w = *c - b;
        m = w - glm::dot(w, f.along) * f.along;
    }
    if (!c || glm::length(m) < 1e-8 * std::max(1.0, glm::length(*c - b))) {
        // No plane from the references: a fixed one, the xz plane for a line along z.
        m = glm::dvec3(1, 0, 0) - f.along.x * f.along;
        if (glm::length(m) < 0.1)
            m = glm::dvec3(0, 1, 0) - f.along.y * f.along;
    }
    f.m = glm::normalize(m);
    f.n = glm::cross(f.along, f.m);
    return f;
}

double sineOf(const glm::dvec3& p, const glm::dvec3& vertex, const glm::dvec3& q) {
    const glm::dvec3 u = p - vertex, v = q - vertex;
    const double lu = glm::length(u), lv = glm::length(v);
    if (lu == 0 || lv == 0)
        return 0;
    return glm::length(glm::cross(u, v)) / (lu * lv);
}

double angleAt(const glm::dvec3& p, const glm::dvec3& vertex, const glm::dvec3& q) {
    const glm::dvec3 u = p - vertex, v = q - vertex;
    return std::atan2(glm::length(glm::cross(u, v)), glm::dot(u, v)) * DEGREES;
}

// Earlier atoms (below `limit`, other than those excluded) in the order they are tried as
// references near `around`: its bonded neighbours first, then the nearest others.
std::vector<size_t> candidates(const std::vector<glm::dvec3>& positions,
                               const std::vector<std::vector<size_t>>& neighbours, size_t around,
                               size_t limit, std::initializer_list<size_t> excluded, size_t count) {
    auto allowed = [&](size_t k) {
        return k < limit && std::find(excluded.begin(), excluded.end(), k) == excluded.end();
    };
    std::vector<size_t> list;
    if (around < neighbours.size())
        for (size_t k : neighbours[around])
            if (allowed(k) && std::find(list.begin(), list.end(), k) == list.end())
                list.push_back(k);
    auto nearer = [&](size_t x, size_t y) {
        const double dx = glm::length(positions[x] - positions[around]);
        const double dy = glm::length(positions[y] - positions[around]);
        return dx != dy ? dx < dy : x < y;
    };
    std::sort(list.begin(), list.end(), nearer);
    std::vector<size_t> others;
    for (size_t k = 0; k < limit; ++k)
        if (allowed(k) && std::find(list.begin(), list.end(), k) == list.end())
            others.push_back(k);
    const size_t keep = std::min(count, others.size());
    std::partial_sort(others.begin(), others.begin() + std::ptrdiff_t(keep), others.end(), nearer);
    list.insert(list.end(), others.begin(), others.begin() + std::ptrdiff_t(keep));
    return list;
}

} // namespace

glm::dvec3 placeAtom(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3* c, double distance,
                     double angleDegrees, double dihedralDegrees) {
    const Frame f = frameOf(a, b, c);
    const double theta = angleDegrees / DEGREES, phi = dihedralDegrees / DEGREES;
    return a - distance * std::cos(theta) * f.along +
           distance * std::sin(theta) * (std::cos(phi) * f.m + std::sin(phi) * f.n);
}

std::vector<glm::dvec3> fromZMatrix(const std::vector<ZMatrixRow>& rows) {
    std::vector<glm::dvec3> p;
    p.reserve(rows.size());
    for (const ZMatrixRow& r : rows) {
        if (r.refs[0] < 0)
            p.emplace_back(0.0);
        else if (r.refs[1] < 0)
            p.push_back(p[size_t(r.refs[0])] + glm::dvec3(0, 0, r.distance));
        else
            p.push_back(placeAtom(p[size_t(r.refs[0])], p[size_t(r.refs[1])],
                                  r.refs[2] < 0 ? nullptr : &p[size_t(r.refs[2])], r.distance,
                                  r.angle, r.dihedral));
    }
    return p;
}

std::vector<ZMatrixRow> toZMatrix(const std::vector<glm::dvec3>& positions,
                                  const std::vector<std::vector<size_t>>& neighbours) {
    const std::vector<glm::dvec3>& p = positions;
    std::vector<ZMatrixRow> rows(p.size());
    for (size_t i = 1; i < p.size(); ++i) {
        ZMatrixRow& row = rows[i];
        if (i == 1) {
            row.refs[0] = 0;
        } else if (i == 2) {
            const std::vector<size_t> a = candidates(p, neighbours, i, i, {}, 2);
            row.refs = {int(a[0]), int(a[0] == 0 ? 1 : 0), -1};
        } else {
            // The first choice that keeps both triples off a line; failing that, the best.
            const std::vector<size_t> firsts = candidates(p, neighbours, i, i, {}, 4);
            double best = -1;
            std::array<int, 3> chosen{};
            auto consider = [&](size_t a, size_t b, size_t c) {
                const double score = std::min(sineOf(p[i], p[a], p[b]), sineOf(p[a], p[b], p[c]));
                if (score > best) {
                    best = score;
                    chosen = {int(a), int(b), int(c)};
                }
                return score > WELL_APART;
            };
            bool found = false;
            for (size_t a : firsts) {
                for (size_t b : candidates(p, neighbours, a, i, {a}, NEARBY)) {
                    for (size_t c : candidates(p, neighbours, b, i, {a, b}, NEARBY))
                        if ((found = consider(a, b, c)))
                            break;
                    if (found)
                        break;
                }
                if (found)
                    break;
            }
            // Nothing nearby will do (a long straight chain, the atoms that follow one): wider
            // circles of earlier atoms about each first reference.
            for (size_t a : firsts) {
                if (found)
                    break;
                const std::vector<size_t> wide = candidates(p, neighbours, a, i, {a}, WIDE);
                for (size_t b : wide) {
                    for (size_t c : wide)
                        if (c != b && (found = consider(a, b, c)))
                            break;
                    if (found)
                        break;
                }
            }
            row.refs = chosen;
        }
        const glm::dvec3& a = p[size_t(row.refs[0])];
        row.distance = glm::length(p[i] - a);
        if (row.refs[1] < 0)
            continue;
        const glm::dvec3& b = p[size_t(row.refs[1])];
        row.angle = angleAt(p[i], a, b);
        const Frame f = frameOf(a, b, row.refs[2] < 0 ? nullptr : &p[size_t(row.refs[2])]);
        const glm::dvec3 d = p[i] - a;
        double phi = std::atan2(glm::dot(d, f.n), glm::dot(d, f.m)) * DEGREES;
        if (phi <= -180)
            phi += 360;
        row.dihedral = row.refs[2] < 0 ? 0 : phi;
    }
    return rows;
}

} // namespace KV::Chem
