// Files of several records of the same atoms (a conformer search written as SD records, an
// ensemble of PDB models) keep every record as a frame to browse, with the energies Korvane's
// conformer search writes; records of other molecules are counted and skipped as before.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chem/Smiles.h"
#include "chem_support.h"
#include "io/Registry.h"
#include "qc/Result.h"

namespace {

// Each test gets a fresh fixture. `settings` is declared before `model`, so it is constructed
// first; swapping them would build the model from an uninitialised object.
class FormatsRecords : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);

    // formatById is dereferenced unchecked, so the id must be a registered format.
    KV::IO::ReadResult read(const std::string& format, const std::string& text) {
        std::istringstream in(text);
        return KV::IO::readMolecule(in, *KV::IO::formatById(format), *model);
    }
};

TEST_F(FormatsRecords, ConformersFromTheCommandLineComeBackAsFramesWithTheirEnergies) {
    kvchem::Scratch dir;
    const std::string out = dir.path("conformers.sdf");
    // Runs the command-line conversion of the SMILES CCCCO into an SD file with 4 conformers;
    // status 0 means it succeeded.
    ASSERT_EQ(kvchem::convert({"smiles:CCCCO", out, "--conformers", "4"}).status, 0);
    const std::string text = kvchem::readFile(out);
    KV::IO::ReadResult r = read("sdf", text);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_TRUE(r.results);
    const KV::QC::Result& result = *r.results;
    // Every SD record ends in "$$$$", four '$' each. Dividing by 4 counts the records, provided no
    // other '$' appears in the text.
    const size_t records = size_t(std::count(text.begin(), text.end(), '$')) / 4;
    ASSERT_GE(records, 2u);
    // One frame per record means no record was skipped.
    ASSERT_EQ(result.frames.size(), records);
    EXPECT_EQ(result.atomicNumbers.size(), r.fragment.first.size());
    EXPECT_EQ(r.notesText().find("skipped"), std::string::npos) << r.notesText();
    // The first frame is the molecule read; energies rise from the lowest, in hartree.
    for (size_t i = 0; i < r.fragment.first.size(); ++i)
        EXPECT_LT(
            glm::distance(glm::dvec3(r.fragment.first[i]->position), result.frames[0].positions[i]),
            1e-3);
    // From the second frame on, energies must be finite and never fall by more than 1e-9. Each
    // must stay below 1.0 in magnitude, which a kcal/mol value stored as hartree would usually
    // exceed.
    for (size_t k = 1; k < result.frames.size(); ++k) {
        ASSERT_TRUE(std::isfinite(result.frames[k].energy));
        EXPECT_GE(result.frames[k].energy, result.frames[k - 1].energy - 1e-9);
        EXPECT_LT(std::abs(result.frames[k].energy), 1.0) << "kcal/mol taken as hartree";
    }
}

TEST_F(FormatsRecords, OnlyRecordsOfTheSameAtomsBecomeFrames) {
    const std::string water = "water\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.1173 O   0  0  0  0  0  0\n"
                              "    0.0000    0.7572   -0.4692 H   0  0  0  0  0  0\n"
                              "    0.0000   -0.7572   -0.4692 H   0  0  0  0  0  0\n"
                              "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
    std::string moved = water;
    // Moves the oxygen from z 0.1173 to 0.2173, so frame 1 can be told apart from frame 0.
    moved.replace(moved.find("0.1173"), 6, "0.2173");
    const std::string ammonia = "ammonia\n  test\n\n  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                                "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0\n"
                                "    0.9400    0.0000    0.3300 H   0  0  0  0  0  0\n"
                                "   -0.4700    0.8100    0.3300 H   0  0  0  0  0  0\n"
                                "   -0.4700   -0.8100    0.3300 H   0  0  0  0  0  0\n"
                                "  1  2  1  0\n  1  3  1  0\n  1  4  1  0\nM  END\n$$$$\n";
    // With water, moved, ammonia, water, frames stop at ammonia, and both ammonia and the water
    // after it count as skipped. A lone matching record, or one followed only by others, gives no
    // frames. The three blank lines before "moved" are expected to keep it from becoming a frame.
    struct Case {
        std::string text;
        size_t frames;
        const char* note;
    } cases[] = {
        {water + moved + water, 3, "3 records of the same atoms can be browsed as frames"},
        {water + moved + ammonia + water, 2, "2 further records were skipped"},
        {water + ammonia, 0, "1 further record was skipped"},
        {water + "\n\n\n" + moved, 0, "1 further record was skipped"},
        {water, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KV::IO::ReadResult r = read("sdf", c.text);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.fragment.first.size(), 3u);
        // No results means zero frames.
        EXPECT_EQ(r.results ? r.results->frames.size() : 0u, c.frames);
        if (c.frames > 0) {
            EXPECT_NEAR(r.results->frames[1].positions[0].z, 0.2173, 1e-6);
            // These hand-written records carry no energy, so frame 0's energy is expected to be
            // NaN.
            EXPECT_TRUE(std::isnan(r.results->frames[0].energy));
        }
        // The empty note of the last case matches trivially.
        EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
    }
}

TEST_F(FormatsRecords, ModelsOfAnEnsembleBecomeFrames) {
    // Inside this test `model` is this lambda, hiding the fixture's member. It writes model n of a
    // three-atom water with the oxygen's z in a 7-wide column, and 400 bytes holds the three
    // 81-byte lines.
    auto model = [](int n, double z) {
        char buf[400];
        std::string text = "MODEL     " + std::to_string(n) + "\n";
        std::snprintf(
            buf, sizeof buf,
            "ATOM      1  O   HOH A   1       0.000   0.000 %7.3f  1.00  0.00           O\n"
            "ATOM      2  H1  HOH A   1       0.000   0.757  -0.469  1.00  0.00           H\n"
            "ATOM      3  H2  HOH A   1       0.000  -0.757  -0.469  1.00  0.00           H\n",
            z);
        return text + buf + "ENDMDL\n";
    };
    // A one-atom model, so it never matches the water models.
    const std::string other =
        "MODEL     9\nATOM      1  O   HOH A   1       0.000   0.000   0.000  "
        "1.00  0.00           O\nENDMDL\n";
    struct Case {
        std::string text;
        size_t frames;
        const char* note;
    } cases[] = {
        {model(1, 0.117) + model(2, 0.217) + model(3, 0.317) + "END\n", 3,
         "3 models of the same atoms can be browsed as frames"},
        {model(1, 0.117) + model(2, 0.217) + other + "END\n", 2, "1 further model was skipped"},
        {model(1, 0.117) + other + model(2, 0.217), 0, "2 further models were skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KV::IO::ReadResult r = read("pdb", c.text);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.results ? r.results->frames.size() : 0u, c.frames);
        if (c.frames > 1) {
            EXPECT_NEAR(r.results->frames[1].positions[0].z, 0.217, 1e-6);
        }
        EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
    }
}

} // namespace
