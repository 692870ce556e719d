// The converter's SMILES input and its clean-up before writing.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Converter.h"

namespace {

using kvchem::convert;
using kvchem::Outcome;

TEST(ConverterSmiles, WritesTheMoleculeOfASmilesStringInThreeDimensions) {
    kvchem::Scratch dir;
    const std::string out = dir.path("caffeine.xyz");
    Outcome r = convert({"smiles:Cn1cnc2c1c(=O)n(C)c(=O)n2C caffeine", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 24 atoms and 25 bonds to " + out + "\n");
    const std::string text = kvchem::readFile(out);
    EXPECT_EQ(text.substr(0, 12), "24\ncaffeine\n");
    // The same string gives the same file.
    const std::string again = dir.path("again.xyz");
    ASSERT_EQ(convert({"smiles:Cn1cnc2c1c(=O)n(C)c(=O)n2C caffeine", again}).status, 0);
    EXPECT_EQ(kvchem::readFile(again), text);
}

// The model keeps no isotopes: the molecule is written, and the loss is said, as it is for files
// of other programs. Charges are kept on the atoms, stereo in the geometry: they need no note.
TEST(ConverterSmiles, SaysWhatTheModelCouldNotKeep) {
    kvchem::Scratch dir;
    struct Case {
        const char* smiles;
        const char* note; // "" for none
    };
    const Case cases[] = {
        {"C[N+](C)(C)C", ""}, {"[13CH4]", "isotopes were not kept"},
        {"C[C@H](N)O", ""},   {"O[C@H]1CC[C@@H](C)CC1", ""},
        {"CCO", ""},
    };
    for (const Case& c : cases) {
        Outcome r = convert({std::string("smiles:") + c.smiles, dir.path("m.sdf")});
        EXPECT_EQ(r.status, 0) << c.smiles << ": " << r.err;
        if (*c.note)
            EXPECT_NE(r.err.find(std::string("note: ") + c.note), std::string::npos)
                << c.smiles << ": " << r.err;
        else
            EXPECT_EQ(r.err.find("note:"), std::string::npos) << c.smiles << ": " << r.err;
    }
}

TEST(ConverterSmiles, CleansUpBeforeWritingAndSaysHow) {
    kvchem::Scratch dir;
    Outcome r = convert({"smiles:CCO", dir.path("a.kv"), "--clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Wrote 9 atoms and 8 bonds to " + dir.path("a.kv") +
                              "; cleaned up with MMFF94: converged after ",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find(" kcal/mol\n"), std::string::npos);
    r = convert({"smiles:CB(C)C", dir.path("b.kv"), "--clean"});
    EXPECT_NE(r.out.find("; cleaned up with UFF: converged after "), std::string::npos) << r.out;
    // A file input cleans up the same way.
    r = convert({dir.path("a.kv"), dir.path("c.mol"), "--clean"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("; cleaned up with MMFF94: converged after "), std::string::npos);
}

TEST(ConverterSmiles, RefusesWhatCannotBeBuiltAndWritesNothing) {
    kvchem::Scratch dir;
    const std::pair<const char*, const char*> cases[] = {
        {"smiles:C1CC", "smiles:C1CC: \"C1CC\" is not a SMILES string\n"},
        {"smiles:*C", "smiles:*C: The molecule has an atom of no element\n"},
        {"smiles:", "smiles:: The SMILES string is empty\n"},
    };
    for (const auto& [input, message] : cases) {
        const std::string out = dir.path("x.mol");
        Outcome r = convert({input, out});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
        EXPECT_FALSE(std::filesystem::exists(out)) << input;
    }
}

} // namespace
