// Translucent surfaces drawn with the molecule (an orbital's lobes, a density's outline): triangle
// meshes in the molecule's coordinates (ångström), lit like the atoms, seen through, and hidden
// behind whatever of the molecule stands in front of them.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// One corner of a surface's triangles: where it is, the unit normal pointing out of the surface
// and the colour with its opacity.
struct SurfaceVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec4 color;
};
static_assert(sizeof(SurfaceVertex) == 40);

// Every surface of a picture in one mesh, three indices a triangle.
struct SurfaceMesh {
    std::vector<SurfaceVertex> vertices;
    std::vector<uint32_t> indices;
    bool empty() const { return indices.empty(); }
};
