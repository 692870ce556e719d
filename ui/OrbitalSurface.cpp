/*
 * Turns quantum-chemistry results into what the Results window draws. surfaceGrid sizes an empty
 * grid around the atoms and caps the number of points per side; hasBothSigns decides whether a
 * filled volume is drawn as two lobes; surfaceMesh contours the volume into a single mesh in
 * ångström. orbitalRows builds the orbital list, each row carrying the SurfaceChoice it shows, and
 * rowOf finds the row of a choice.
 */
#include "ui/OrbitalSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

#include "qc/Isosurface.h"
#include "qc/Result.h"
#include "qc/Volume.h"

const glm::vec4 POSITIVE_LOBE_COLOUR(0.15f, 0.35f, 0.95f, 0.55f);
const glm::vec4 NEGATIVE_LOBE_COLOUR(0.92f, 0.18f, 0.15f, 0.55f);
const glm::vec4 DENSITY_COLOUR(0.55f, 0.5f, 0.85f, 0.5f);

namespace {

// Volumes are in bohr and the molecule is in ångström, so each vertex position is scaled by this
// factor; normals only give a direction and are copied unchanged.
constexpr double ANGSTROM_PER_BOHR = 0.529177210903;
constexpr double FINEST_SPACING = 0.15;

void append(SurfaceMesh& mesh, const KV::QC::Isosurface& surface, glm::vec4 colour) {
    // The surface's indices count from its own first vertex, so each one is shifted by the number
    // of vertices already in the mesh; several surfaces can then share one mesh.
    const auto first = uint32_t(mesh.vertices.size());
    mesh.vertices.reserve(mesh.vertices.size() + surface.positions.size());
    for (std::size_t i = 0; i < surface.positions.size(); ++i)
        mesh.vertices.push_back(
            {surface.positions[i] * float(ANGSTROM_PER_BOHR), surface.normals[i], colour});
    mesh.indices.reserve(mesh.indices.size() + surface.indices.size());
    for (uint32_t index : surface.indices)
        mesh.indices.push_back(first + index);
}

std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

KV::QC::Volume surfaceGrid(const std::vector<glm::dvec3>& atomsBohr, int maxPoints) {
    KV::QC::Volume grid = KV::QC::volumeAround(atomsBohr, FINEST_SPACING);
    const int longest = std::max({grid.counts[0], grid.counts[1], grid.counts[2]});
    if (longest <= maxPoints || maxPoints < 2)
        return grid;
    // The spacing is widened in proportion to the longest side. For example, with a longest side
    // of 200 points and maxPoints 96 it becomes 0.15 × 199 / 95 × 1.0001 ≈ 0.3142 bohr.
    return KV::QC::volumeAround(atomsBohr, FINEST_SPACING * double(longest - 1) /
                                               double(maxPoints - 1) * 1.0001);
}

bool hasBothSigns(const KV::QC::Volume& volume) {
    double low = 0, high = 0;
    for (double v : volume.values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Both bounds start at 0, so a volume with no negative values gives false. For example, with a
    // high of 0.5 and a low of -0.004, 0.004 is below 0.005, and the volume counts as one-signed.
    return low < 0 && -low >= 0.01 * std::max(high, -low) && high > 0;
}

SurfaceMesh surfaceMesh(const KV::QC::Volume& volume, double iso, bool bothSigns,
                        glm::vec4 single) {
    iso = std::fabs(iso);
    SurfaceMesh mesh;
    // The sign of iso is dropped. A zero, NaN or infinite iso gives an empty mesh.
    if (!(iso > 0) || !std::isfinite(iso))
        return mesh;
    if (!bothSigns) {
        // A one-signed volume may lie below zero (an orbital's single lobe, a difference of
        // densities): its surface is where it reaches -iso.
        double low = 0, high = 0;
        for (double v : volume.values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // For example, values from -0.3 to 0.001 put the single surface at -iso.
        if (-low > high)
            iso = -iso;
    }
    // The two lobes are independent: contour them side by side.
    std::future<KV::QC::Isosurface> negative;
    // The negative lobe is computed on another thread while this one does the positive lobe. The
    // lambda holds volume by reference, which stays valid because get() is called before return.
    if (bothSigns)
        negative = std::async(std::launch::async,
                              [&volume, iso] { return KV::QC::extractIsosurface(volume, -iso); });
    append(mesh, KV::QC::extractIsosurface(volume, iso), bothSigns ? POSITIVE_LOBE_COLOUR : single);
    if (bothSigns)
        append(mesh, negative.get(), NEGATIVE_LOBE_COLOUR);
    return mesh;
}

std::vector<OrbitalRow> orbitalRows(const KV::QC::Result& result) {
    using Kind = SurfaceChoice::Kind;
    std::vector<OrbitalRow> rows;
    // The "None" row carries the default choice, Kind::None.
    rows.push_back({{}, "None", "", "", "", ""});
    // Density and orbital rows need both alpha orbitals and basis shells; a cube volume alone
    // gives only "None" and its "Volume" row.
    const bool orbitals = !result.alpha.empty() && !result.basis.shells.empty();
    if (orbitals)
        rows.push_back({{Kind::Density, -1, false}, "Density", "", "", "", ""});
    if (result.volume) {
        const std::string name =
            result.volume->description.empty() ? "Volume" : "Volume: " + result.volume->description;
        rows.push_back({{Kind::Volume, -1, false}, name, "", "", "", ""});
    }
    if (!orbitals)
        return rows;
    const bool unrestricted = result.unrestricted();
    for (const bool beta : {false, true}) {
        // The beta pass runs only for an unrestricted result; a restricted result lists each
        // orbital once, with the spin "both".
        if (beta && !unrestricted)
            break;
        const KV::QC::Orbitals& set = beta ? result.beta : result.alpha;
        // A negative homo marks no row. Otherwise the row at index homo is "HOMO" and the next one
        // is "LUMO": with homo 4, rows "5" and "6".
        const int homo = set.homo();
        for (std::size_t i = 0; i < set.energies.size(); ++i) {
            OrbitalRow row;
            row.choice = {Kind::Orbital, int(i), beta};
            row.number = std::to_string(i + 1);
            row.spin = !unrestricted ? "both" : beta ? "beta" : "alpha";
            row.energy = fixed("%.5f", set.energies[i]);
            // A missing occupation shows as "-" when there are fewer occupations than energies.
            row.occupation = i < set.occupations.size() ? fixed("%.2f", set.occupations[i]) : "-";
            if (homo >= 0 && int(i) == homo)
                row.mark = "HOMO";
            else if (homo >= 0 && int(i) == homo + 1)
                row.mark = "LUMO";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

int rowOf(const std::vector<OrbitalRow>& rows, const SurfaceChoice& choice) {
    // The first row whose choice matches is returned.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].choice == choice)
            return int(i);
    return -1;
}
