// What no reader may take: random bytes, counts that are negative, numbers that do not parse,
// frames with a missing atom, files that only look like outputs. Each is refused with one line
// and no result.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "qc/Readers.h"

namespace {

using Reader = KV::QC::ReadOutcome (*)(std::istream&);

// One faulty input for one reader, with a substring that the error must contain. The name becomes
// the test's name suffix, so it may contain only letters, digits and underscores.
struct BadCase {
    const char* name;
    Reader read;
    std::string text;
    const char* reason; // a part of the expected reason
};

// The heading lines that readGaussianLog needs in order to accept a text as its format.
// GaussianNoVersionLine leaves them out and is refused for that alone.
const std::string GaussianHead = " Entering Gaussian System, Link 0=g16\n"
                                 " Gaussian 16:  ES64L-G16RevA.03 25-Dec-2016\n"
                                 " Charge =  0 Multiplicity = 1\n";

// A geometry table of `atoms` hydrogen rows (atomic number 1). Each row has the given x, y 0 and z
// 0.74·i; for example, orientation(2) gives z values 0.740000 and 1.480000, since std::to_string
// prints six decimals. Passing "0.0.0" makes x unreadable, and passing "0.100000" yields a
// different geometry.
std::string orientation(int atoms, const char* x = "0.000000") {
    std::string s = "                         Standard orientation:\n"
                    " ---------------------------------------------------------------------\n"
                    " Center     Atomic      Atomic             Coordinates (Angstroms)\n"
                    " Number     Number       Type             X           Y           Z\n"
                    " ---------------------------------------------------------------------\n";
    for (int i = 1; i <= atoms; ++i)
        s += "      " + std::to_string(i) + "          1           0        " + x +
             "    0.000000    " + std::to_string(0.74 * i) + "\n";
    s += " ---------------------------------------------------------------------\n";
    return s;
}

// An SCF energy line. A geometry followed by one makes a frame, and ReadWhenWhole expects both
// this energy and the method "HF" to be taken from it.
const std::string Scf = " SCF Done:  E(RHF) =  -1.11675930740     A.U. after    4 cycles\n";

// The heading that readOrcaOutput requires; on its own it is refused as having no complete
// geometry.
const std::string OrcaHead = "                                 * O   R   C   A *\n"
                             "                         Program Version 5.0.4 -  RELEASE  -\n";

// Wraps coordinate rows in the block heading; the two line breaks after the rows end the block.
std::string orcaGeometry(const std::string& rows) {
    return "---------------------------------\nCARTESIAN COORDINATES (ANGSTROEM)\n"
           "---------------------------------\n" +
           rows + "\n\n";
}

// The energy line in Eh that the readOrcaOutput cases follow each geometry with; ReadWhenWhole
// expects -1.11675931 from it.
const std::string OrcaScf =
    "Total Energy       :           -1.11675931 Eh             -30.38855 eV\n";

// Each case is built from the same pieces as the well-formed texts in SmallOutputs, with exactly
// one fault added, so the error should name that fault. The missing-atom cases give a second frame
// with fewer atoms than the first.
std::vector<BadCase> cases() {
    return {
        {"GaussianHeaderOnly", KV::QC::readGaussianLog, GaussianHead, "no complete geometry"},
        {"GaussianNoVersionLine", KV::QC::readGaussianLog, orientation(2) + Scf,
         "not a Gaussian output"},
        {"GaussianMissingAtom", KV::QC::readGaussianLog,
         GaussianHead + orientation(3) + Scf + orientation(2) + Scf, "differ"},
        {"GaussianBadCoordinate", KV::QC::readGaussianLog,
         GaussianHead + orientation(2, "0.0.0") + Scf, "does not read"},
        {"GaussianBadEnergy", KV::QC::readGaussianLog,
         GaussianHead + orientation(2) + " SCF Done:  E(RHF) =  -1.1x     A.U. after 4 cycles\n",
         "SCF energy"},
        {"GaussianBadAtomicNumber", KV::QC::readGaussianLog,
         GaussianHead +
             " Standard orientation:\n ----------\n h\n h\n ----------\n"
             "      1        200           0        0.0    0.0    0.0\n ----------\n" +
             Scf,
         "no element"},
        {"OrcaHeaderOnly", KV::QC::readOrcaOutput, OrcaHead, "no complete geometry"},
        {"OrcaUnknownElement", KV::QC::readOrcaOutput,
         OrcaHead + orcaGeometry("  Qq 0.0 0.0 0.0\n  H 0.0 0.0 0.74") + OrcaScf, "no element"},
        {"OrcaMissingAtom", KV::QC::readOrcaOutput,
         OrcaHead + orcaGeometry("  H 0.0 0.0 0.0\n  H 0.0 0.0 0.74") + OrcaScf +
             orcaGeometry("  H 0.0 0.0 0.0") + OrcaScf,
         "differ"},
        {"OrcaBadCoordinate", KV::QC::readOrcaOutput,
         OrcaHead + orcaGeometry("  H 0.0 0.0 zero\n  H 0.0 0.0 0.74") + OrcaScf, "does not read"},
        {"FchkNegativeCount", KV::QC::readFormattedCheckpoint,
         "title\nSP RHF STO-3G\nNumber of atoms                            I                2\n"
         "Atomic numbers                             I   N=          -2\n",
         "count"},
        {"FchkBadNumber", KV::QC::readFormattedCheckpoint,
         "title\nSP RHF STO-3G\nAtomic numbers                             I   N=           2\n"
         "           1           x\n",
         "does not read"},
        {"FchkCoordinatesShort", KV::QC::readFormattedCheckpoint,
         "title\nSP RHF STO-3G\nAtomic numbers                             I   N=           2\n"
         "           1           1\n"
         "Current cartesian coordinates              R   N=           3\n"
         "  0.00000000E+00  0.00000000E+00  0.00000000E+00\n",
         "do not fit"},
        {"MoldenNoHeader", KV::QC::readMolden, "[Atoms] Angs\nH 1 1 0 0 0\n", "not a Molden"},
        {"MoldenNoAtoms", KV::QC::readMolden, "[Molden Format]\n[Title]\nnothing\n",
         "no complete geometry"},
        {"MoldenBadCoordinate", KV::QC::readMolden,
         "[Molden Format]\n[Atoms] Angs\nH 1 1 0 0 nan\n", "does not read"},
        {"XyzNegativeCount", KV::QC::readXyzTrajectory, "-3\n\nH 0 0 0\n", "positive"},
        {"XyzMissingAtomInFrame", KV::QC::readXyzTrajectory,
         "2\nframe 1\nH 0 0 0\nH 0 0 0.74\n2\nframe 2\nH 0 0 0\n2\nframe 3\nH 0 0 0\nH 0 0 1\n",
         "missing values"},
        {"XyzOtherAtoms", KV::QC::readXyzTrajectory,
         "2\n\nH 0 0 0\nH 0 0 0.74\n2\n\nH 0 0 0\nF 0 0 0.9\n", "other atoms"},
        {"XyzBadNumber", KV::QC::readXyzTrajectory, "1\n\nH 0 0 1e999\n", "does not read"},
        {"CjsonNoAtoms", KV::QC::readChemicalJson, R"({"chemicalJson": 1})", "no atoms"},
        {"CjsonShortCoordinates", KV::QC::readChemicalJson,
         R"({"atoms": {"elements": {"number": [1, 1]}, "coords": {"3d": [0, 0, 0, 0, 0]}}})",
         "5 values for 2 atoms"},
        {"CjsonTextForNumber", KV::QC::readChemicalJson,
         R"({"atoms": {"elements": {"number": [1, "H"]}, "coords": {"3d": [0,0,0,0,0,1]}}})",
         "no number"},
        {"CjsonBondOutOfRange", KV::QC::readChemicalJson,
         R"({"atoms": {"elements": {"number": [1, 1]}, "coords": {"3d": [0,0,0,0,0,1]}},
             "bonds": {"connections": {"index": [0, 2]}, "order": [1]}})",
         "bond"},
        {"CjsonNotJson", KV::QC::readChemicalJson, "{\"atoms\": [1, 2", "line 1"},
    };
}

class Refused : public ::testing::TestWithParam<BadCase> {};

TEST_P(Refused, WithOneLineSayingWhy) {
    const BadCase& c = GetParam();
    std::istringstream in(c.text);
    auto read = c.read(in);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.result, nullptr);
    EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
    EXPECT_EQ(read.error.find('\n'), std::string::npos);
}

// Names each instance after its case, so a failure reads as
// Inputs/Refused.WithOneLineSayingWhy/<name>.
INSTANTIATE_TEST_SUITE_P(Inputs, Refused, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random bytes, with and without line breaks, named as any of the formats.
TEST(RandomBytes, AreRefusedByEveryReader) {
    // The fixed seed makes every run feed the same bytes.
    std::mt19937 random(7);
    for (Reader read :
         {KV::QC::readGaussianLog, KV::QC::readOrcaOutput, KV::QC::readFormattedCheckpoint,
          KV::QC::readMolden, KV::QC::readXyzTrajectory, KV::QC::readChemicalJson}) {
        for (int round = 0; round < 20; ++round) {
            // Lengths range from 1 to 5000 bytes, so no input is ever empty.
            std::string bytes(std::size_t(1 + random() % 5000), '\0');
            for (char& b : bytes)
                b = char(random() % (round % 2 ? 256 : 96) + (round % 2 ? 0 : 32));
            std::istringstream in(bytes);
            auto r = read(in);
            EXPECT_FALSE(r.ok());
            // Even pure noise must come with a reason.
            EXPECT_FALSE(r.error.empty());
        }
    }
}

// A small well-formed log is read: the fixtures above fail only for the fault they hold.
TEST(SmallOutputs, ReadWhenWhole) {
    // With the termination line added, finished is set and there is exactly one frame.
    std::istringstream g(GaussianHead + orientation(2) + Scf +
                         " Normal termination of Gaussian 16 at Wed Apr  4 10:19:28 2018.\n");
    auto gr = KV::QC::readGaussianLog(g);
    ASSERT_TRUE(gr.ok()) << gr.error;
    EXPECT_TRUE(gr.result->finished);
    EXPECT_EQ(gr.result->frames.size(), 1u);
    EXPECT_DOUBLE_EQ(gr.result->totalEnergy, -1.11675930740);
    EXPECT_EQ(gr.result->method, "HF");

    // The same check for readOrcaOutput: its termination line sets finished, and the energy comes
    // from OrcaScf.
    std::istringstream o(OrcaHead + orcaGeometry("  H 0.0 0.0 0.0\n  H 0.0 0.0 0.74") + OrcaScf +
                         "                             ****ORCA TERMINATED NORMALLY****\n");
    auto orr = KV::QC::readOrcaOutput(o);
    ASSERT_TRUE(orr.ok()) << orr.error;
    EXPECT_TRUE(orr.result->finished);
    EXPECT_DOUBLE_EQ(orr.result->totalEnergy, -1.11675931);
}

// An orbital energy too wide for its field leaves the orbitals out, not the whole output.
TEST(SmallOutputs, UnreadableOrbitalEnergyLeavesTheOrbitalsOut) {
    // The virtual eigenvalue runs into asterisks, so that line cannot be read. The reader drops
    // the orbitals but keeps the geometry and the energy.
    std::istringstream in(GaussianHead + orientation(2) + Scf +
                          " Alpha  occ. eigenvalues --   -0.57844\n"
                          " Alpha virt. eigenvalues --    0.67114**********\n");
    auto r = KV::QC::readGaussianLog(in);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.result->alpha.empty());
    EXPECT_EQ(r.result->frames.size(), 1u);
    EXPECT_EQ(r.result->notes.size(), 2u); // the orbitals, and the job not finished
}

// A frame is a geometry for which an SCF energy was computed: the final geometry printed again
// without one is no frame, and the same geometry printed again before a later SCF (a compound
// job's next step) is the same frame with the later energy.
TEST(SmallOutputs, FramesAreGeometriesWithAnEnergy) {
    // A second energy that differs from Scf, so each case shows which SCF ended up on the last
    // frame.
    const std::string scf2 = " SCF Done:  E(RHF) =  -1.20000000000     A.U. after    4 cycles\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t frames;
        double last;
    };
    // All three cases print a geometry twice. The first gives one frame with the first energy; the
    // second gives one frame whose energy is replaced by scf2; the third, with x moved to 0.1,
    // gives two frames.
    for (const Case& c :
         {Case{"printed again", GaussianHead + orientation(2) + Scf + orientation(2), 1,
               -1.11675930740},
          Case{"same geometry, later SCF",
               GaussianHead + orientation(2) + Scf + orientation(2) + scf2, 1, -1.2},
          Case{"new geometry",
               GaussianHead + orientation(2) + Scf + orientation(2, "0.100000") + scf2, 2, -1.2}}) {
        std::istringstream in(c.text);
        auto r = KV::QC::readGaussianLog(in);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        EXPECT_EQ(r.result->frames.size(), c.frames) << c.name;
        EXPECT_DOUBLE_EQ(r.result->frames.back().energy, c.last) << c.name;
        // No termination line: the job did not finish.
        EXPECT_FALSE(r.result->finished);
    }
}

} // namespace
