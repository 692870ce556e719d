// Every shared output read against the values an independent parser reads from it. The reference
// file is read with Korvane's own JSON reader, which is tested on the way.
#include <gtest/gtest.h>

#include <cmath>

#include "qc/Json.h"
#include "qc/support/QcFiles.h"

namespace {

using KV::QC::Json::Value;

// Each comparison with the reference uses the tolerance of its quantity, in the unit beside it.
// Charges have no unit.
constexpr double GeometryTolerance = 2e-4;  // Å
constexpr double EnergyTolerance = 2e-5;    // hartree
constexpr double FrequencyTolerance = 0.02; // cm⁻¹
constexpr double IntensityTolerance = 0.05; // km/mol
constexpr double OrbitalTolerance = 2e-5;   // hartree
constexpr double ChargeTolerance = 1e-5;

// Converts a JSON array of numbers into doubles in the same order. An empty array gives an empty
// vector.
std::vector<double> numbers(const Value& v) {
    std::vector<double> out;
    for (const Value& x : v.array())
        out.push_back(x.number());
    return out;
}

// A parse error is reported through EXPECT_TRUE rather than stopping the test, and parse's value
// is returned either way.
Value loadReference() {
    auto parsed = KV::QC::Json::parse(kvtest::slurp(kvtest::qcOutputs() / "reference.json"));
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.value;
}

// There is one parameter per top-level key of the reference, which is one per shared output file.
// Without the outputs folder, the single "none" makes the test below run once so that its FAIL
// explains what is missing.
std::vector<std::string> referenceFiles() {
    if (kvtest::qcOutputs().empty())
        return {"none"};
    std::vector<std::string> names;
    const Value reference = loadReference();
    for (const auto& [name, _] : reference.object())
        names.push_back(name);
    return names;
}

// Parameterised by the file path relative to the outputs folder.
class ReferenceFile : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceFile, ReadsWhatTheIndependentParserReads) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    const std::string name = GetParam();
    const Value reference = loadReference();
    // Each parameter is a key of the reference, so find returns non-null here. The reference is
    // reloaded for each test.
    const Value& ref = *reference.find(name);
    // The reader is chosen from the path's folder prefix or its extension, as readQcText does.
    auto read = kvtest::readQcFile(name);
    ASSERT_TRUE(read.ok()) << read.error;
    const KV::QC::Result& r = *read.result;

    // Atoms, frames and the final geometry.
    std::vector<int> atoms;
    // The reference stores atomic numbers as JSON numbers, so they are truncated to int before
    // comparing.
    for (double z : numbers(*ref.find("atomnos")))
        atoms.push_back(int(z));
    EXPECT_EQ(r.atomicNumbers, atoms);
    EXPECT_EQ(r.frames.size(), std::size_t(ref.find("frames")->number()));
    const auto& coords = ref.find("final_coords_angstrom")->array();
    ASSERT_EQ(r.finalGeometry().size(), coords.size());
    // Each atom's x, y and z are compared within 2e-4 Å.
    for (std::size_t a = 0; a < coords.size(); ++a)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r.finalGeometry()[a][c], coords[a].array()[std::size_t(c)].number(),
                        GeometryTolerance)
                << "atom " << a;

    EXPECT_EQ(r.charge, int(ref.find("charge")->number()));
    EXPECT_EQ(r.multiplicity, int(ref.find("multiplicity")->number()));
    // A whole shared output must be marked finished and carry no notes.
    EXPECT_TRUE(r.finished);
    EXPECT_TRUE(r.notes.empty());

    // One SCF energy per frame; the total energy is the last.
    auto energies = numbers(*ref.find("scf_energies_hartree"));
    ASSERT_EQ(r.frames.size(), energies.size());
    for (std::size_t f = 0; f < energies.size(); ++f)
        EXPECT_NEAR(r.frames[f].energy, energies[f], EnergyTolerance) << "frame " << f;
    // For example, in an optimisation the total energy is the energy of its final step.
    EXPECT_NEAR(r.totalEnergy, energies.back(), EnergyTolerance);

    // Vibrations.
    if (const Value* freqs = ref.find("vib_freqs_cm1")) {
        auto f = numbers(*freqs);
        auto ir = numbers(*ref.find("vib_ir_km_mol"));
        auto shape = numbers(*ref.find("vib_disps_shape"));
        ASSERT_EQ(r.vibrations.size(), f.size());
        for (std::size_t m = 0; m < f.size(); ++m) {
            EXPECT_NEAR(r.vibrations[m].frequency, f[m], FrequencyTolerance) << "mode " << m;
            EXPECT_NEAR(r.vibrations[m].intensity, ir[m], IntensityTolerance) << "mode " << m;
            // shape[1] is the second dimension of the reference's displacement array, compared
            // with the count of displacement vectors in each mode.
            EXPECT_EQ(r.vibrations[m].displacements.size(), std::size_t(shape[1]));
        }
    } else {
        EXPECT_TRUE(r.vibrations.empty());
    }

    // Orbitals near the frontier.
    if (const Value* counts = ref.find("mo_counts")) {
        auto n = numbers(*counts);
        auto homos = numbers(*ref.find("homos"));
        const auto& near = ref.find("mo_energies_hartree_near_homo")->array();
        ASSERT_EQ(r.unrestricted(), n.size() == 2);
        for (std::size_t spin = 0; spin < n.size(); ++spin) {
            const KV::QC::Orbitals& o = spin == 0 ? r.alpha : r.beta;
            EXPECT_EQ(o.energies.size(), std::size_t(n[spin]));
            ASSERT_EQ(o.homo(), int(homos[spin])) << "spin " << spin;
            // The reference's near-HOMO list starts two orbitals below the HOMO, so entry i is
            // compared with orbital homo() − 2 + i. With homo() = 20, the list covers orbitals 18,
            // 19, 20 and onward.
            auto e = numbers(near[spin]);
            for (std::size_t i = 0; i < e.size(); ++i)
                EXPECT_NEAR(o.energies[std::size_t(o.homo() - 2) + i], e[i], OrbitalTolerance)
                    << "spin " << spin << ", orbital " << i;
            // Only sets carrying coefficients have their basisFunctions checked against nbasis.
            if (!o.coefficients.empty()) {
                EXPECT_EQ(o.basisFunctions, int(ref.find("nbasis")->number()));
            }
        }
    }
    // Likewise, the basis function count is checked only when shells were read.
    if (!r.basis.shells.empty()) {
        EXPECT_EQ(r.basis.functionCount(), int(ref.find("nbasis")->number()));
    }

    // Charges by scheme (the reference's sums over heavy atoms are not kept).
    for (const auto& [scheme, values] : ref.find("atom_charges")->object()) {
        if (scheme.ends_with("_sum"))
            continue;
        // charges looks the scheme up by the reference's name. Null means the scheme was not read,
        // which fails the test.
        const std::vector<double>* q = r.charges(scheme);
        ASSERT_NE(q, nullptr) << scheme;
        auto expected = numbers(values);
        ASSERT_EQ(q->size(), expected.size());
        for (std::size_t a = 0; a < expected.size(); ++a)
            EXPECT_NEAR((*q)[a], expected[a], ChargeTolerance) << scheme << ", atom " << a;
    }
}

// Every byte of the file name that is not alphanumeric becomes '_'. For example,
// "gaussian16/dvb_sp.out" becomes "gaussian16_dvb_sp_out".
std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string s;
    for (char c : info.param)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return s;
}

// referenceFiles is called when the parameterised tests are registered, before any test runs.
INSTANTIATE_TEST_SUITE_P(SharedOutputs, ReferenceFile, ::testing::ValuesIn(referenceFiles()),
                         testName);

} // namespace

namespace {

// What the summary shows: program, method, basis and the correlated energy beside the SCF one.
TEST(SharedOutputsSummary, ProgramMethodBasisAndCorrelatedEnergy) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    struct Case {
        const char* file;
        const char* program;
        const char* method;
        // Zero marks a file with no correlated energy. The check below compares with 0 exactly.
        double mp2; // 0: none
    };
    for (Case c : {Case{"gaussian16/dvb_sp.out", "Gaussian", "B3LYP", 0},
                   Case{"gaussian16/water_mp2.log", "Gaussian", "MP2", -75.002282127454},
                   Case{"fchk16/dvb_un_sp.fchk", "Gaussian", "B3LYP", 0},
                   Case{"orca5/dvb_sp.out", "ORCA", "DFT", 0},
                   Case{"orca5/water_mp2.out", "ORCA", "MP2", -74.999373815}}) {
        auto read = kvtest::readQcFile(c.file);
        ASSERT_TRUE(read.ok()) << c.file << ": " << read.error;
        const KV::QC::Result& r = *read.result;
        EXPECT_EQ(r.program, c.program) << c.file;
        EXPECT_EQ(r.method, c.method) << c.file;
        // All five files were run in STO-3G.
        EXPECT_EQ(r.basisName, "STO-3G") << c.file;
        if (c.mp2 != 0) {
            // An MP2 file must hold exactly one correlated energy, named "MP2", beside its SCF
            // energy.
            ASSERT_EQ(r.correlatedEnergies.size(), 1u) << c.file;
            EXPECT_EQ(r.correlatedEnergies[0].first, "MP2");
            EXPECT_NEAR(r.correlatedEnergies[0].second, c.mp2, 1e-9) << c.file;
        } else {
            EXPECT_TRUE(r.correlatedEnergies.empty()) << c.file;
        }
    }
}

} // namespace

namespace {

// Logs printed with their basis set and orbital coefficients hold the same ones as the
// checkpoint file of the same job, to the five decimals the log prints.
TEST(SharedOutputsOrbitals, LogCoefficientsAndBasisMatchTheCheckpoint) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    struct Case {
        const char* log;
        const char* fchk;
        // Whether the log printed its basis set, so that its shells can be compared with the
        // checkpoint's.
        bool basis;
    };
    for (Case c : {Case{"gaussian16/dvb_sp.out", "fchk16/dvb_sp.fchk", true},
                   Case{"gaussian16/dvb_un_sp.log", "fchk16/dvb_un_sp.fchk", false}}) {
        SCOPED_TRACE(c.log);
        auto log = kvtest::readQcFile(c.log);
        auto fchk = kvtest::readQcFile(c.fchk);
        ASSERT_TRUE(log.ok()) << log.error;
        ASSERT_TRUE(fchk.ok()) << fchk.error;
        for (int spin = 0; spin < 2; ++spin) {
            const KV::QC::Orbitals& a = spin == 0 ? log.result->alpha : log.result->beta;
            const KV::QC::Orbitals& b = spin == 0 ? fchk.result->alpha : fchk.result->beta;
            // Sizes are compared first so that the element loop stays in range of both sets.
            ASSERT_EQ(a.coefficients.size(), b.coefficients.size()) << "spin " << spin;
            EXPECT_EQ(a.basisFunctions, b.basisFunctions);
            for (std::size_t i = 0; i < a.coefficients.size(); ++i)
                ASSERT_NEAR(a.coefficients[i], b.coefficients[i], 6e-6)
                    << "spin " << spin << ", value " << i;
        }
        if (c.basis) {
            const auto& x = log.result->basis.shells;
            const auto& y = fchk.result->basis.shells;
            ASSERT_EQ(x.size(), y.size());
            for (std::size_t s = 0; s < x.size(); ++s) {
                EXPECT_EQ(x[s].type, y[s].type);
                EXPECT_EQ(x[s].atom, y[s].atom);
                ASSERT_EQ(x[s].exponents.size(), y[s].exponents.size());
                for (std::size_t p = 0; p < x[s].exponents.size(); ++p)
                    EXPECT_NEAR(x[s].exponents[p], y[s].exponents[p], 1e-8 * y[s].exponents[p]);
            }
        }
    }
}

} // namespace
