// Distances, angles and dihedral angles between atoms, and the text the status line shows for
// the selected atoms.
#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KV {

class Model;

// Distance between two points.
double distance(glm::dvec3 a, glm::dvec3 b);
// Angle a-b-c at b in degrees, 0 to 180; 0 when a or c coincides with b.
double angleDegrees(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c);
// Dihedral angle a-b-c-d in degrees, -180 to 180: positive when, looking along b to c, the bond
// c-d is turned clockwise from the bond b-a. 0 when three of the points are collinear.
double dihedralDegrees(glm::dvec3 a, glm::dvec3 b, glm::dvec3 c, glm::dvec3 d);

// "Distance 1.540 Å" for two points, "Angle 109.47°" (at the second) for three, "Dihedral
// 60.00°" for four, in the order given; empty for any other number.
std::string measurementText(const std::vector<glm::dvec3>& points);

// The measurement of the selected atoms in the order they were selected; empty unless two to
// four atoms are selected. Reads the positions under the model's lock, so it may run while a
// worker moves the atoms.
std::string describeSelection(const Model& model);

} // namespace KV
