// Formal charges, SMILES files and flat drawings through the exchange formats, with RDKit as the
// judge of what comes back.
#include <memory>
#include <sstream>
#include <string>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem/Smiles.h"
#include "chem_support.h"
#include "io/Registry.h"

namespace {

class FormatsCharges : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);

    KV::IO::ReadResult read(const std::string& format, const std::string& text) {
        std::istringstream in(text);
        return KV::IO::readMolecule(in, *KV::IO::formatById(format), *model);
    }
    std::string write(const std::string& format, const KV::Fragment& fragment,
                      const std::string& title = "") {
        std::ostringstream out;
        KV::IO::WriteOptions options;
        options.title = title;
        const std::string error =
            KV::IO::writeMolecule(out, *KV::IO::formatById(format), fragment, options);
        EXPECT_EQ(error, "") << format;
        return out.str();
    }
    KV::Fragment built(const std::string& smiles) {
        KV::Chem::Built b = KV::Chem::smilesTo3D(smiles, *model);
        EXPECT_TRUE(b.ok()) << smiles << ": " << b.error;
        return b.fragment;
    }
};

TEST_F(FormatsCharges, SmilesFilesReadTheFirstLineAndWriteStringAndTitle) {
    KV::IO::ReadResult r =
        read("smi", "# a comment\n\nC[C@H](N)C(=O)O  L-alanine\nCCO ethanol\nc1ccccc1\n");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.title, "L-alanine");
    EXPECT_EQ(r.fragment.first.size(), 13u);
    EXPECT_NE(r.notesText().find("2 further records were skipped"), std::string::npos)
        << r.notesText();
    EXPECT_NE(r.notesText().find("made from the SMILES string"), std::string::npos);

    const std::string text = write("smi", r.fragment, "L-alanine");
    ASSERT_EQ(text.back(), '\n');
    const size_t tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos) << text;
    EXPECT_EQ(text.substr(tab + 1), "L-alanine\n");
    EXPECT_EQ(kvchem::canonicalSmiles(text.substr(0, tab)),
              kvchem::canonicalSmiles("C[C@H](N)C(=O)O"));
    EXPECT_EQ(write("smi", r.fragment).find('\t'), std::string::npos) << "no title, no tab";

    for (const char* bad : {"", "# only a comment\n", "C1CC\n", "*C\n"}) {
        KV::IO::ReadResult refused = read("smi", bad);
        EXPECT_FALSE(refused.ok()) << bad;
        EXPECT_FALSE(refused.error.empty()) << bad;
        EXPECT_TRUE(refused.fragment.first.empty()) << bad;
    }
}

} // namespace
