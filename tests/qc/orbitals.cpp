// Orbitals and densities on grids: normalisation over the analytic overlap, integrals on a fine
// grid, and point-by-point agreement with cube files that another program wrote from the same
// wavefunction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "qc/Readers.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"
#include "qc/support/QcFiles.h"

namespace {

using namespace KV::QC;

// Tests Wavefunction as built from molden files, checkpoint files and ORCA outputs. It checks
// orbital norms over the analytic overlap, density and orbital integrals on a fine grid, and
// agreement point by point with reference cube files. It also checks that the higher spherical
// shells are orthonormal and that the analytic overlap matches grid sums, and that ORCA outputs
// give the checkpoint file's density at the nuclei. readMoldenFile, readCubeFile and
// wavefunctionOf record a failure with EXPECT and return what they got; checkpoint and output
// files come through kvtest::readQcFile.
const std::string Fixtures = std::string(KV_SOURCE_DIR) + "/tests/fixtures/orbitals/";

std::shared_ptr<Result> readMoldenFile(const std::string& name) {
    std::ifstream in(Fixtures + name);
    auto r = readMolden(in);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    return r.result;
}

Cube readCubeFile(const std::string& name) {
    std::ifstream in(Fixtures + name);
    auto r = readCube(in);
    EXPECT_TRUE(r.ok()) << name << ": " << r.error;
    return r.cube;
}

Wavefunction wavefunctionOf(const Result& result) {
    std::string error;
    auto w = Wavefunction::make(result, error);
    EXPECT_TRUE(w) << error;
    return *w;
}

// Pearson correlation of our values against the reference over the points where the reference
// is not tiny.
double correlation(const std::vector<double>& ours, const std::vector<double>& theirs,
                   double tiny) {
    // Single-pass sums over the n kept points: sab − sa·sb/n is n times the covariance, and
    // likewise for each variance, so n cancels in the ratio. With no point kept, n is 0 and the
    // result is NaN, which fails any EXPECT_GE.
    double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Only the reference decides which points count, which keeps the large near-zero region
        // out of the correlation.
        if (std::abs(theirs[i]) < tiny)
            continue;
        double a = ours[i], b = theirs[i];
        n += 1;
        sa += a;
        sb += b;
        saa += a * a;
        sbb += b * b;
        sab += a * b;
    }
    double cov = sab - sa * sb / n;
    return cov / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

TEST(Orbitals, MoldenOrbitalsAreNormalisedAndCartesianNormalisationIsFound) {
    struct Case {
        const char* file;
        bool nonStandardNote;
    };
    for (const Case& c :
         {Case{"water-cc-pvtz.molden", false}, Case{"formaldehyde-6-31gs.molden", true}}) {
        SCOPED_TRACE(c.file);
        auto result = readMoldenFile(c.file);
        ASSERT_TRUE(result);
        Wavefunction w = wavefunctionOf(*result);
        // Exactly one note for formaldehyde's Cartesian functions, and none for water.
        EXPECT_EQ(w.notes().size(), c.nonStandardNote ? 1u : 0u);
        for (double n : w.orbitalNorms())
            EXPECT_NEAR(n, 1.0, 1e-4);
    }
}

TEST(Orbitals, CheckpointOrbitalsOfBothSpinsAreNormalised) {
    for (const char* file : {"fchk16/water_mp2.fchk", "fchk16/dvb_sp.fchk", "fchk16/dvb_un_sp.fchk",
                             "fchk16/dvb_ir.fchk"}) {
        SCOPED_TRACE(file);
        auto read = kvtest::readQcFile(file);
        // A failed read gets the missing-fixtures message only when no outputs exist at all;
        // otherwise the ASSERT below reports the reader's own error.
        if (!read.ok() && kvtest::qcOutputs().empty())
            FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
        ASSERT_TRUE(read.ok()) << read.error;
        Wavefunction w = wavefunctionOf(*read.result);
        EXPECT_TRUE(w.notes().empty());
        for (bool beta : {false, true}) {
            // Beta norms are checked only for unrestricted wavefunctions.
            if (beta && !w.unrestricted())
                continue;
            auto norms = w.orbitalNorms(beta);
            // One norm per orbital.
            ASSERT_EQ(int(norms.size()), w.orbitalCount());
            for (double n : norms)
                EXPECT_NEAR(n, 1.0, 1e-5);
        }
    }
}

// On the fine grid the density sums to the electron count within 1 % and a valence orbital's
// square to 1 within 0.01, for a minimal and a Cartesian split-valence basis.
TEST(Orbitals, FineGridIntegrals) {
    struct Case {
        std::shared_ptr<Result> result;
        double electrons;
    };
    std::vector<Case> cases;
    // The checkpoint case is added only if it reads; the molden case always runs.
    if (auto r = kvtest::readQcFile("fchk16/water_mp2.fchk"); r.ok())
        cases.push_back({r.result, 10});
    cases.push_back({readMoldenFile("formaldehyde-6-31gs.molden"), 16});
    for (const Case& c : cases) {
        ASSERT_TRUE(c.result);
        SCOPED_TRACE(c.result->basisName);
        Wavefunction w = wavefunctionOf(*c.result);
        std::vector<glm::dvec3> atoms;
        for (const auto& p : c.result->finalGeometry())
            atoms.push_back(p / 0.52917721092);
        Volume v = volumeAround(atoms, gridSpacing(GridQuality::Fine));
        w.fillDensity(v);
        EXPECT_NEAR(v.integral(), c.electrons, 0.01 * c.electrons);
        std::string error;
        // homo counts from 0, as the message's orbital + 1 shows; the three orbitals are the one
        // below the HOMO, the HOMO and the LUMO.
        const int homo = c.result->alpha.homo();
        for (int orbital : {homo - 1, homo, homo + 1}) {
            ASSERT_TRUE(w.fillOrbital(v, orbital, false, error)) << error;
            EXPECT_NEAR(v.integralOfSquare(), 1.0, 0.01) << "orbital " << orbital + 1;
        }
    }
}

TEST(Orbitals, AgreeWithAnotherProgramsCubesPointByPoint) {
    struct Case {
        const char* molden;
        const char* cube;
        int orbital; // from 0; -1 for the density
    };
    // Orbitals count from 0: 4 and 5 are water's 5th and 6th (10 electrons, 5 doubly occupied),
    // and 7 and 8 are formaldehyde's 8th and 9th (16 electrons).
    const Case cases[] = {
        {"water-cc-pvtz.molden", "water-cc-pvtz-homo.cube", 4},
        {"water-cc-pvtz.molden", "water-cc-pvtz-lumo.cube", 5},
        {"water-cc-pvtz.molden", "water-cc-pvtz-density.cube", -1},
        {"formaldehyde-6-31gs.molden", "formaldehyde-6-31gs-homo.cube", 7},
        {"formaldehyde-6-31gs.molden", "formaldehyde-6-31gs-lumo.cube", 8},
        {"formaldehyde-6-31gs.molden", "formaldehyde-6-31gs-density.cube", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cube);
        auto result = readMoldenFile(c.molden);
        ASSERT_TRUE(result);
        Wavefunction w = wavefunctionOf(*result);
        Cube reference = readCubeFile(c.cube);
        ASSERT_FALSE(reference.volume.values.empty());
        // A copy of the reference grid, so our values fall on exactly its points.
        Volume ours = reference.volume;
        std::string error;
        if (c.orbital < 0)
            w.fillDensity(ours);
        else
            ASSERT_TRUE(w.fillOrbital(ours, c.orbital, false, error)) << error;
        double r = correlation(ours.values, reference.volume.values, 1e-4);
        // An orbital's overall sign is arbitrary, so |r| is tested; the density must correlate
        // positively.
        EXPECT_GE(c.orbital < 0 ? r : std::abs(r), 0.995);
        // Not just alike in shape: the same values, up to an orbital's sign.
        double worst = 0;
        // A negative r flips our values before the point-by-point comparison.
        double sign = r < 0 ? -1 : 1;
        for (std::size_t i = 0; i < ours.values.size(); ++i)
            worst = std::max(worst, std::abs(sign * ours.values[i] - reference.volume.values[i]));
        EXPECT_LT(worst, 1e-3);
    }
}

} // namespace

namespace {

// Spherical d, f and g functions on one atom are orthonormal, and the analytic overlap of
// functions on two atoms (Cartesian g and f among them, in both programs' orders) is what a
// grid sums their products to.
TEST(Orbitals, HigherShellsAreOrthonormalAndTheOverlapMatchesTheGrid) {
    // Both program names are run; the file's comment ties them to the two programs' orders of
    // Cartesian functions.
    for (const char* program : {"Gaussian", ""}) {
        SCOPED_TRACE(program);
        Result r;
        r.program = program;
        r.atomicNumbers = {1, 1};
        // Two hydrogen atoms, the second at (0.3, −0.4, 0.5), with no energy for the frame.
        r.frames.push_back({{glm::dvec3(0.0), glm::dvec3(0.3, -0.4, 0.5)}, NoValue});
        // Negative types −2, −3 and −4 are the spherical d, f and g shells (5 + 7 + 9 = 21
        // functions on atom 0); 4 and 3 are the Cartesian g and f. Type −1 is the only shell given
        // p coefficients. Each shell has two primitives.
        for (auto [atom, type] : {std::pair{0, -2}, {0, -3}, {0, -4}, {0, 4}, {1, 3}, {1, -1}})
            r.basis.shells.push_back(
                {atom,
                 type,
                 {0.9, 2.5},
                 {0.6, 0.5},
                 type == -1 ? std::vector<double>{0.3, 0.8} : std::vector<double>{}});
        const int n = r.basis.functionCount();
        r.alpha.basisFunctions = n;
        r.alpha.energies.assign(std::size_t(n), 0.0);
        r.alpha.occupations.assign(std::size_t(n), 0.0);
        r.alpha.coefficients.assign(std::size_t(n) * std::size_t(n), 0.0);
        for (int i = 0; i < n; ++i)
            r.alpha.coefficients[std::size_t(i) * std::size_t(n + 1)] = 1.0;
        Wavefunction w = wavefunctionOf(r);
        ASSERT_EQ(w.functionCount(), n);
        EXPECT_TRUE(w.notes().empty());
        // Row-major n × n overlap of the basis functions.
        const auto s = w.overlap();
        // The spherical shells come first: 5 + 7 + 9 functions on one atom.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s[std::size_t(i) * std::size_t(n) + std::size_t(i)], 1.0, 1e-10);
        // The first 21 functions, all on atom 0, must be exactly orthonormal to 1e-10.
        for (int i = 0; i < 21; ++i)
            for (int j = 0; j < 21; ++j)
                EXPECT_NEAR(s[std::size_t(i) * std::size_t(n) + std::size_t(j)], i == j ? 1 : 0,
                            1e-10)
                    << i << ", " << j;
        // Sums over a grid of the products.
        const double h = 0.15;
        std::vector<double> sums(std::size_t(n) * std::size_t(n), 0.0);
        std::vector<double> values;
        for (double x = -5; x <= 6; x += h)
            for (double y = -6; y <= 5; y += h)
                for (double z = -5; z <= 6; z += h) {
                    w.functionsAt({x, y, z}, values);
                    // Rows from 21 on, the Cartesian g, f and the p-coefficient shell, are summed
                    // against every column.
                    for (int i = 21; i < n; ++i)
                        for (int j = 0; j < n; ++j)
                            sums[std::size_t(i) * std::size_t(n) + std::size_t(j)] +=
                                values[std::size_t(i)] * values[std::size_t(j)] * h * h * h;
                }
        double worst = 0;
        for (int i = 21; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                std::size_t k = std::size_t(i) * std::size_t(n) + std::size_t(j);
                worst = std::max(worst, std::abs(sums[k] - s[k]));
            }
        // 2e-3 allows for the grid's spacing and for the box's finite extent.
        EXPECT_LT(worst, 2e-3);
    }
}

} // namespace

// ORCA prints its basis set and, at a larger print level, the orbital coefficients: read, they
// give orthonormal orbitals of both spins and the same density as the checkpoint file of the same
// calculation by another program (compared where orientation does not matter: at the nuclei).
TEST(Orbitals, OrcaOutputsGiveTheOrbitalsOfTheCheckpointFile) {
    // The density at each nucleus, sorted, so the comparison depends neither on atom order nor on
    // orientation; positions are converted from ångström to bohr.
    auto sorted = [](const Result& r) {
        std::string error;
        auto w = Wavefunction::make(r, error);
        EXPECT_TRUE(w) << error;
        std::vector<double> values;
        if (!w)
            return values;
        for (const auto& p : r.finalGeometry())
            values.push_back(w->densityAt(p / 0.52917721092));
        std::sort(values.begin(), values.end());
        return values;
    };
    for (auto [file, checkpoint] : {std::pair{"orca5/dvb_sp.out", "fchk16/dvb_sp.fchk"},
                                    std::pair{"orca5/dvb_sp_un.out", "fchk16/dvb_un_sp.fchk"}}) {
        SCOPED_TRACE(file);
        auto reference = kvtest::readQcFile(checkpoint);
        if (!reference.ok() && kvtest::qcOutputs().empty())
            FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
        ASSERT_TRUE(reference.ok()) << reference.error;
        auto read = kvtest::readQcFile(file);
        ASSERT_TRUE(read.ok()) << read.error;
        const Result& r = *read.result;
        // 10 carbons with three shells each, plus 10 more shells; with 1 + 1 + 3 functions per
        // carbon and one each for the other ten, 50 + 10 = 60 functions.
        ASSERT_EQ(r.basis.shells.size(), 10u * 3u + 10u) << "two s and a p shell per carbon";
        EXPECT_EQ(r.alpha.basisFunctions, 60);
        Wavefunction w = wavefunctionOf(r);
        for (bool beta : {false, true}) {
            // The same as beta && !unrestricted: beta orbitals are checked only when they exist.
            if (beta != w.unrestricted() && beta)
                continue;
            auto norms = w.orbitalNorms(beta);
            // One norm per orbital energy of that spin.
            ASSERT_EQ(norms.size(), (beta ? r.beta : r.alpha).energies.size());
            for (double n : norms)
                EXPECT_NEAR(n, 1.0, 1e-4);
        }
        const std::vector<double> ours = sorted(r), theirs = sorted(*reference.result);
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_NEAR(ours[i], theirs[i], 0.01 * theirs[i]) << "nucleus " << i;
    }
    // The restricted output leaves beta coefficients empty, while the unrestricted one fills them.
    EXPECT_TRUE(kvtest::readQcFile("orca5/dvb_sp.out").result->beta.coefficients.empty());
    EXPECT_FALSE(kvtest::readQcFile("orca5/dvb_sp_un.out").result->beta.coefficients.empty());
}
