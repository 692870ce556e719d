// Molden files (written by Psi4, see tests/qc/data/*.py) and multi-frame XYZ trajectories.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "qc/Text.h"
#include "qc/support/QcFiles.h"

namespace {

// Loads the named file from the source tree's tests/qc/data folder fully into memory, then gives
// it to the Molden reader as a string stream.
KV::QC::ReadOutcome readData(const std::string& name) {
    std::filesystem::path p = std::filesystem::path(KV_SOURCE_DIR) / "tests" / "qc" / "data" / name;
    std::istringstream in(kvtest::slurp(p));
    return KV::QC::readMolden(in);
}

TEST(Molden, AtomsBasisAndOpenShellOrbitals) {
    auto read = readData("hydroxyl.molden");
    ASSERT_TRUE(read.ok()) << read.error;
    const KV::QC::Result& r = *read.result;
    // The atoms are expected in file order: oxygen (8), then hydrogen (1).
    EXPECT_EQ(r.atomicNumbers, (std::vector<int>{8, 1}));
    ASSERT_EQ(r.frames.size(), 1u);
    // The bond lies along z, so the O–H distance is the z difference between atom 1 and atom 0,
    // 0.970, in the units finalGeometry reports.
    EXPECT_NEAR(r.finalGeometry()[1].z - r.finalGeometry()[0].z, 0.970, 1e-6);
    // cc-pVDZ with spherical d shells: 14 functions on O, 5 on H.
    EXPECT_EQ(r.basis.functionCount(), 19);
    // Separate alpha and beta sets make the result unrestricted, and each set holds one energy per
    // basis function, 19.
    ASSERT_TRUE(r.unrestricted());
    EXPECT_EQ(r.alpha.energies.size(), 19u);
    EXPECT_EQ(r.beta.energies.size(), 19u);
    // homo() is a zero-based index into energies: alpha index 4 is five occupied alpha orbitals
    // and beta index 3 is four, which is the one unpaired electron of the hydroxyl radical.
    EXPECT_EQ(r.alpha.homo(), 4);
    EXPECT_EQ(r.beta.homo(), 3);
    // As Psi4 printed them for this run.
    EXPECT_NEAR(r.alpha.energies[0], -20.626280181707813, 1e-12);
    EXPECT_NEAR(r.alpha.energies[4], -0.544987229649456, 1e-12);
    EXPECT_NEAR(r.beta.energies[4], 0.13769769967000306, 1e-12);
    EXPECT_EQ(r.alpha.basisFunctions, 19);
    // The coefficients are one flat vector of basis functions times orbitals, 19 × 19 = 361
    // values.
    EXPECT_EQ(r.alpha.coefficients.size(), 19u * 19u);
    EXPECT_NEAR(r.alpha.coefficients[0], 1.00108804777796201, 1e-12);
    // A complete file leaves no notes. A note is recorded only when something had to be left out.
    EXPECT_TRUE(r.notes.empty());
}

TEST(Molden, NormalModes) {
    auto read = readData("water-modes.molden");
    ASSERT_TRUE(read.ok()) << read.error;
    const KV::QC::Result& r = *read.result;
    EXPECT_EQ(r.atomicNumbers, (std::vector<int>{8, 1, 1}));
    // A non-linear molecule with three atoms has 3·3 − 6 = 3 modes.
    ASSERT_EQ(r.vibrations.size(), 3u);
    const double freqs[] = {2171.0474190664, 4138.2602934683, 4388.7865781772};
    for (int m = 0; m < 3; ++m)
        EXPECT_NEAR(r.vibrations[std::size_t(m)].frequency, freqs[m], 1e-9);
    // Each mode holds one displacement vector per atom. This checks mode 0, atom 1, y.
    EXPECT_NEAR(r.vibrations[0].displacements[1].y, 0.4481235431, 1e-12);
    // The file gives positions in bohr, and finalGeometry reports them multiplied by
    // BohrInAngstrom.
    EXPECT_NEAR(r.finalGeometry()[1].y, 1.4323173754 * KV::QC::BohrInAngstrom, 1e-9);
}

TEST(Molden, CutInsideTheOrbitalsLeavesThemOut) {
    std::filesystem::path p =
        std::filesystem::path(KV_SOURCE_DIR) / "tests" / "qc" / "data" / "hydroxyl.molden";
    std::string text = kvtest::slurp(p);
    // Dropping the last 300 bytes cuts inside the orbitals. The read still succeeds and keeps the
    // 19-function basis that came earlier, but it leaves out both orbital sets whole and records a
    // note.
    std::istringstream in(text.substr(0, text.size() - 300));
    auto read = KV::QC::readMolden(in);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.result->alpha.empty());
    EXPECT_TRUE(read.result->beta.empty());
    EXPECT_FALSE(read.result->notes.empty());
    EXPECT_EQ(read.result->basis.functionCount(), 19);
}

// An optimisation's geometries with their energies; the atoms come from the last geometry
// when there is no [Atoms] section. A frame cut off is left out.
TEST(Molden, GeometriesWithEnergies) {
    // The [GEOCONV] energies pair with the [GEOMETRIES] frames in order: -74.90 with step 1 and
    // -74.96 with step 2. The max-force values are not checked.
    const std::string text = "[Molden Format]\n[GEOCONV]\nenergy\n-74.90\n-74.96\n"
                             "max-force\n0.1\n0.001\n"
                             "[GEOMETRIES] (XYZ)\n"
                             "3\nstep 1\nO 0 0 0.10\nH 0 0.70 -0.50\nH 0 -0.70 -0.50\n"
                             "3\nstep 2\nO 0 0 0.12\nH 0 0.75 -0.47\nH 0 -0.75 -0.47\n";
    std::istringstream in(text);
    auto read = KV::QC::readMolden(in);
    ASSERT_TRUE(read.ok()) << read.error;
    const KV::QC::Result& r = *read.result;
    EXPECT_EQ(r.atomicNumbers, (std::vector<int>{8, 1, 1}));
    ASSERT_EQ(r.frames.size(), 2u);
    EXPECT_DOUBLE_EQ(r.frames[0].energy, -74.90);
    EXPECT_DOUBLE_EQ(r.frames[1].energy, -74.96);
    // The final geometry is step 2, where atom 1 has y = 0.75.
    EXPECT_DOUBLE_EQ(r.finalGeometry()[1].y, 0.75);

    // Dropping 20 bytes removes the last row and part of the row before it, so the second frame is
    // incomplete. Only step 1 is kept, and a note records the loss.
    std::istringstream cut(text.substr(0, text.size() - 20));
    auto part = KV::QC::readMolden(cut);
    ASSERT_TRUE(part.ok()) << part.error;
    EXPECT_EQ(part.result->frames.size(), 1u);
    EXPECT_FALSE(part.result->notes.empty());
}

TEST(XyzTrajectory, FramesWithTheirEnergies) {
    // Each comment line carries "energy:". The third frame has no energy, so it gets NaN, and it
    // names its atoms by atomic number instead of by symbol.
    std::string text = "3\n energy: -5.0 gnorm: 0.1\nO 0 0 0\nH 0 0.76 0.59\nH 0 -0.76 0.59\n"
                       "3\n energy: -5.070544440612 gnorm: 0.00032\n"
                       "O 0 0 0.01\nH 0 0.75 0.58\nH 0 -0.75 0.58\n"
                       "3\nno energy here\n8 0 0 0.02\n1 0 0.74 0.57\n1 0 -0.74 0.57\n";
    std::istringstream trajectory(text);
    auto read = KV::QC::readXyzTrajectory(trajectory);
    ASSERT_TRUE(read.ok()) << read.error;
    const KV::QC::Result& r = *read.result;
    // Symbols in the first two frames and numbers in the third give the same 8, 1, 1.
    EXPECT_EQ(r.atomicNumbers, (std::vector<int>{8, 1, 1}));
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_DOUBLE_EQ(r.frames[0].energy, -5.0);
    EXPECT_DOUBLE_EQ(r.frames[1].energy, -5.070544440612);
    EXPECT_TRUE(std::isnan(r.frames[2].energy));
    EXPECT_DOUBLE_EQ(r.finalGeometry()[2].y, -0.74);
    // The total energy is the last one known.
    EXPECT_DOUBLE_EQ(r.totalEnergy, -5.070544440612);

    // Cut inside the last frame: the complete ones are read and the cut one is left out.
    std::istringstream cut(text.substr(0, text.size() - 10));
    auto part = KV::QC::readXyzTrajectory(cut);
    ASSERT_TRUE(part.ok()) << part.error;
    // Of three frames, the cut third one is dropped and two remain.
    EXPECT_EQ(part.result->frames.size(), 2u);
    EXPECT_FALSE(part.result->notes.empty());
}

} // namespace
