// Internal coordinates: each atom placed by a distance to an earlier atom, an angle with a second
// and a dihedral with a third, and the positions they give back.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

namespace KV::Chem {

struct ZMatrixRow {
    // The earlier atoms (indices) this atom is placed against: the distance is to refs[0], the
    // angle at refs[0] towards refs[1], the dihedral about refs[0]-refs[1] towards refs[2];
    // -1 where a row has fewer (the first three atoms).
    std::array<int, 3> refs{-1, -1, -1};
    double distance = 0; // angstrom
    double angle = 0;    // degrees
    double dihedral = 0; // degrees, in (-180, 180]
};

// The Z-matrix of the positions in their order. Each atom is placed against a bonded earlier atom
// where it has one (the nearest earlier atom otherwise) and, for its angle and dihedral, atoms
// chosen so that neither the atom with its first two references nor the three references lie on
// a line; only when every earlier atom lies on one line is a dihedral taken about that line.
// `neighbours[i]` lists the atoms bonded to atom i.
std::vector<ZMatrixRow> toZMatrix(const std::vector<glm::dvec3>& positions,
                                  const std::vector<std::vector<size_t>>& neighbours);

// The position of an atom at `distance` from `a`, with the angle at `a` towards `b` and the
// dihedral about a-b towards `c`. Without `c`, or when a, b and c lie on one line, the dihedral
// is measured from a fixed plane through a and b (the xz plane for a line along z), so the first
// atoms of a Z-matrix go to the origin, the z axis and the xz plane.
glm::dvec3 placeAtom(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3* c, double distance,
                     double angleDegrees, double dihedralDegrees);

// Positions from rows whose references are all earlier (as toZMatrix gives them).
std::vector<glm::dvec3> fromZMatrix(const std::vector<ZMatrixRow>& rows);

} // namespace KV::Chem
