// The Results window's orbitals: the list of an output with orbitals or of a cube file, picking a
// row computes its surface in the background and shows it in the view, the iso value contours
// the same grid again, None and edits of the molecule take the surface away.
#include <algorithm>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "model/Snapshot.h"
#include "qc/Result.h"
#include "qc/Volume.h"
#include "render/Surfaces.h"
#include "ui/Frame.h"
#include "ui/ResultsWindow.h"

using namespace kvtest;

namespace {

std::string orbitals(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/orbitals/" + name;
}

std::string output(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/qc-outputs/" + name;
}

// How many pixels of the view are clearly blue, and clearly red.
struct Colours {
    int blue = 0;
    int red = 0;
};

Colours coloursInView(Frame& frame) {
    const std::string path = tempDir() + "/orbitals.png";
    EXPECT_TRUE(frame.canvas->saveScreenshot(path));
    wxImage image;
    EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path)));
    Colours c;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
        c.blue += p[2] - std::max(p[0], p[1]) > 40;
        c.red += p[0] - std::max(p[1], p[2]) > 40;
    }
    return c;
}

// How many of the mesh's corners have each colour.
int cornersColoured(const SurfaceMesh& mesh, glm::vec4 colour) {
    int n = 0;
    for (const SurfaceVertex& v : mesh.vertices)
        n += v.color == colour;
    return n;
}

} // namespace

class ResultsOrbitals : public FrameTest {
  protected:
    ResultsWindow* open(const std::string& path) {
        f->loadFile(path, true);
        pump(); // the previous file's window goes
        ResultsWindow* window = ResultsWindow::of(f);
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_NE(window->orbitalList, nullptr);
        }
        return window;
    }

    // Picks a row of the list as the user would, and waits for its surface.
    void pick(ResultsWindow& window, int row) {
        window.orbitalList->Select(row);
        ASSERT_TRUE(eventually([&] { return window.surfaceShown() && !window.surfaceBusy(); },
                               "the surface of row " + std::to_string(row) + " shows", 60000))
            << window.surfaceMessage();
    }

    int rowMarked(ResultsWindow& window, const std::string& mark) {
        for (int i = 0; i < window.orbitalList->GetItemCount(); ++i)
            if (window.orbitalList->GetItemText(i, 4).utf8_string() == mark)
                return i;
        return -1;
    }
};

TEST_F(ResultsOrbitals, PickingTheHomoShowsBothLobesAroundTheMolecule) {
    ResultsWindow* window = open(orbitals("formaldehyde-6-31gs.molden"));
    ASSERT_NE(window, nullptr);
    const KV::QC::Result& result = window->result();
    const int homo = result.alpha.homo();
    ASSERT_EQ(homo, 7);
    // None, Density, then every orbital; the HOMO and the LUMO marked once each.
    ASSERT_EQ(size_t(window->orbitalList->GetItemCount()), 2 + result.alpha.energies.size());
    EXPECT_EQ(window->orbitalList->GetItemText(0).utf8_string(), "None");
    EXPECT_EQ(window->orbitalList->GetItemText(1).utf8_string(), "Density");
    const int homoRow = rowMarked(*window, "HOMO");
    EXPECT_EQ(homoRow, 2 + homo);
    EXPECT_EQ(rowMarked(*window, "LUMO"), homoRow + 1);
    EXPECT_EQ(window->orbitalList->GetItemText(homoRow, 0).utf8_string(), "8");
    EXPECT_EQ(window->orbitalList->GetItemText(homoRow, 3).utf8_string(), "2.00");
    EXPECT_FALSE(window->surfaceShown());

    const Colours before = coloursInView(*f);
    pick(*window, homoRow);
    EXPECT_EQ(window->gridsComputed(), 1);
    const std::shared_ptr<const SurfaceMesh> mesh = f->canvas->surfaces();
    ASSERT_TRUE(mesh && !mesh->empty());
    EXPECT_EQ(mesh->indices.size() / 3, window->surfaceTriangles());
    // Both lobes, in their colours, around the atoms (in ångström, as the molecule is).
    EXPECT_GT(cornersColoured(*mesh, POSITIVE_LOBE_COLOUR), 100);
    EXPECT_GT(cornersColoured(*mesh, NEGATIVE_LOBE_COLOUR), 100);
    glm::vec3 low(1e9f), high(-1e9f);
    for (const glm::vec3& p : KV::takePositions(*f->model).positions) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    for (const SurfaceVertex& v : mesh->vertices) {
        ASSERT_TRUE(glm::all(glm::greaterThan(v.position, low - 2.2f)) &&
                    glm::all(glm::lessThan(v.position, high + 2.2f)))
            << v.position.x << " " << v.position.y << " " << v.position.z;
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    }
    EXPECT_NE(window->surfaceMessage().find("HOMO"), std::string::npos) << window->surfaceMessage();
    // And the view shows them: blue where there was none, more red than the oxygen's.
    const Colours after = coloursInView(*f);
    EXPECT_GT(after.blue, before.blue + 500);
    EXPECT_GT(after.red, before.red + 500);
    EXPECT_FALSE(f->isModified());
}

TEST_F(ResultsOrbitals, IsoValueContoursTheSameGridAgainAndNoneHidesIt) {
    ResultsWindow* window = open(orbitals("water-cc-pvtz.molden"));
    ASSERT_NE(window, nullptr);
    const int lumoRow = rowMarked(*window, "LUMO");
    ASSERT_GT(lumoRow, 2);
    pick(*window, lumoRow);
    const size_t triangles = window->surfaceTriangles();
    EXPECT_DOUBLE_EQ(window->isoValue(), ResultsWindow::ORBITAL_ISO);

    // A larger iso value: smaller lobes from the same grid.
    window->setIsoValue(0.1);
    EXPECT_TRUE(eventually([&] { return !window->surfaceBusy(); }, "contoured", 30000));
    EXPECT_TRUE(window->surfaceShown());
    EXPECT_LT(window->surfaceTriangles(), triangles);
    EXPECT_EQ(window->gridsComputed(), 1);
    EXPECT_DOUBLE_EQ(window->isoControl->GetValue(), 0.1);

    // The density has an iso value of its own, and a surface of one colour.
    pick(*window, 1);
    EXPECT_EQ(window->gridsComputed(), 2);
    EXPECT_DOUBLE_EQ(window->isoValue(), ResultsWindow::DENSITY_ISO);
    const auto mesh = f->canvas->surfaces();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(size_t(cornersColoured(*mesh, DENSITY_COLOUR)), mesh->vertices.size());

    // None takes the surface away; back to the orbital, its own iso value is still there.
    window->orbitalList->Select(0);
    EXPECT_FALSE(window->surfaceShown());
    EXPECT_FALSE(f->canvas->surfaces());
    EXPECT_TRUE(window->showSurface(window->orbitalRows()[size_t(lumoRow)].choice));
    EXPECT_DOUBLE_EQ(window->isoValue(), 0.1);
    ASSERT_TRUE(eventually([&] { return window->surfaceShown() && !window->surfaceBusy(); },
                           "the orbital again", 60000));
}

TEST_F(ResultsOrbitals, EditingTheMoleculeOrClosingTheWindowHidesTheSurface) {
    ResultsWindow* window = open(orbitals("formaldehyde-6-31gs.molden"));
    ASSERT_NE(window, nullptr);
    pick(*window, rowMarked(*window, "HOMO"));
    KV::AtomPositions now = KV::takePositions(*f->model);
    now.positions[0].x += 0.5f;
    KV::applyPositions(*f->model, now.atoms, now.positions);
    EXPECT_TRUE(eventually([&] { return !window->surfaceShown(); }, "the surface goes"));
    EXPECT_FALSE(f->canvas->surfaces());
    EXPECT_NE(window->surfaceMessage().find("changed"), std::string::npos);

    now.positions[0].x -= 0.5f;
    KV::applyPositions(*f->model, now.atoms, now.positions);
    window->orbitalList->Select(0);
    pick(*window, 1);
    window->Close();
    EXPECT_TRUE(eventually([&] { return ResultsWindow::of(f) == nullptr; }, "window closes"));
    EXPECT_FALSE(f->canvas->surfaces());
}

TEST_F(ResultsOrbitals, CubeFilesShowTheirVolumeSignedOrNot) {
    const struct {
        const char* file;
        bool bothSigns;
    } cases[] = {{"water-cc-pvtz-homo.cube", true}, {"formaldehyde-6-31gs-density.cube", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResultsWindow* window = open(orbitals(c.file));
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->orbitalList->GetItemCount(), 2);
        EXPECT_EQ(window->orbitalList->GetItemText(1).utf8_string().rfind("Volume", 0), 0u);
        pick(*window, 1);
        EXPECT_EQ(window->gridsComputed(), 0); // the file's own grid
        const auto mesh = f->canvas->surfaces();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(cornersColoured(*mesh, NEGATIVE_LOBE_COLOUR) > 0, c.bothSigns);
        EXPECT_DOUBLE_EQ(window->isoValue(),
                         c.bothSigns ? ResultsWindow::ORBITAL_ISO : ResultsWindow::DENSITY_ISO);
    }
}

TEST_F(ResultsOrbitals, UnrestrictedOrbitalsAreListedPerSpinWithTheirOwnFrontier) {
    ResultsWindow* window = open(output("fchk16/dvb_un_sp.fchk"));
    ASSERT_NE(window, nullptr);
    const KV::QC::Result& result = window->result();
    ASSERT_TRUE(result.unrestricted());
    const size_t alpha = result.alpha.energies.size();
    ASSERT_EQ(size_t(window->orbitalList->GetItemCount()), 2 + alpha + result.beta.energies.size());
    const struct {
        size_t row;
        const char* spin;
        int homo;
    } spins[] = {{2, "alpha", result.alpha.homo()}, {2 + alpha, "beta", result.beta.homo()}};
    for (const auto& s : spins) {
        SCOPED_TRACE(s.spin);
        EXPECT_EQ(window->orbitalList->GetItemText(long(s.row), 0).utf8_string(), "1");
        EXPECT_EQ(window->orbitalList->GetItemText(long(s.row), 1).utf8_string(), s.spin);
        EXPECT_EQ(window->orbitalList->GetItemText(long(s.row) + s.homo, 4).utf8_string(), "HOMO");
        EXPECT_EQ(window->orbitalList->GetItemText(long(s.row) + s.homo + 1, 4).utf8_string(),
                  "LUMO");
    }
    // A beta orbital is computed from the beta coefficients.
    pick(*window, int(2 + alpha) + result.beta.homo());
    EXPECT_NE(window->surfaceMessage().find("beta"), std::string::npos);
}

TEST_F(ResultsOrbitals, OrbitalsThatDoNotFitTheirBasisShowAReasonAndNoSurface) {
    ResultsWindow* window = open(orbitals("formaldehyde-6-31gs.molden"));
    ASSERT_NE(window, nullptr);
    pick(*window, 1);
    // The same output with a shell fewer than its coefficients need.
    auto broken = std::make_shared<KV::QC::Result>(window->result());
    broken->basis.shells.pop_back();
    ResultsWindow::show(*f, broken);
    pump();
    window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(f->canvas->surfaces()); // the old window's surface went with it
    for (int row : {1, rowMarked(*window, "HOMO")}) {
        window->orbitalList->Select(row);
        ASSERT_TRUE(eventually([&] { return !window->surfaceBusy(); }, "the job ends", 60000));
        EXPECT_FALSE(window->surfaceShown());
        EXPECT_FALSE(f->canvas->surfaces());
        EXPECT_EQ(window->surfaceMessage().rfind("Cannot show the surface: ", 0), 0u)
            << window->surfaceMessage();
    }
}

TEST_F(ResultsOrbitals, ASurfaceBringsBackTheFinalGeometryItWasComputedFor) {
    ResultsWindow* window = open(orbitals("formaldehyde-6-31gs.molden"));
    ASSERT_NE(window, nullptr);
    // The same output as the last step of an optimisation that started elsewhere.
    auto optimised = std::make_shared<KV::QC::Result>(window->result());
    KV::QC::Frame start = optimised->frames.back();
    for (glm::dvec3& p : start.positions)
        p *= 1.2;
    optimised->frames.insert(optimised->frames.begin(), start);
    ResultsWindow::show(*f, optimised);
    pump();
    window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->showFrame(0));
    pick(*window, rowMarked(*window, "HOMO"));
    EXPECT_EQ(window->shownFrame(), 1);
    const std::vector<glm::vec3> now = KV::takePositions(*f->model).positions;
    ASSERT_EQ(now.size(), optimised->finalGeometry().size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_LT(glm::distance(glm::dvec3(now[i]), optimised->finalGeometry()[i]), 1e-4);
}

TEST_F(ResultsOrbitals, OutputsWithoutOrbitalsHaveNoList) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ASSERT_NE(ResultsWindow::of(f), nullptr);
    EXPECT_EQ(ResultsWindow::of(f)->orbitalList, nullptr);
}

TEST(OrbitalSurfaces, GridsKeepToTheirSizeAndNoiseBelowZeroMakesNoLobe) {
    // A small molecule gets the finest spacing, a long one a coarser spacing within the limit.
    const KV::QC::Volume small = surfaceGrid({{0, 0, 0}, {0, 0, 2}});
    EXPECT_DOUBLE_EQ(small.axes[0].x, 0.15);
    const KV::QC::Volume long_ = surfaceGrid({{0, 0, 0}, {60, 0, 0}});
    EXPECT_LE(std::max({long_.counts[0], long_.counts[1], long_.counts[2]}), 96);
    EXPECT_GE(long_.point(long_.counts[0] - 1, 0, 0).x, 60 + 3.9);

    const struct {
        std::vector<double> values;
        bool bothSigns;
    } cases[] = {{{1.0, 0.5, -0.001}, false}, // a density's noise
                 {{1.0, 0.2, -0.3}, true},
                 {{0.0, 0.0, 0.0}, false},
                 {{0.2, 0.1, 0.0}, false}};
    for (const auto& c : cases) {
        KV::QC::Volume v;
        v.counts = {int(c.values.size()), 1, 1};
        v.values = c.values;
        EXPECT_EQ(hasBothSigns(v), c.bothSigns) << c.values[2];
    }
}

TEST(OrbitalSurfaces, MeshesAreInAngstromAndOneSignedVolumesBelowZeroStillHaveASurface) {
    // A peak at the middle of a 5 x 5 x 5 grid one bohr apart, of either sign.
    for (const double sign : {1.0, -1.0}) {
        KV::QC::Volume v;
        v.counts = {5, 5, 5};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 5; ++k)
                    v.values.push_back(sign *
                                       std::exp(-double((i - 2) * (i - 2) + (j - 2) * (j - 2) +
                                                        (k - 2) * (k - 2))));
        const SurfaceMesh mesh = surfaceMesh(v, 0.5, false, DENSITY_COLOUR);
        ASSERT_FALSE(mesh.empty()) << sign;
        for (const SurfaceVertex& corner : mesh.vertices) {
            // Around the peak at (2, 2, 2) bohr, within one bohr.
            EXPECT_LT(glm::distance(corner.position, glm::vec3(2 * 0.529177f)), 0.53f);
            EXPECT_EQ(corner.color, DENSITY_COLOUR);
        }
        // Both signs asked of a one-signed volume: one lobe only.
        EXPECT_EQ(surfaceMesh(v, 0.5, true).vertices.size(), mesh.vertices.size());
    }
}
