// The arithmetic of the four force-field terms on plain positions. The model's term functions
// and the per-step enumeration both evaluate terms through these, so every path rounds alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <map>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace KV::terms {

inline float square(float x) {
    return x * x;
}

// A missing force constant counts as 0.
inline float constant(const std::map<std::string, float>& stiffness, const std::string& name) {
    auto it = stiffness.find(name);
    return it == stiffness.end() ? 0.0f : it->second;
}

inline float bond(float k, float length, glm::vec3 p1, glm::vec3 p2) {
    float d = glm::length(p2 - p1);
    return k * square(d - length);
}

inline float angle(float k, float ideal, glm::vec3 a, glm::vec3 m, glm::vec3 b) {
    float c = glm::clamp(glm::dot(glm::normalize(a - m), glm::normalize(b - m)), -1.0f, 1.0f);
    return k * square(std::acos(c) - ideal);
}

enum class TorsionKind { None, Planar, Staggered };

// Planar about a bond between two three-neighbour atoms, staggered between two four-neighbour
// atoms; every other combination has no torsion term.
inline TorsionKind torsionKind(std::size_t nB, std::size_t nC) {
    if (nB == 3 && nC == 3)
        return TorsionKind::Planar;
    if (nB == 4 && nC == 4)
        return TorsionKind::Staggered;
    return TorsionKind::None;
}

// The unit normal of the plane through a, b and c, as the torsion term forms it.
inline glm::vec3 normal(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    return glm::normalize(glm::cross(b - a, c - b));
}

// The torsion term from the normals of its two planes: normal(a, b, c) and normal(b, c, d).
inline float torsionOfNormals(TorsionKind kind, float kPlanar, float kStaggered, glm::vec3 e1,
                              glm::vec3 e2) {
    const float phi = std::acos(glm::clamp(glm::dot(e1, e2), -1.0f, 1.0f));
    if (kind == TorsionKind::Planar)
        return kPlanar * (1.0f - std::cos(2.0f * phi));
    return kStaggered * (1.0f + std::cos(3.0f * phi));
}

inline float torsion(TorsionKind kind, float kPlanar, float kStaggered, glm::vec3 a, glm::vec3 b,
                     glm::vec3 c, glm::vec3 d) {
    if (kind == TorsionKind::None)
        return 0.0f;
    return torsionOfNormals(kind, kPlanar, kStaggered, normal(a, b, c), normal(b, c, d));
}

inline float outOfPlane(float k, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec3 x) {
    glm::vec3 n = glm::normalize(glm::cross(p2 - p1, p3 - p1));
    float h = glm::dot(n, x - p1);
    return k * square(h);
}

} // namespace KV::terms
