// A scalar field sampled on a regular grid (an orbital, the electron density, a cube file's
// values), and the Gaussian cube files that carry one with its molecule. Lengths are in bohr, as
// cube files have them.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KV::QC {

struct Volume {
    glm::dvec3 origin{0.0};
    // The step from one point to the next along each of the three grid directions.
    std::array<glm::dvec3, 3> axes{glm::dvec3(1, 0, 0), glm::dvec3(0, 1, 0), glm::dvec3(0, 0, 1)};
    std::array<int, 3> counts{0, 0, 0};
    // Values with the last direction fastest: point (i, j, k) at (i * counts[1] + j) * counts[2] +
    // k.
    std::vector<double> values;
    // What the values are, for a cube file's second comment line: "orbital 8 (HOMO)", ...
    std::string description;

    std::size_t size() const { return std::size_t(counts[0]) * counts[1] * counts[2]; }
    glm::dvec3 point(int i, int j, int k) const {
        return origin + double(i) * axes[0] + double(j) * axes[1] + double(k) * axes[2];
    }
    double at(int i, int j, int k) const {
        return values[(std::size_t(i) * counts[1] + j) * counts[2] + k];
    }
    // Volume of one grid cell, in bohr³.
    double cellVolume() const;
    // The sum of the values (or of their squares) times the cell volume.
    double integral() const;
    double integralOfSquare() const;
};

// How finely a grid samples the molecule: spacing 0.25, 0.15 or 0.1 bohr. At "fine" the density
// of an all-electron basis set integrates to the electron count within 1 %
enum class GridQuality { Coarse, Medium, Fine };
double gridSpacing(GridQuality quality);

// An empty volume (no values yet) that covers the atoms (positions in bohr) with a margin of
// 4 bohr at the given spacing.
Volume volumeAround(const std::vector<glm::dvec3>& positionsBohr, double spacing,
                    double margin = 4.0);

// A cube file: two comment lines, then the atoms and the volume.
struct Cube {
    std::string title;
    std::string comment;
    std::vector<int> atomicNumbers;
    std::vector<double> atomCharges;
    std::vector<glm::dvec3> positions; // bohr
    Volume volume;
    // Numbers of the orbitals the file holds, when it holds several (a negative atom count);
    // then only the first is kept in `volume`.
    std::vector<int> orbitalNumbers;
};

struct CubeOutcome {
    Cube cube;
    std::string error; // empty when the file read whole
    bool ok() const { return error.empty(); }
};

CubeOutcome readCube(std::istream& in);
// Writes the cube with values in the usual %13.5E form, six to a line.
void writeCube(std::ostream& out, const Cube& cube);

} // namespace KV::QC
