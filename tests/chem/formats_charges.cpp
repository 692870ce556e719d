// Formal charges, SMILES files and flat drawings through the exchange formats, with RDKit as the
// judge of what comes back.
#include <algorithm>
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

// Charged molecules and salts go SMILES -> SDF -> .kv -> SDF and come back as the same molecule,
// in files RDKit reads without complaint and without radicals.
TEST_F(FormatsCharges, ChargedMoleculesSurviveTheFormatsTheyPassThrough) {
    for (const char* smiles : {"CC(=O)[O-]", "C[NH3+]", "[NH3+]CC(=O)[O-]", "C[N+](=O)[O-]",
                               "c1cc[nH+]cc1", "Cc1ccc(cc1)S(=O)(=O)[O-]", "[Na+].[Cl-]",
                               "[Cu+2].[O-]S(=O)(=O)[O-]", "[Cl-].[Cl-].[Cl-].[Cl-].[Sn+4]"}) {
        SCOPED_TRACE(smiles);
        KV::Fragment fragment = built(smiles);
        const std::string sdf = write("sdf", fragment, "ion");
        KV::IO::ReadResult first = read("sdf", sdf);
        ASSERT_TRUE(first.ok()) << first.error;
        const std::string kv = write("kv", first.fragment);
        KV::IO::ReadResult second = read("kv", kv);
        ASSERT_TRUE(second.ok()) << second.error;
        const std::string again = write("sdf", second.fragment, "ion");
        EXPECT_EQ(kvchem::canonicalSmiles(KV::Chem::toSmiles(second.fragment)),
                  kvchem::canonicalSmiles(smiles));
        // RDKit, as another program, reads the written file as the same molecule.
        std::unique_ptr<RDKit::RWMol> mol(RDKit::MolBlockToMol(again, true, false));
        ASSERT_TRUE(mol) << again;
        EXPECT_EQ(kvchem::canonicalSmiles(*mol), kvchem::canonicalSmiles(smiles)) << again;
        for (const RDKit::Atom* atom : mol->atoms())
            EXPECT_TRUE(atom->getAtomicNum() > 20 || atom->getNumRadicalElectrons() == 0) << again;

        // PDB keeps them in columns 79-80 through Korvane and through RDKit. (A PDB reader bonds
        // a metal to the oxygens next to it, so copper sulfate comes back as a complex.)
        if (std::string(smiles).find("Cu") != std::string::npos)
            continue;
        const std::string pdb = write("pdb", second.fragment, "ion");
        KV::IO::ReadResult fromPdb = read("pdb", pdb);
        ASSERT_TRUE(fromPdb.ok()) << fromPdb.error;
        EXPECT_EQ(kvchem::canonicalSmiles(KV::Chem::toSmiles(fromPdb.fragment)),
                  kvchem::canonicalSmiles(smiles))
            << pdb;
        std::unique_ptr<RDKit::RWMol> pdbMol(RDKit::PDBBlockToMol(pdb, false, false));
        ASSERT_TRUE(pdbMol) << pdb;
        EXPECT_EQ(RDKit::MolOps::getFormalCharge(*pdbMol), RDKit::MolOps::getFormalCharge(*mol));
    }
}

TEST_F(FormatsCharges, ChemicalMarkupCarriesFormalCharges) {
    const std::string cml = write("cml", built("CC(=O)[O-]"));
    EXPECT_NE(cml.find("formalCharge=\"-1\""), std::string::npos) << cml;
    EXPECT_EQ(write("cml", built("CC(=O)O")).find("formalCharge"), std::string::npos);
}

TEST_F(FormatsCharges, ChargesBeyondTheAtomBlockGoInChargeLinesAndV3000) {
    KV::Fragment fragment = built("[Cl-].[Cl-].[Cl-].[Cl-].[Sn+4]");
    const std::string v2000 = write("mol", fragment);
    EXPECT_NE(v2000.find("M  CHG  5"), std::string::npos) << v2000;
    // Beyond V2000's columns the charges go on the atom lines.
    for (const KV::AtomPtr& atom : fragment.first)
        atom->position.x += 20000.0f;
    const std::string v3000 = write("mol", fragment);
    ASSERT_NE(v3000.find("V3000"), std::string::npos);
    EXPECT_NE(v3000.find(" CHG=4"), std::string::npos) << v3000;
    KV::IO::ReadResult back = read("mol", v3000);
    ASSERT_TRUE(back.ok()) << back.error;
    int32_t total = 0, largest = 0;
    for (const KV::AtomPtr& atom : back.fragment.first) {
        total += atom->charge;
        largest = std::max(largest, atom->charge);
    }
    EXPECT_EQ(total, 0);
    EXPECT_EQ(largest, 4);
}

// A drawing, and a record that leaves its hydrogens out, open as 3D molecules with hydrogens;
// files say which they are.
TEST_F(FormatsCharges, FlatDrawingsAndMissingHydrogensAreBuiltInThreeDimensions) {
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(kvchem::fixture("acrolein-2d.mol"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    float low = r.fragment.first[0]->position.z, high = low;
    for (const KV::AtomPtr& atom : r.fragment.first) {
        low = std::min(low, atom->position.z);
        high = std::max(high, atom->position.z);
    }
    EXPECT_GT(high - low, 0.1f) << "four heavy atoms read flat must not stay flat";
    EXPECT_NE(r.notesText().find("built in 3D"), std::string::npos) << r.notesText();

    // Ethanol's heavy atoms in 3D, no hydrogens: they are added where they belong.
    const std::string heavy = "ethanol\n  test            3D\n\n"
                              "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "   -0.9000    0.2000    0.1000 C   0  0\n"
                              "    0.5000   -0.3000    0.0500 C   0  0\n"
                              "    1.4000    0.7000   -0.2000 O   0  0\n"
                              "  1  2  1  0\n  2  3  1  0\nM  END\n";
    r = read("mol", heavy);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.fragment.first.size(), 9u);
    EXPECT_NE(r.notesText().find("hydrogens the file leaves out were added"), std::string::npos);
    EXPECT_NEAR(r.fragment.first[2]->position.x, 1.4f, 1e-3f) << "the file's own atoms stay";

    // The header says 3D: a structure that lies in a plane reads back as it is, and a file without
    // a dimension code and all z = 0 is a drawing.
    for (const KV::AtomPtr& atom : r.fragment.first)
        atom->position.z = 0.0f;
    const std::string planar = write("mol", r.fragment);
    EXPECT_EQ(planar.substr(planar.find('\n') + 21, 2), "3D");
    KV::IO::ReadResult again = read("mol", planar);
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.fragment.first.size(), 9u);
    EXPECT_EQ(again.notesText().find("built"), std::string::npos) << again.notesText();
    EXPECT_EQ(again.fragment.first[0]->position, r.fragment.first[0]->position);
    std::string undated = planar;
    undated.replace(undated.find('\n') + 21, 2, "  ");
    again = read("mol", undated);
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_NE(again.notesText().find("built in 3D"), std::string::npos) << again.notesText();
}

} // namespace
