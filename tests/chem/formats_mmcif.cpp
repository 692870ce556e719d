// Macromolecular CIF: a real protein through mmCIF and back field by field, a file as the Protein
// Data Bank writes them (quoted names, alternate locations, several models, charges), plain
// molecules with their bond orders, and files that are refused.
#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem/Smiles.h"
#include "chem_support.h"
#include "io/Registry.h"

namespace {

class FormatsMmcif : public ::testing::Test {
  protected:
    KV::Settings settings = [] {
        KV::Settings s;
        s.maxAtoms = 100000;
        s.maxBonds = 100000;
        return s;
    }();
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);

    KV::IO::ReadResult read(const std::string& text) {
        std::istringstream in(text);
        return KV::IO::readMolecule(in, *KV::IO::formatById("mmcif"), *model);
    }
    std::string write(const KV::Fragment& fragment, const std::string& title = "") {
        std::ostringstream out;
        KV::IO::WriteOptions options;
        options.title = title;
        EXPECT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById("mmcif"), fragment, options), "");
        return out.str();
    }
};

// The bonds of a fragment as sorted (first, second, order) index triples.
std::vector<std::array<size_t, 3>> bondList(const KV::Fragment& f) {
    std::unordered_map<const KV::Atom*, size_t> index;
    for (size_t i = 0; i < f.first.size(); ++i)
        index[f.first[i].get()] = i;
    std::vector<std::array<size_t, 3>> out;
    for (const KV::BondPtr& b : f.second) {
        size_t x = index.at(b->atom1.get()), y = index.at(b->atom2.get());
        out.push_back({std::min(x, y), std::max(x, y), size_t(b->order)});
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FormatsMmcif, AProteinComesBackFromMmcifAsFromPdb) {
    KV::IO::ReadResult pdb = KV::IO::readMoleculeFile(kvchem::fixture("protein-5dpv.pdb"), *model);
    ASSERT_TRUE(pdb.ok()) << pdb.error;
    const std::string text = write(pdb.fragment, "5DPV as read");
    EXPECT_NE(text.find("_atom_site.Cartn_x"), std::string::npos);
    KV::IO::ReadResult back = read(text);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.title, "5DPV as read");
    ASSERT_EQ(back.fragment.first.size(), pdb.fragment.first.size());
    for (size_t i = 0; i < pdb.fragment.first.size(); ++i) {
        const KV::Atom& a = *pdb.fragment.first[i];
        const KV::Atom& b = *back.fragment.first[i];
        ASSERT_EQ(a.element->name, b.element->name) << i;
        EXPECT_LT(glm::length(a.position - b.position), 1e-3f) << i;
        ASSERT_TRUE(b.residue) << i;
        EXPECT_EQ(*a.residue, *b.residue) << i;
        if (HasFailure())
            break;
    }
    EXPECT_EQ(bondList(back.fragment), bondList(pdb.fragment));
}

// As the Protein Data Bank writes them: label and author fields, quoted atom names, an alternate
// location, a charge, and a second model.
const char* DEPOSITED = R"(data_1ABC
#
_struct.title 'Two residues, as deposited'
#
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_alt_id
_atom_site.label_comp_id
_atom_site.label_asym_id
_atom_site.label_entity_id
_atom_site.label_seq_id
_atom_site.pdbx_PDB_ins_code
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
_atom_site.occupancy
_atom_site.B_iso_or_equiv
_atom_site.pdbx_formal_charge
_atom_site.auth_seq_id
_atom_site.auth_comp_id
_atom_site.auth_asym_id
_atom_site.auth_atom_id
_atom_site.pdbx_PDB_model_num
ATOM   1  N N   . GLY A 1 1 ? -1.195 0.415  0.000  1.00 10.00 1 7 GLY B N   1
ATOM   2  C CA  . GLY A 1 1 ? 0.000  1.244  0.000  1.00 11.00 ? 7 GLY B CA  1
ATOM   3  C C   . GLY A 1 1 ? 1.284  0.441  0.000  1.00 12.00 ? 7 GLY B C   1
ATOM   4  O O   . GLY A 1 1 ? 1.289  -0.788 0.000  1.00 13.00 ? 7 GLY B O   1
ATOM   5  N N   A SER A 1 2 ? 2.413  1.151  0.000  0.60 14.00 ? 8 SER B N   1
ATOM   6  N N   B SER A 1 2 ? 2.453  1.191  0.100  0.40 14.00 ? 8 SER B N   1
ATOM   7  C CA  . SER A 1 2 ? 3.704  0.469  0.000  1.00 15.00 ? 8 SER B CA  1
ATOM   8  C C   . SER A 1 2 ? 4.836  1.490  0.000  1.00 16.00 ? 8 SER B C   1
ATOM   9  O O   . SER A 1 2 ? 4.589  2.698  0.000  1.00 17.00 ? 8 SER B O   1
ATOM   10 C CB  . SER A 1 2 ? 3.856  -0.415 1.230  1.00 18.00 ? 8 SER B CB  1
ATOM   11 O OG  . SER A 1 2 ? 5.144  -1.035 1.218  1.00 19.00 ? 8 SER B OG  1
ATOM   12 O OXT . SER A 1 2 ? 6.000  1.000  0.000  1.00 20.00 ? 8 SER B OXT 1
HETATM 13 C "C1'" . LIG B 2 . ? 10.000 10.000 10.000 1.00 30.00 ? 101 LIG B "C1'" 1
HETATM 14 O "O1'" . LIG B 2 . ? 11.200 10.000 10.000 1.00 30.00 ? 101 LIG B "O1'" 1
ATOM   15 N N   . GLY A 1 1 ? -1.000 0.400  0.000  1.00 10.00 ? 7 GLY B N   2
#
)";

TEST_F(FormatsMmcif, ADepositedFileKeepsItsFieldsAndSaysWhatWasLeftOut) {
    KV::IO::ReadResult r = read(DEPOSITED);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.title, "Two residues, as deposited");
    ASSERT_EQ(r.fragment.first.size(), 13u);
    const std::string notes = r.notesText();
    EXPECT_NE(notes.find("1 alternate location was left out"), std::string::npos) << notes;
    EXPECT_NE(notes.find("model"), std::string::npos) << notes;

    const KV::Atom& n = *r.fragment.first[0];
    ASSERT_TRUE(n.residue);
    EXPECT_EQ(n.residue->atomName, "N");
    EXPECT_EQ(n.residue->residueName, "GLY");
    EXPECT_EQ(n.residue->chain, "B") << "the author's chain, as PDB files give it";
    EXPECT_EQ(n.residue->residueNumber, 7);
    EXPECT_FLOAT_EQ(n.residue->bFactor, 10.0f);
    EXPECT_EQ(n.charge, 1);

    const KV::Atom& serineN = *r.fragment.first[4];
    EXPECT_NEAR(serineN.position.x, 2.413f, 1e-4f) << "the first alternate location";
    EXPECT_FLOAT_EQ(serineN.residue->occupancy, 0.6f);

    const KV::Atom& ligand = *r.fragment.first[11];
    ASSERT_TRUE(ligand.residue);
    EXPECT_EQ(ligand.residue->atomName, "C1'");
    EXPECT_EQ(ligand.residue->residueName, "LIG");
    EXPECT_TRUE(ligand.residue->hetero);
    EXPECT_EQ(ligand.residue->residueNumber, 101);

    // The peptide bond and the carbonyls of the standard residues.
    const auto bonds = bondList(r.fragment);
    auto has = [&](size_t a, size_t b, size_t order) {
        return std::find(bonds.begin(), bonds.end(), std::array<size_t, 3>{a, b, order}) !=
               bonds.end();
    };
    EXPECT_TRUE(has(2, 4, 1)) << "C-N between the residues";
    EXPECT_TRUE(has(2, 3, 2)) << "C=O of glycine";
    EXPECT_TRUE(has(8, 9, 1)) << "CB-OG of serine";
    EXPECT_TRUE(has(11, 12, 1)) << "within the ligand, by distance";
}

TEST_F(FormatsMmcif, PlainMoleculesKeepTheirBondOrders) {
    for (const char* smiles : {"CC(=O)O", "C=CC#N", "c1ccncc1", "CC(=O)[O-]", "OCCO"}) {
        SCOPED_TRACE(smiles);
        KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        ASSERT_TRUE(built.ok()) << built.error;
        const std::string text = write(built.fragment, "a title with 'quotes' and \"more\"");
        KV::IO::ReadResult back = read(text);
        ASSERT_TRUE(back.ok()) << back.error << "\n" << text;
        EXPECT_EQ(back.title, "a title with 'quotes' and \"more\"");
        EXPECT_EQ(kvchem::canonicalSmiles(KV::Chem::toSmiles(back.fragment)),
                  kvchem::canonicalSmiles(smiles))
            << text;
    }
}

TEST_F(FormatsMmcif, FilesThatAreNoStructureAreRefused) {
    const std::string columns = "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n"
                                "_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                                "_atom_site.label_comp_id\n_atom_site.label_asym_id\n"
                                "_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
                                "_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    const std::string head = columns + "_atom_site.label_alt_id\n_atom_site.occupancy\n"
                                       "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "no data block"},
        {"just some words\n", "not a valid mmCIF file"},
        {"data_x\n_cell.length_a 10\n", "no atom sites"},
        {"data_x\nloop_\n_atom_site_label\n_atom_site_fract_x\nC1 0.5\n", "no atom sites"},
        {head + "HETATM 1 Xx X1 UNL A . 0 0 0 . 1 0 1\n", "no known element"},
        {head + "HETATM 1 C C1 UNL A . 0 0 'unterminated . 1 0 1\n", "not a valid mmCIF file"},
        {head + "HETATM 1 C C1 UNL A . 1e9 0 0 . 1 0 1\n", "farther out"},
        {head + "HETATM 1 C C1 UNL A . 0 0 0 . 1 0 1\nHETATM 2 C C2 UNL A . 0 0\n", "not a valid"},
        {columns + "HETATM 1 C C1 UNL A . 0 0 0\n", "no _atom_site.label_alt_id column"},
        {head + "HETATM 1 C C1 UNL A 99999999999 0 0 0 . 1 0 1\n", "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KV::IO::ReadResult r = read(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.fragment.first.empty());
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

} // namespace
