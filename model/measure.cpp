// Geometry of two to four atoms for the status line.
#include <cmath>
#include <cstdio>
#include <mutex>

#include <glm/geometric.hpp>

#include "CLocale.h"
#include "Measure.h"
#include "Model.h"

namespace KV {

namespace {
constexpr double DEGREES = 180.0 / 3.14159265358979323846;
} // namespace

double distance(glm::dvec3 a, glm::dvec3 b) {
    return glm::length(a - b);
}

double angleDegrees(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c) {
    const glm::dvec3 u = a - b, v = c - b;
    const double lengths = glm::length(u) * glm::length(v);
    if (lengths == 0.0)
        return 0.0;
    // atan2 of the cross and dot products stays accurate near 0 and 180 degrees.
    return std::atan2(glm::length(glm::cross(u, v)), glm::dot(u, v)) * DEGREES;
}

double dihedralDegrees(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c, glm::dvec3 d) {
    const glm::dvec3 b1 = b - a, b2 = c - b, b3 = d - c;
    const glm::dvec3 n1 = glm::cross(b1, b2), n2 = glm::cross(b2, b3);
    const double y = glm::length(b2) * glm::dot(b1, n2);
    const double x = glm::dot(n1, n2);
    if (x == 0.0 && y == 0.0)
        return 0.0;
    return std::atan2(y, x) * DEGREES;
}

std::string measurementText(const std::vector<glm::dvec3>& p) {
    CLocaleScope c;
    char text[64];
    switch (p.size()) {
    case 2:
        std::snprintf(text, sizeof text, "Distance %.3f \u00c5", distance(p[0], p[1]));
        break;
    case 3:
        std::snprintf(text, sizeof text, "Angle %.2f\u00b0", angleDegrees(p[0], p[1], p[2]));
        break;
    case 4: {
        double angle = dihedralDegrees(p[0], p[1], p[2], p[3]);
        // Keep "-0.00" out of the status line.
        if (std::fabs(angle) < 0.005)
            angle = 0.0;
        std::snprintf(text, sizeof text, "Dihedral %.2f\u00b0", angle);
        break;
    }
    default:
        return {};
    }
    return text;
}

std::string describeSelection(const Model& model) {
    std::vector<glm::dvec3> points;
    {
        std::lock_guard lock(model.mutex);
        const size_t count = model.selection.size();
        if (count < 2 || count > 4)
            return {};
        // An angle or a dihedral needs the order the atoms were picked in; a distance does not.
        if (count > 2 && !model.selectionPicked)
            return {};
        for (const AtomPtr& atom : model.getSelectionOrder())
            points.emplace_back(atom->position);
    }
    return measurementText(points);
}

} // namespace KV
