// The surfaces the Results window shows: what a choice asks for (an orbital of one spin, the
// electron density, a cube file's volume), the grid it is computed on, the orbital list's rows and
// the translucent mesh of a volume at an iso value.
#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/Surfaces.h"

namespace KV::QC {
struct Result;
struct Volume;
} // namespace KV::QC

// What the surface shows.
struct SurfaceChoice {
    enum class Kind { None, Orbital, Density, Volume };
    Kind kind = Kind::None;
    int orbital = -1; // from 0, within its spin
    bool beta = false;
    bool operator==(const SurfaceChoice&) const = default;
};

// Positive lobes blue, negative lobes red, a density's surface grey-violet; all see-through.
extern const glm::vec4 POSITIVE_LOBE_COLOUR;
extern const glm::vec4 NEGATIVE_LOBE_COLOUR;
extern const glm::vec4 DENSITY_COLOUR;

// An empty grid around the atoms (bohr) with the usual margin: points 0.15 bohr apart, or as far
// apart as keeps every side to at most `maxPoints` points.
KV::QC::Volume surfaceGrid(const std::vector<glm::dvec3>& atomsBohr, int maxPoints = 96);

// Whether the values take both signs, as an orbital's do (a density's noise below zero does not
// count: it must reach a hundredth of the largest value).
bool hasBothSigns(const KV::QC::Volume& volume);

// The surface where the values equal `iso` (taken as positive), in the positive colour, and with
// `bothSigns` also where they equal -iso, in the negative colour; `single` is the colour of a
// one-signed surface, which lies at -iso when the values lie below zero. Positions in ångström,
// as the molecule has them.
SurfaceMesh surfaceMesh(const KV::QC::Volume& volume, double iso, bool bothSigns,
                        glm::vec4 single = POSITIVE_LOBE_COLOUR);

// One row of the orbital list.
struct OrbitalRow {
    SurfaceChoice choice;
    std::string number; // from 1, within its spin
    std::string spin;   // "alpha", "beta", or "both" for a restricted calculation
    std::string energy; // hartree
    std::string occupation;
    std::string mark; // "HOMO", "LUMO" or empty
};

// The rows of the list: "None" first, then "Density" when there are orbitals (or the cube file's
// volume), then every alpha orbital and every beta orbital.
std::vector<OrbitalRow> orbitalRows(const KV::QC::Result& result);

// Index of the row showing `choice`, -1 when there is none.
int rowOf(const std::vector<OrbitalRow>& rows, const SurfaceChoice& choice);
