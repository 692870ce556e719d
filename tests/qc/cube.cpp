// Cube files: read and written, made from an orbital or the density by the converter, and every
// bad input refused with a clear message and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/Converter.h"
#include "qc/Readers.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"

namespace {

using namespace KV::QC;

// Tests the cube reader and the converter's cube output. An orbital or the density written from a
// molden file must read back with the right atoms, grid and values, and a cube converted to a cube
// must keep its volume. Bad requests and malformed files must fail with a message and leave no
// output file. convert prepends "--convert" and runs the converter in-process with string streams
// for its output, Scratch gives each test a temporary directory that is removed when the test
// ends, and readCubeFile records a read failure but still returns the cube. Fixtures is the folder
// of molden and cube files under the source directory.
const std::string Fixtures = std::string(KV_SOURCE_DIR) + "/tests/fixtures/orbitals/";

// The converter's exit status and what it wrote to its output and error streams.
struct Outcome {
    int status;
    std::string out, err;
};

// args is taken by value, so inserting "--convert" leaves the caller's vector unchanged.
Outcome convert(std::vector<std::string> args) {
    args.insert(args.begin(), "--convert");
    std::ostringstream out, err;
    int status = KV::IO::runConverter(args, std::string(KV_SOURCE_DIR) + "/resources", out, err);
    return {status, out.str(), err.str()};
}

struct Scratch {
    std::filesystem::path dir;
    // The directory name joins gtest's random seed with the current test's name, so each test here
    // gets its own directory. current_test_info is only set while a test runs, so a Scratch must
    // be built inside a test body.
    Scratch() {
        dir = std::filesystem::temp_directory_path() /
              ("kv-cube-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // remove_all runs on destruction, so files from a failing test are removed too.
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// On failure the EXPECT records the error and the test continues with whatever cube readCube
// returned.
Cube readCubeFile(const std::string& path) {
    std::ifstream in(path);
    auto r = readCube(in);
    EXPECT_TRUE(r.ok()) << path << ": " << r.error;
    return r.cube;
}

TEST(Cube, TheConverterWritesTheOrbitalOtherProgramsRead) {
    Scratch s;
    const std::string molden = Fixtures + "formaldehyde-6-31gs.molden";
    Outcome r = convert({molden, s.path("homo.cube"), "--orbital", "homo", "--grid", "coarse"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Formaldehyde's four atoms.
    EXPECT_NE(r.out.find("Wrote 4 atoms"), std::string::npos) << r.out;
    // A note on the error stream about normalisation does not stop the conversion; the status
    // above is still 0.
    EXPECT_NE(r.err.find("normalised like"), std::string::npos) << r.err;

    Cube cube = readCubeFile(s.path("homo.cube"));
    EXPECT_EQ(cube.atomicNumbers, (std::vector<int>{6, 8, 1, 1}));
    // The comment counts orbitals from 1; below, orbitalAt takes the same orbital as index 7,
    // counted from 0.
    EXPECT_NE(cube.comment.find("orbital 8 (HOMO)"), std::string::npos) << cube.comment;
    // The grid covers the atoms with a margin, at the coarse spacing.
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(cube.volume.axes[std::size_t(d)][d], gridSpacing(GridQuality::Coarse), 1e-6);
    for (const auto& p : cube.positions)
        for (int d = 0; d < 3; ++d) {
            // The origin lies more than 3.9 below every atom's coordinate on each axis, and the
            // far corner, origin + (count − 1) × step, lies more than 3.9 above it.
            EXPECT_LT(cube.volume.origin[d], p[d] - 3.9);
            EXPECT_GT(cube.volume.origin[d] + (cube.volume.counts[std::size_t(d)] - 1) *
                                                  cube.volume.axes[std::size_t(d)][d],
                      p[d] + 3.9);
        }
    // Its values are the orbital's at the grid's points, to the five digits written.
    std::ifstream in(molden);
    auto read = readMolden(in);
    ASSERT_TRUE(read.ok());
    std::string error;
    auto w = Wavefunction::make(*read.result, error);
    ASSERT_TRUE(w) << error;
    const Volume& v = cube.volume;
    // Every 7th, 5th and 3rd point along the three axes: a sample with different strides, not the
    // full grid.
    for (int i = 0; i < v.counts[0]; i += 7)
        for (int j = 0; j < v.counts[1]; j += 5)
            for (int k = 0; k < v.counts[2]; k += 3) {
                // false picks the non-beta orbitals, as the beta flag does in orbitalNorms(beta).
                double expected = w->orbitalAt(7, false, v.point(i, j, k));
                // The tolerance is 1e-5 absolute for values up to 1 and relative above that,
                // matching the five digits the cube holds.
                EXPECT_NEAR(v.at(i, j, k), expected, 1e-5 * std::max(1.0, std::abs(expected)));
            }
    // The square integrates to about 1; the 0.05 allows for the coarse spacing and for the tails
    // cut off at the grid's edge.
    EXPECT_NEAR(v.integralOfSquare(), 1.0, 0.05);

    // A cube converted to a cube keeps its volume.
    r = convert({s.path("homo.cube"), s.path("again.cube")});
    ASSERT_EQ(r.status, 0) << r.err;
    Cube again = readCubeFile(s.path("again.cube"));
    EXPECT_EQ(again.volume.counts, v.counts);
    // Exact equality of the doubles: values read from five written digits must come out the same
    // after a second write and read.
    EXPECT_EQ(again.volume.values, v.values);
    EXPECT_EQ(again.comment, cube.comment);
}

TEST(Cube, TheDensityAndNumberedOrbitalsOfACheckpointFile) {
    Scratch s;
    const std::string molden = Fixtures + "water-cc-pvtz.molden";
    struct Case {
        const char* what;
        const char* comment;
        double squareIntegral; // of the orbital; for the density, the integral
        double tolerance;      // relative; the LUMO of a basis with diffuse functions reaches
                               // beyond the grid's margin
    };
    for (const Case& c :
         {Case{"density", "electron density", 10.0, 0.02},
          Case{"lumo", "orbital 6 (LUMO)", 1.0, 0.05}, Case{"3", "orbital 3,", 1.0, 0.02}}) {
        SCOPED_TRACE(c.what);
        // No --grid, so the converter's default spacing is used.
        Outcome r = convert({molden, s.path("out.cube"), "--orbital", c.what});
        ASSERT_EQ(r.status, 0) << r.err;
        Cube cube = readCubeFile(s.path("out.cube"));
        EXPECT_NE(cube.comment.find(c.comment), std::string::npos) << cube.comment;
        // The density is compared by its plain integral, the electron count (10 for water);
        // orbitals are compared by the integral of their square.
        double integral = std::string(c.what) == "density" ? cube.volume.integral()
                                                           : cube.volume.integralOfSquare();
        EXPECT_NEAR(integral, c.squareIntegral, c.tolerance * c.squareIntegral);
    }
}

TEST(Cube, BadRequestsStopTheConversionWithAReasonAndWriteNothing) {
    Scratch s;
    // A cube with fewer values than its dimensions need.
    {
        // The header asks for 2 × 2 × 2 = 8 values for one atom, but the file gives only 5.
        std::ofstream short_(s.path("short.cube"));
        short_ << "title\ncomment\n    1 0 0 0\n    2 0.5 0 0\n    2 0 0.5 0\n    2 0 0 0.5\n"
                  "    8 8.0 0 0 0\n 1.0 2.0 3.0\n 4.0 5.0\n";
    }
    const std::string molden = Fixtures + "formaldehyde-6-31gs.molden";
    const std::string xyz =
        std::string(KV_SOURCE_DIR) + "/tests/fixtures/formats/benzene-obabel.xyz";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // A bad --grid value is a usage error and gives status 2; bad content gives status 1.
    const Case cases[] = {
        {{molden, s.path("o.cube"), "--orbital", "999"}, 1, "orbital 999 is out of range"},
        {{molden, s.path("o.cube"), "--orbital", "0"}, 1, "orbital 0 is out of range"},
        {{molden, s.path("o.cube"), "--orbital", "sideways"}, 1, "names no orbital"},
        {{molden, s.path("o.cube"), "--orbital", "homo", "--grid", "superfine"}, 2, "--grid"},
        {{molden, s.path("o.cube")}, 1, "choose one with --orbital"},
        {{s.path("short.cube"), s.path("o.xyz")}, 1, "the cube has 5 values where"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Outcome r = convert(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // After every case, neither output file exists: a failure writes no partial file.
        EXPECT_FALSE(std::filesystem::exists(s.path("o.cube")));
        EXPECT_FALSE(std::filesystem::exists(s.path("o.xyz")));
    }
    // The xyz fixture is optional, and this case runs only when it is present; a file with a
    // geometry alone has no orbitals to choose from.
    if (std::filesystem::exists(xyz)) {
        Outcome r = convert({xyz, s.path("o.cube"), "--orbital", "homo"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("no orbitals"), std::string::npos) << r.err;
    }
}

TEST(Cube, MalformedFilesAreRefusedWithTheReason) {
    // One atom, origin at 0, and 2 points along each axis with a step of 0.5, so 8 values.
    const std::string header = "t\nc\n    1 0 0 0\n    2 0.5 0 0\n    2 0 0.5 0\n    2 0 0 0.5\n";
    const std::string atom = "    8 8.0 0 0 0\n";
    // The 8 values are split unevenly over two lines, so values need not follow the grid's rows.
    const std::string values = "1 2 3 4 5 6\n7 8\n";
    struct Case {
        std::string text;
        const char* message; // empty when the file reads
    };
    const Case cases[] = {
        {header + atom + values, ""},
        {"t\n", "ends before the cube's header"},
        {"t\nc\n 1 0 0\n", "line 3"},
        {"t\nc\n    1 0 0 0\n    0 0.5 0 0\n", "line 4"},
        {header + "1 2 3\n", "atom 1 of 1"},
        {header + "  200 8.0 0 0 0\n" + values, "no element number"},
        {header + atom + "1 2 3 4 5 6 7\n", "the cube has 7 values where its dimensions"},
        {header + atom + "1 2 3 x 5 6 7 8\n", "value 4"},
        {"t\nc\n    1 0 0 0\n 99999 0.5 0 0\n 99999 0 0.5 0\n 99999 0 0 0.5\n", "more points"},
        // Lengths no molecule has, which the written columns could not hold.
        {"t\nc\n    1 0 0 3e107\n", "origin beyond a million bohr"},
        {"t\nc\n    1 0 0 0\n    2 0.5 3e107 0\n", "line 4 gives a step beyond"},
        {header + "    8 8.0 0 -2e6 0\n" + values, "atom 1 lies beyond"},
        {"t\nc\n   -1 0 0 0\n    2 0.5 0 0\n    1 0 0.5 0\n    1 0 0 0.5\n" + atom +
             "    2 5 3e17\n 1 -1 2 -2\n",
         "list of orbitals"},
        // Orbital numbers after the atoms: only the first orbital's values are kept.
        {"t\nc\n   -1 0 0 0\n    2 0.5 0 0\n    1 0 0.5 0\n    1 0 0 0.5\n" + atom +
             "    2 5 6\n 1 -1 2 -2\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        auto r = readCube(in);
        // An empty message means the file must read.
        if (c.message[0] == '\0') {
            EXPECT_TRUE(r.ok()) << r.error;
        } else {
            EXPECT_FALSE(r.ok());
            EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
            // A refused file leaves no half-read values behind.
            EXPECT_TRUE(r.cube.volume.values.empty());
        }
    }
    // A 2 × 1 × 1 grid with orbitals 5 and 6: values alternate by orbital at each point (1, -1,
    // then 2, -2), and only orbital 5's values, 1 and 2, are kept, while both numbers are
    // recorded.
    std::istringstream two("t\nc\n   -1 0 0 0\n    2 0.5 0 0\n    1 0 0.5 0\n    1 0 0 0.5\n" +
                           atom + "    2 5 6\n 1 -1 2 -2\n");
    auto r = readCube(two);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.cube.orbitalNumbers, (std::vector<int>{5, 6}));
    EXPECT_EQ(r.cube.volume.values, (std::vector<double>{1, 2}));

    // Negative counts give lengths in ångström, kept in bohr.
    std::istringstream angstrom("t\nc\n    1 0 0 0\n   -1 0.529177210 0 0\n   -1 0 1 0\n"
                                "   -1 0 0 1\n    1 1.0 0.52917721092 0 0\n 0.5\n");
    r = readCube(angstrom);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NEAR(r.cube.volume.axes[0].x, 1.0, 1e-6);
    EXPECT_NEAR(r.cube.positions[0].x, 1.0, 1e-9);
}

// Orbitals whose count of coefficients does not fit the basis set are refused, not evaluated.
TEST(Cube, ShellsThatDoNotMatchTheCoefficientsAreRefused) {
    // Each case copies the parsed Result and breaks one thing about its basis set.
    std::ifstream in(Fixtures + "formaldehyde-6-31gs.molden");
    auto read = readMolden(in);
    ASSERT_TRUE(read.ok());
    std::string error;
    Result lessShells = *read.result;
    // Without its last shell, the basis set has fewer functions than each orbital has
    // coefficients.
    lessShells.basis.shells.pop_back();
    EXPECT_FALSE(Wavefunction::make(lessShells, error));
    EXPECT_NE(error.find("coefficients each but the basis set has"), std::string::npos) << error;
    Result farAtom = *read.result;
    // Atom index 9 counts from 0; the message reports it from 1, as atom 10 of the 4 atoms.
    farAtom.basis.shells.back().atom = 9;
    EXPECT_FALSE(Wavefunction::make(farAtom, error));
    EXPECT_NE(error.find("atom 10 of 4"), std::string::npos) << error;
    Result noBasis = *read.result;
    // An empty basis set gets its own message rather than the count mismatch.
    noBasis.basis.shells.clear();
    EXPECT_FALSE(Wavefunction::make(noBasis, error));
    EXPECT_NE(error.find("no basis set"), std::string::npos) << error;
}

} // namespace
