// Outputs opened and converted through the format registry, as the program and --convert do:
// recognised by content where extensions are shared, the molecule from the final geometry with
// perceived bonds, and the results beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/Converter.h"
#include "io/Registry.h"
#include "qc/Readers.h"
#include "qc/support/QcFiles.h"

namespace fs = std::filesystem;

namespace {

// The resources folder given to both the converter and the model.
const std::string Resources = std::string(KV_SOURCE_DIR) + "/resources";

// A per-test scratch folder named from the process id and the test name. It is created on
// construction and removed with all its contents on destruction, and calling it with a name gives
// a path inside it. It must be built inside a running test, because the name comes from
// current_test_info().
struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("kv-qc-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string operator()(const std::string& name) const { return (path / name).string(); }
};

// Runs the command-line converter as "--convert from to" and discards its normal output. The error
// text goes to err when err is given, and the exit status is returned, where zero is success.
int convert(const std::string& from, const std::string& to, std::string* err = nullptr) {
    std::ostringstream out, errors;
    int status = KV::IO::runConverter({"--convert", from, to}, Resources, out, errors);
    if (err)
        *err = errors.str();
    return status;
}

// One Model shared by every test in this file, built on first use from the resources' config with
// default settings.
KV::Model& model() {
    static const KV::Settings settings;
    static KV::Model m(Resources, "config", settings);
    return m;
}

TEST(ResultFormats, OutputsAreRecognisedByContent) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    struct Case {
        const char* file;
        const char* format;
    };
    for (Case c : {Case{"gaussian16/dvb_gopt.out", "qc-output"},
                   Case{"gaussian16/dvb_un_sp.log", "qc-output"},
                   Case{"orca5/dvb_ir.out", "qc-output"}, Case{"fchk16/dvb_sp.fchk", "fchk"}}) {
        const std::string path = (kvtest::qcOutputs() / c.file).string();
        const KV::IO::Format* f = KV::IO::formatOfFile(path);
        // Null means that no format claimed the file.
        ASSERT_NE(f, nullptr) << c.file;
        EXPECT_EQ(f->id, c.format);
        auto read = KV::IO::readMoleculeFile(path, model());
        ASSERT_TRUE(read.ok()) << c.file << ": " << int(read.status) << " " << read.error;
        ASSERT_NE(read.results, nullptr);
        // Divinylbenzene: 20 atoms, 20 bonds perceived from the final geometry.
        EXPECT_EQ(read.fragment.first.size(), 20u);
        EXPECT_EQ(read.fragment.second.size(), 20u);
        // finalGeometry is narrowed to a float vec3 before comparing, so atom 3's position must
        // equal the geometry rounded to single precision.
        EXPECT_EQ(glm::dvec3(read.fragment.first[3]->position),
                  glm::dvec3(glm::vec3(read.results->finalGeometry()[3])));
    }
}

TEST(ResultFormats, ConvertWritesTheFinalGeometryAndChemicalJsonWithResults) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    TempDir dir;
    const std::string log = (kvtest::qcOutputs() / "gaussian16/dvb_ir.out").string();
    ASSERT_EQ(convert(log, dir("dvb.xyz")), 0);
    std::ifstream xyz(dir("dvb.xyz"));
    std::string count;
    std::getline(xyz, count);
    // The first line the XYZ writer writes is the atom count, 20.
    EXPECT_EQ(count, "20");

    ASSERT_EQ(convert(log, dir("dvb.cjson")), 0);
    std::ifstream in(dir("dvb.cjson"));
    auto back = KV::QC::readChemicalJson(in);
    ASSERT_TRUE(back.ok()) << back.error;
    // 54 modes is 3·20 − 6 for divinylbenzene's 20 atoms.
    EXPECT_EQ(back.result->vibrations.size(), 54u);
    EXPECT_EQ(back.result->bonds.size(), 20u);
    EXPECT_NEAR(back.result->totalEnergy, -382.308266602, 1e-9);
    EXPECT_EQ(back.result->program, "Gaussian");

    // And Chemical JSON reads back in as a molecule with its bonds.
    ASSERT_EQ(convert(dir("dvb.cjson"), dir("again.sdf")), 0);
    // Opening the SDF made from the .cjson checks that the bonds survive both conversions.
    auto sdf = KV::IO::readMoleculeFile(dir("again.sdf"), model());
    ASSERT_TRUE(sdf.ok()) << sdf.error;
    EXPECT_EQ(sdf.fragment.second.size(), 20u);
}

// xtb's optimisation log is XYZ frames named .log: recognised by content, every frame kept.
TEST(ResultFormats, XtbOptimisationLogKeepsItsFrames) {
    TempDir dir;
    const std::string log = std::string(KV_SOURCE_DIR) + "/tests/qc/data/water-xtbopt.log";
    // The result of formatOfFile is dereferenced directly, so the test expects a format to be
    // found.
    ASSERT_EQ(KV::IO::formatOfFile(log)->id, "qc-output");
    ASSERT_EQ(convert(log, dir("water.cjson")), 0);
    std::ifstream in(dir("water.cjson"));
    auto back = KV::QC::readChemicalJson(in);
    ASSERT_TRUE(back.ok()) << back.error;
    const KV::QC::Result& r = *back.result;
    // The log has four frames, and the total energy equals the energy of the last one.
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_DOUBLE_EQ(r.frames[0].energy, -5.068947050330);
    EXPECT_DOUBLE_EQ(r.frames[3].energy, -5.070544013421);
    EXPECT_DOUBLE_EQ(r.totalEnergy, -5.070544013421);
    // Water gets its two O–H bonds perceived.
    EXPECT_EQ(r.bonds.size(), 2u);
}

TEST(ResultFormats, WhatIsNoOutputIsRefusedAndNothingIsWritten) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
    };
    // 3000 bytes from (i·7919 + 13) mod 251, a repeatable pattern with no text structure.
    std::string random(3000, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    // The cases are random bytes under two shared extensions, a build log, only an ORCA-like
    // header, an empty checkpoint and cut-off JSON.
    for (const Case& c : {Case{"random.log", random}, Case{"random.out", random},
                          Case{"build.log", "make: Entering directory '/tmp'\nall done\n"},
                          Case{"header.out", "                                 * O   R   C   A *\n"
                                             "   Program Version 5.0.4\n"},
                          Case{"empty.fchk", ""}, Case{"broken.cjson", "{\"atoms\": "}}) {
        {
            // Written in its own scope so that the stream is flushed and closed before the
            // converter reads the file.
            std::ofstream f(dir(c.name), std::ios::binary);
            f << c.content;
        }
        std::string err;
        EXPECT_NE(convert(dir(c.name), dir("out.xyz"), &err), 0) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
        // The refusal is exactly one line of error text.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // A refusal must leave no output file behind.
        EXPECT_FALSE(fs::exists(dir("out.xyz"))) << c.name;
    }
}

} // namespace
