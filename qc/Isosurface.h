// The surface on which a volume's values equal an iso value, as an indexed triangle mesh with
// smooth normals (from the values' gradient). Each grid cell is split into six tetrahedra along
// one diagonal, the same in every cell, so the surface is closed wherever it does not leave the
// grid. Positions are in the volume's units (bohr).
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "qc/Volume.h"

namespace KV::QC {

struct Isosurface {
    std::vector<glm::vec3> positions;
    // Unit normals pointing out of the lobe: towards smaller values for a positive iso value,
    // towards larger ones for a negative one. Triangles wind counter-clockwise seen from there.
    std::vector<glm::vec3> normals;
    std::vector<std::uint32_t> indices; // three per triangle
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// The surface of the points whose value is `iso` around those beyond it (above a positive iso
// value, below a negative one). An iso value of 0 counts as positive.
Isosurface extractIsosurface(const Volume& volume, double iso);

} // namespace KV::QC
