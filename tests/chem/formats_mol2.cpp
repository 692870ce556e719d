// Mol2 files: Korvane's own reader (SYBYL types, aromatic bonds given a Kekulé structure, formal
// charges where the types make them certain, refusals that name the line) and writer (types,
// bond types, residues and charges that this reader, RDKit and Open Babel take back).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <GraphMol/FileParsers/FileParsers.h>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem/Bridge.h"
#include "chem/Mol2.h"
#include "chem/Smiles.h"
#include "chem_support.h"
#include "io/Registry.h"

namespace {

// Builds a fixture path under the source tree's tests/fixtures/mol2 directory, so the tests find
// their files whatever the working directory is.
std::string mol2Fixture(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/mol2/" + name;
}

// Looks the format up by its id in the registry and dereferences the result, so every test below
// reads and writes Mol2 through the registry's dispatch.
const KV::IO::Format& mol2() {
    return *KV::IO::formatById("mol2");
}

// Reads from a string stream, which lets a test build a whole file in memory and check the reader
// without touching disk.
KV::IO::ReadResult readText(const std::string& text, const KV::Model& model) {
    std::istringstream in(text);
    return KV::IO::readMolecule(in, mol2(), model);
}

// writeMolecule returns an error text that is empty on success. A failed write is recorded as a
// test failure, yet the text written so far is still returned so the caller's checks can print it.
// With the default empty title the writer puts ***** in the title line, as
// ChargesAndNamesWithoutATypeForThem checks.
std::string writeText(const KV::Fragment& fragment, const std::string& title = "") {
    std::ostringstream out;
    KV::IO::WriteOptions options;
    options.title = title;
    EXPECT_EQ(KV::IO::writeMolecule(out, mol2(), fragment, options), "");
    return out.str();
}

// Both sides of every comparison go through canonicalSmiles, so equal molecules compare equal
// whatever their atom order or the SMILES writer's choice of form.
std::string smilesOf(const KV::Fragment& f) {
    return kvchem::canonicalSmiles(KV::Chem::toSmiles(f));
}

// The text without one section (its header and lines up to the next header).
std::string withoutSection(const std::string& text, const std::string& section) {
    // When the header is absent, the text comes back unchanged.
    const size_t start = text.find("@<TRIPOS>" + section);
    if (start == std::string::npos)
        return text;
    // The search starts one past the header, so it finds the next section's header rather than
    // this one. With no later header the section runs to the end, and everything from start on is
    // dropped. Example: removing X from "a@<TRIPOS>X\nb\n@<TRIPOS>Y\nc" leaves "a@<TRIPOS>Y\nc".
    const size_t end = text.find("@<TRIPOS>", start + 1);
    return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end));
}

// Open Babel's files: the molecules whose aromatic rings hold pyrrole-type nitrogens, charged
// groups and plain aromatics, each compared with the SMILES it was made from.
struct Fixture {
    // The fixture's base name without the .mol2 extension; the reader is also expected to return
    // it as the title.
    const char* file;
    std::string smiles;
};
// Shared by the read, type, round-trip and Open Babel tests below, so a molecule added here is
// checked by all four.
const Fixture FIXTURES[] = {
    {"pyrrole", "c1cc[nH]c1"},
    {"imidazole", "c1c[nH]cn1"},
    {"caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"},
    {"tryptophan", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"},
    {"acetate", "CC(=O)[O-]"},
    {"ethylammonium", "CC[NH3+]"},
    {"benzene", "c1ccccc1"},
    {"pyridine", "c1ccncc1"},
    {"nitrobenzene", "c1ccccc1[N+](=O)[O-]"},
};

// Each fixture must read with no error and no notes, keep its title and give the SMILES it was
// made from.
TEST(FormatsMol2, OpenBabelFilesAreReadAsTheirMolecules) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        const std::string text = kvchem::readFile(mol2Fixture(std::string(f.file) + ".mol2"));
        KV::IO::ReadResult r = readText(text, *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(smilesOf(r.fragment), kvchem::canonicalSmiles(f.smiles));
        EXPECT_EQ(r.title, f.file);
        EXPECT_EQ(r.notesText(), "");
        // The formal charges follow from the SYBYL types alone as well: the same molecule
        // without the file's UNITY_ATOM_ATTR section.
        KV::IO::ReadResult typesOnly = readText(withoutSection(text, "UNITY_ATOM_ATTR"), *model);
        ASSERT_TRUE(typesOnly.ok()) << typesOnly.error;
        EXPECT_EQ(smilesOf(typesOnly.fragment), kvchem::canonicalSmiles(f.smiles));
    }
}

TEST(FormatsMol2, SubstructuresBecomeResidues) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Reads from the file path rather than from text, which covers the file entry point as well.
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(mol2Fixture("tryptophan.mol2"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    // The second atom line of this fixture is expected to be the alpha carbon, named CA, in
    // residue TRP number 1.
    ASSERT_TRUE(r.fragment.first[1]->residue);
    EXPECT_EQ(r.fragment.first[1]->residue->atomName, "CA");
    EXPECT_EQ(r.fragment.first[1]->residue->residueName, "TRP");
    EXPECT_EQ(r.fragment.first[1]->residue->residueNumber, 1);
    // Residue names that end with digits and negative residue numbers come back as written.
    KV::Fragment residues;
    // Each atom sits at x equal to its residue number, giving the distinct positions 5, -3 and 12.
    // No bonds are added, so only the residue records are under test.
    const std::pair<const char*, int32_t> names[] = {{"U1", 5}, {"ALA", -3}, {"T3P", 12}};
    for (const auto& [name, number] : names) {
        residues.first.push_back(
            KV::Atom::create(model->findAnyElement("C"), {float(number), 0.0f, 0.0f}));
        auto residue = std::make_shared<KV::Residue>();
        residue->atomName = "C1";
        residue->residueName = name;
        residue->residueNumber = number;
        residues.first.back()->residue = residue;
    }
    // Written with no title and read back. Atom order is expected to survive, so index i still
    // names the i-th written atom.
    KV::IO::ReadResult back = readText(writeText(residues), *model);
    ASSERT_TRUE(back.ok()) << back.error;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(back.fragment.first[i]->residue) << i;
        EXPECT_EQ(back.fragment.first[i]->residue->residueName, names[i].first);
        EXPECT_EQ(back.fragment.first[i]->residue->residueNumber, names[i].second);
    }
    // "****" is no substructure.
    KV::IO::ReadResult plain = readText("@<TRIPOS>MOLECULE\n*****\n1 0\nSMALL\n\n@<TRIPOS>ATOM\n"
                                        "1 C1 0 0 0 C.3 1 **** 0.0\n",
                                        *model);
    // In the text above, a title line of ***** and a substructure name of **** are expected to
    // give an empty title and no residue, while the atom itself is still read.
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_FALSE(plain.fragment.first[0]->residue);
    EXPECT_EQ(plain.title, "");
    // An atom name longer than a residue record holds costs that atom its residue, with a note.
    KV::IO::ReadResult longName =
        readText("@<TRIPOS>MOLECULE\nx\n2 0\nSMALL\n\n@<TRIPOS>ATOM\n"
                 "1 HN12A 0 0 0 H 7 GLY7 0.0\n2 CA 2 0 0 C.3 7 GLY7 0.0\n",
                 *model);
    // The substructure name GLY7 with id 7 is expected to give the carbon the residue name GLY.
    // Only the hydrogen named HN12A, five characters long, loses its residue, and the single note
    // counts it.
    ASSERT_TRUE(longName.ok()) << longName.error;
    EXPECT_FALSE(longName.fragment.first[0]->residue);
    ASSERT_TRUE(longName.fragment.first[1]->residue);
    EXPECT_EQ(longName.fragment.first[1]->residue->residueName, "GLY");
    EXPECT_EQ(longName.notesText(),
              "1 atom kept no residue: its name or substructure's do not fit a residue record");
}

// Hand-made files for what Open Babel does not write: aromatic bonds on charged groups and
// rings that need a charge, and the bond types that are not orders.
std::string molecule(const std::string& atoms, const std::string& bonds, size_t nAtoms,
                     size_t nBonds) {
    return "@<TRIPOS>MOLECULE\ntest\n" + std::to_string(nAtoms) + " " + std::to_string(nBonds) +
           " 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" + atoms + "@<TRIPOS>BOND\n" + bonds;
}

// Atom lines at 1.4 apart along x: the reader takes bonds from the file, not from distances.
std::string atomLines(const std::vector<std::string>& types) {
    // Atom i lies at radius 1.4 from the z axis, at angle i radians, with z = 0.1·i. Atom 1 is at
    // (1.4, 0, 0) and atom 2 near (0.7564, 1.1781, 0.1), so consecutive atoms are about 1.35
    // apart.
    std::string s;
    for (size_t i = 0; i < types.size(); ++i) {
        char buf[120];
        // Each line gives the id, the name A<id>, x, y, z, the type, substructure 1 named UNL1 and
        // a partial charge of 0.0.
        std::snprintf(buf, sizeof buf, "%zu A%zu %.4f %.4f %.4f %s 1 UNL1 0.0\n", i + 1, i + 1,
                      1.4 * std::cos(double(i)), 1.4 * std::sin(double(i)), 0.1 * double(i),
                      types[i].c_str());
        s += buf;
    }
    return s;
}

// Each tuple holds two 1-based atom ids and the bond type text; bond ids are numbered from 1 in
// list order.
std::string bondLines(const std::vector<std::tuple<int, int, std::string>>& bonds) {
    std::string s;
    for (size_t k = 0; k < bonds.size(); ++k)
        s += std::to_string(k + 1) + " " + std::to_string(std::get<0>(bonds[k])) + " " +
             std::to_string(std::get<1>(bonds[k])) + " " + std::get<2>(bonds[k]) + "\n";
    return s;
}

TEST(FormatsMol2, AromaticAndChargedGroupsOfOtherWriters) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    using B = std::vector<std::tuple<int, int, std::string>>;
    struct Case {
        const char* what;
        std::vector<std::string> types;
        B bonds;
        // The expected SMILES use bracket atoms such as [C] and [c] because these files list no
        // hydrogens except atoms typed H, and the reader is expected to add none. A bare C would
        // mean a methyl with three hydrogens.
        const char* smiles;
    } cases[] = {
        // A carboxylate and a nitro group written with aromatic bonds.
        {"carboxylate",
         {"C.3", "C.2", "O.co2", "O.co2"},
         B{{1, 2, "1"}, {2, 3, "ar"}, {2, 4, "ar"}},
         "[C]C(=O)[O-]"},
        {"nitro",
         {"C.3", "N.pl3", "O.co2", "O.co2"},
         B{{1, 2, "1"}, {2, 3, "ar"}, {2, 4, "ar"}},
         "[C][N+](=O)[O-]"},
        {"pentavalent nitro",
         {"C.3", "N.pl3", "O.2", "O.2"},
         B{{1, 2, "1"}, {2, 3, "2"}, {2, 4, "2"}},
         "[C][N+](=O)[O-]"},
        {"phosphate",
         {"P.3", "O.co2", "O.co2", "O.co2", "O.3"},
         B{{1, 2, "ar"}, {1, 3, "ar"}, {1, 4, "ar"}, {1, 5, "1"}},
         "[O]P(=O)([O-])[O-]"},
        // Pyridinium: the nitrogen with three neighbours takes the double bond it must.
        {"pyridinium",
         {"C.ar", "C.ar", "C.ar", "C.ar", "C.ar", "N.ar", "H"},
         B{{1, 2, "ar"},
           {2, 3, "ar"},
           {3, 4, "ar"},
           {4, 5, "ar"},
           {5, 6, "ar"},
           {6, 1, "ar"},
           {6, 7, "1"}},
         "[c]1[c][c][nH+][c][c]1"},
        // Furan and thiophene: the heteroatom takes no double bond.
        {"furan",
         {"C.ar", "C.ar", "C.ar", "C.ar", "O.3"},
         B{{1, 2, "ar"}, {2, 3, "ar"}, {3, 4, "ar"}, {4, 5, "ar"}, {5, 1, "ar"}},
         "[c]1[c][c]o[c]1"},
        {"thiophene",
         {"C.ar", "C.ar", "C.ar", "C.ar", "S.2"},
         B{{1, 2, "ar"}, {2, 3, "ar"}, {3, 4, "ar"}, {4, 5, "ar"}, {5, 1, "ar"}},
         "[c]1[c][c]s[c]1"},
        // An amide bond is single; the carbonyl keeps its double bond.
        {"amide", {"C.2", "O.2", "N.am"}, B{{1, 2, "2"}, {1, 3, "am"}}, "[N][C]=O"},
        {"ammonium", {"N.4", "C.3"}, B{{1, 2, "1"}}, "[C][N+]"},
    };
    // Every case must read and give its SMILES. The check below also bounds each atom's charge to
    // -1..+1, which rules out a group's charge being spread as, say, +2 on the nitro nitrogen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KV::IO::ReadResult r = readText(
            molecule(atomLines(c.types), bondLines(c.bonds), c.types.size(), c.bonds.size()),
            *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(smilesOf(r.fragment), kvchem::canonicalSmiles(c.smiles));
        for (const KV::AtomPtr& a : r.fragment.first)
            EXPECT_LE(std::abs(a->charge), 1);
    }
}

// 1-Methylimidazolium with both nitrogens of three neighbours: one of them (either is right)
// takes the double bond the ring's carbon between them needs, and the charge; never both.
TEST(FormatsMol2, AnAromaticCationTakesOneChargeForTheBondItLacks) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Atoms 1 and 3 are the ring nitrogens. Atom 1 bears the hydrogen (atom 6) and atom 3 the
    // methyl carbon (atom 7), so each has three neighbours and can take a ring double bond only
    // with a positive charge.
    const std::vector<std::string> types = {"N.ar", "C.ar", "N.ar", "C.ar", "C.ar", "H", "C.3"};
    const std::vector<std::tuple<int, int, std::string>> bonds = {
        {1, 2, "ar"}, {2, 3, "ar"}, {3, 4, "ar"}, {4, 5, "ar"},
        {5, 1, "ar"}, {1, 6, "1"},  {3, 7, "1"}};
    KV::IO::ReadResult r =
        readText(molecule(atomLines(types), bondLines(bonds), types.size(), bonds.size()), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    // Summing the charges and counting the charged atoms separately catches both a missing charge
    // and a spread such as +1, +1, -1, whose sum is also 1.
    int charge = 0, charged = 0;
    for (const KV::AtomPtr& a : r.fragment.first) {
        charge += a->charge;
        charged += a->charge != 0;
    }
    EXPECT_EQ(charge, 1);
    EXPECT_EQ(charged, 1);
    EXPECT_EQ(kvchem::orders(r.fragment)[2], 2u);
}

TEST(FormatsMol2, PartialChargesAreNoFormalCharges) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // The last field of each atom line is a partial charge. Values such as -0.9 and 1.2 must stay
    // out of the formal charges, which remain 0 on all three atoms.
    KV::IO::ReadResult r =
        readText(molecule("1 O 0 0 0 O.3 1 UNL1 -0.9000\n2 H 0.96 0 0 H 1 UNL1 0.9\n"
                          "3 H -0.3 0.9 0 H 1 UNL1 1.2\n",
                          bondLines({{1, 2, "1"}, {1, 3, "1"}}), 3, 2),
                 *model);
    ASSERT_TRUE(r.ok()) << r.error;
    for (const KV::AtomPtr& a : r.fragment.first)
        EXPECT_EQ(a->charge, 0);
}

TEST(FormatsMol2, BondTypesThatAreNoOrdersAreSaid) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Four sp3 carbons in a chain joined 1-2, 2-3 and 3-4; only the bond types differ between
    // cases.
    const std::string atoms = atomLines({"C.3", "C.3", "C.3", "C.3"});
    struct Case {
        const char* types[3];
        size_t bonds;
        const char* note;
    } cases[] = {
        {{"1", "du", "1"}, 3, "1 bond of unknown type (du) was read as single"},
        {{"un", "xx", "Un"}, 3, "3 bonds of unknown type (un, xx, Un) were read as single"},
        {{"1", "nc", "1"}, 2, "1 bond marked not connected was left out"},
        {{"1", "1", "1"}, 3, ""},
    };
    // Unknown types are listed in the note in file order and as written, with case kept (un and Un
    // stay apart), in a singular or plural sentence by count. An nc bond is dropped, leaving two
    // bonds, and plain single bonds give no note.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        KV::IO::ReadResult r = readText(
            molecule(atoms, bondLines({{1, 2, c.types[0]}, {2, 3, c.types[1]}, {3, 4, c.types[2]}}),
                     4, 3),
            *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.fragment.second.size(), c.bonds);
        // Whether written as 1 or read from an unknown type, each remaining bond is expected to
        // have order 1.
        for (const KV::BondPtr& b : r.fragment.second)
            EXPECT_EQ(b->order, 1);
        EXPECT_EQ(r.notesText(), c.note);
    }
}

// Lone pairs, which some programs list as atoms of type LP, are left out with their bonds.
TEST(FormatsMol2, LonePairsAreLeftOut) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Atoms 3 and 4 are lone pairs bonded to the sulfur. Dropping them with their two bonds leaves
    // three atoms and the two C–S bonds. These atom lines stop after the type, with no
    // substructure or charge, and are still read.
    KV::IO::ReadResult r =
        readText(molecule("1 C1 0 0 0 C.3\n2 S2 1.8 0 0.2 S.3\n3 LP1 2.2 0.5 0.3 LP\n"
                          "4 LP2 2.2 -0.5 0.3 LP\n5 C3 2.4 0 1.6 C.3\n",
                          bondLines({{1, 2, "1"}, {2, 3, "1"}, {2, 4, "1"}, {2, 5, "1"}}), 5, 4),
                 *model);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.fragment.first.size(), 3u);
    EXPECT_EQ(r.fragment.second.size(), 2u);
    EXPECT_EQ(r.notesText(), "2 lone pairs were left out");
}

TEST(FormatsMol2, WhatCannotBeReadIsRefusedWithItsLine) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string two = "1 C1 0 0 0 C.3\n2 C2 1.5 0 0 C.3\n";
    struct Case {
        std::string text;
        // A part of the expected error text. The last case builds its string with an explicit
        // length of 23, so the NUL byte after x stays in the text instead of ending it.
        const char* reason;
    } cases[] = {
        {molecule("1 X1 0 0 0 Du\n2 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 8: the atom type \"Du\" names no element"},
        {molecule("1 C1 0 zero 0 C.3\n2 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 8: the coordinate \"zero\" is not a finite number"},
        {molecule("1 C1 0 nan 0 C.3\n2 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 8: the coordinate \"nan\" is not a finite number"},
        {molecule("1 C1 0 0 0 C.3\n2 C2 1e9 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 9: the coordinate \"1e9\" is farther than a molecule reaches"},
        {molecule("1 C1 0 0 0 C.3 1 UNL1 0.1x\n2 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 8: the partial charge \"0.1x\" is not a finite number"},
        {molecule("1 C1 0 0 0\n2 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1), "line 8: an atom line"},
        {molecule("1 C1 0 0 0 C.3\n1 C2 1.5 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 9: atom id 1 is given twice"},
        {molecule(two, "1 1 3 1\n", 2, 1),
         "line 11: bond 1 names atom 3, an atom the file does not have"},
        {molecule(two, "1 2 2 1\n", 2, 1), "line 11: bond 1 joins atom 2 to itself"},
        {molecule(two, "1 1 2 1\n2 2 1 2\n", 2, 2),
         "line 12: bond 2 joins atoms 2 and 1 a second time"},
        {molecule(two, "1 1 2\n", 2, 1), "line 11: a bond line needs"},
        {molecule(two, "1 1 -2 1\n", 2, 1), "line 11: the bond field \"-2\" is not a whole number"},
        {molecule(two + "3 C3 3 0 0 C.3\n", "1 1 2 1\n", 2, 1),
         "line 10: there are more atom lines than the counts line's 2"},
        {molecule(two, "1 1 2 1\n", 3, 1),
         "it holds fewer atom lines (2) than its counts line says (3)"},
        {molecule(two, "1 1 2 1\n", 2, 2),
         "it holds fewer bond lines (1) than its counts line says (2)"},
        {molecule(two, "1 1 2 1\n2 1 2 1\n", 2, 1),
         "line 12: there are more bond lines than the counts line's 1"},
        {molecule("1 C1 0 0 0 C.3 " + std::string(size_t(17) << 20, ' ') + "\n", "", 1, 0),
         "line 8 is too long"},
        {"@<TRIPOS>MOLECULE\nname\n@<TRIPOS>ATOM\n",
         "its molecule record ends before its counts line"},
        {"@<TRIPOS>MOLECULE\nname\n-3 1\n", "its counts line is not readable"},
        {molecule("", "", 0, 0), "it holds no atoms"},
        // Five aromatic carbons cannot all have a double bond.
        {molecule(atomLines({"C.ar", "C.ar", "C.ar", "C.ar", "C.ar"}),
                  bondLines({{1, 2, "ar"}, {2, 3, "ar"}, {3, 4, "ar"}, {4, 5, "ar"}, {5, 1, "ar"}}),
                  5, 5),
         "have no Kekulé structure"},
        {molecule(two, "1 1 2 1\n", 2, 1) + "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\ncharge 12\n",
         "the charge \"12\" is no formal charge"},
        {std::string("@<TRIPOS>MOLECULE\nx\x00y\n1 0\n", 23), "it is not a text file"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 200 characters because one case holds a single line of 17 MiB (17 <<
        // 20 spaces).
        SCOPED_TRACE(c.text.substr(0, 200));
        KV::IO::ReadResult r = readText(c.text, *model);
        EXPECT_EQ(int(r.status), int(KV::FileStatus::Invalid));
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A refused file yields no atoms at all, not the part read before the faulty line.
        EXPECT_TRUE(r.fragment.first.empty());
    }
}

// A file made by a fuzzer from an Open Babel file, which once ended the process inside the
// toolkit's parser.
TEST(FormatsMol2, TheFuzzersFileIsRefused) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(mol2Fixture("fuzzed-phenol.mol2"), *model);
    EXPECT_EQ(int(r.status), int(KV::FileStatus::Invalid));
    // The refusal must name the line and quote the bond field, as the bond-field refusals above
    // do.
    EXPECT_NE(r.error.find("line 25: the bond field \"H\""), std::string::npos) << r.error;
}

TEST(FormatsMol2, OnlyTheFirstMoleculeIsKeptAndTheOthersCounted) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Read alone, the benzene fixture gives 12 atoms, the count the first molecule must keep here.
    const std::string one = kvchem::readFile(mol2Fixture("benzene.mol2"));
    // The second molecule is broken; it is only counted.
    const std::string text =
        one + "\n" + one + "@<TRIPOS>MOLECULE\nbroken\nnot a count\n" + std::string(100000, '\n');
    // The text holds two copies of benzene, then a third MOLECULE record whose counts line is
    // unreadable, then 100000 empty lines. The read keeps the first copy and counts the other two
    // records in one note, without refusing the file over the broken record; the trailing lines
    // change nothing.
    KV::IO::ReadResult r = readText(text, *model);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.fragment.first.size(), 12u);
    EXPECT_EQ(r.notesText(), "2 further molecules were skipped");
}

TEST(FormatsMol2, WrittenTypesMatchOpenBabels) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        const std::string text = kvchem::readFile(mol2Fixture(std::string(f.file) + ".mol2"));
        KV::IO::ReadResult r = readText(text, *model);
        ASSERT_TRUE(r.ok()) << r.error;
        // sybylTypes gives one type per atom in fragment order, which the comparison relies on to
        // pair each type with the fixture's atom lines.
        std::vector<std::string> types = KV::Chem::sybylTypes(r.fragment);
        // Starts at the ATOM header; the getline below then drops that header line.
        std::istringstream lines(text.substr(text.find("@<TRIPOS>ATOM")));
        std::string line;
        std::getline(lines, line);
        // The loop stops after as many lines as there are types, so the BOND header and later
        // lines are never taken for atom lines.
        for (size_t i = 0; i < types.size() && std::getline(lines, line); ++i) {
            std::istringstream words(line);
            std::string id, name, x, y, z, type;
            // The type is the sixth field of a Mol2 atom line, after the id, the name and the
            // three coordinates.
            words >> id >> name >> x >> y >> z >> type;
            // Open Babel types the nitro group's double-bonded oxygen O.2; Korvane types both
            // oxygens of the charge-separated group O.co2, as carboxylates are.
            if (std::string(f.file) == "nitrobenzene" && type == "O.2")
                type = "O.co2";
            // Open Babel types a pyrrole-type nitrogen N.ar; Korvane N.pl3, which more readers
            // take.
            if (type == "N.ar" && types[i] == "N.pl3")
                type = "N.pl3";
            EXPECT_EQ(types[i], type) << "atom " << i + 1;
        }
    }
}

// The SYBYL types of groups the fixtures lack, and the bond types written beside them; each
// file reads back as its molecule.
TEST(FormatsMol2, TypesOfCommonGroups) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    struct Case {
        const char* smiles;
        std::multiset<std::string> heavy; // the types of the atoms other than hydrogen
        const char* bondType;             // the end of a bond line, when not empty
    } cases[] = {
        {"CC#N", {"C.3", "C.1", "N.1"}, ""},
        {"C=C=C", {"C.2", "C.1", "C.2"}, ""},
        {"CC(N)=O", {"C.3", "C.2", "N.am", "O.2"}, " am  \n"},
        {"NC(N)=[NH2+]", {"C.cat", "N.pl3", "N.pl3", "N.pl3"}, ""},
        {"Nc1ccccc1", {"N.pl3", "C.ar", "C.ar", "C.ar", "C.ar", "C.ar", "C.ar"}, " ar  \n"},
        {"CNC", {"C.3", "N.3", "C.3"}, ""},
        {"CN=C", {"C.3", "N.2", "C.2"}, " 2   \n"},
        {"CS(C)=O", {"C.3", "S.O", "C.3", "O.2"}, ""},
        {"CS(C)(=O)=O", {"C.3", "S.O2", "C.3", "O.2", "O.2"}, ""},
        {"CSC", {"C.3", "S.3", "C.3"}, ""},
        {"COP(=O)([O-])[O-]", {"C.3", "O.3", "P.3", "O.co2", "O.co2", "O.co2"}, ""},
        {"C[O-]", {"C.3", "O.3"}, ""},
        {"ICC(F)(F)Cl", {"I", "C.3", "C.3", "F", "F", "Cl"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smiles);
        // The filter below skips the built fragment's hydrogens. The multiset ignores order but
        // keeps repeats, such as aniline's six C.ar.
        KV::Chem::Built built = KV::Chem::smilesTo3D(c.smiles, *model);
        ASSERT_TRUE(built.ok()) << built.error;
        std::multiset<std::string> heavy;
        const std::vector<std::string> types = KV::Chem::sybylTypes(built.fragment);
        for (size_t i = 0; i < types.size(); ++i)
            if (built.fragment.first[i]->element->name != "H")
                heavy.insert(types[i]);
        EXPECT_EQ(heavy, c.heavy);
        // Each bond type text includes the spaces and newline that end a bond line, so " 2   \n"
        // cannot match a 2 inside a coordinate.
        const std::string text = writeText(built.fragment);
        // An empty bondType skips this check.
        if (*c.bondType) {
            EXPECT_NE(text.find(c.bondType), std::string::npos) << text;
        }
        KV::IO::ReadResult back = readText(text, *model);
        ASSERT_TRUE(back.ok()) << back.error;
        // Every case must read back as the SMILES it was built from, C[O-] and the phosphate
        // dianion included.
        EXPECT_EQ(smilesOf(back.fragment), kvchem::canonicalSmiles(c.smiles)) << text;
    }
}

TEST(FormatsMol2, WrittenFilesReadBackAsTheSameMolecule) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        KV::IO::ReadResult r =
            KV::IO::readMoleculeFile(mol2Fixture(std::string(f.file) + ".mol2"), *model);
        ASSERT_TRUE(r.ok()) << r.error;
        // The title read from the fixture, its file name, is passed on so that its round trip is
        // checked too.
        const std::string text = writeText(r.fragment, r.title);
        KV::IO::ReadResult back = readText(text, *model);
        // Printing the written text on failure shows the very file the reader refused.
        ASSERT_TRUE(back.ok()) << back.error << "\n" << text;
        EXPECT_EQ(back.title, r.title);
        EXPECT_EQ(back.notesText(), "");
        EXPECT_EQ(smilesOf(back.fragment), kvchem::canonicalSmiles(f.smiles)) << text;
        // Atoms are compared index by index, so the writer must keep the fragment's atom order.
        ASSERT_EQ(back.fragment.first.size(), r.fragment.first.size());
        for (size_t i = 0; i < r.fragment.first.size(); ++i) {
            const KV::Atom& a = *r.fragment.first[i];
            const KV::Atom& b = *back.fragment.first[i];
            EXPECT_EQ(a.element, b.element);
            EXPECT_EQ(a.charge, b.charge);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(a.position[k], b.position[k], 1e-4f) << i;
            // Either both atoms have a residue or neither does; where they do, all three residue
            // fields must match.
            ASSERT_EQ(bool(a.residue), bool(b.residue)) << i;
            if (a.residue) {
                EXPECT_EQ(a.residue->atomName, b.residue->atomName);
                EXPECT_EQ(a.residue->residueName, b.residue->residueName);
                EXPECT_EQ(a.residue->residueNumber, b.residue->residueNumber);
            }
        }
        // RDKit's own Mol2 reader takes what Korvane writes, with the same molecule (the
        // molecules without charges: it reads the formal charges of neither Korvane's files nor
        // Open Babel's).
        if (f.smiles.find_first_of("+-") != std::string::npos)
            continue;
        std::unique_ptr<RDKit::RWMol> rd;
        try {
            // Mol2BlockToMol(text, sanitize = true, removeHs = false) returns a molecule pointer,
            // owned here by the unique_ptr. An exception is recorded as a failure and leaves rd
            // empty.
            rd.reset(RDKit::Mol2BlockToMol(text, true, false));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << text;
        }
        if (rd) {
            // RDKit's SMILES and the original fragment's both pass through canonicalSmiles before
            // they are compared.
            EXPECT_EQ(kvchem::canonicalSmiles(RDKit::MolToSmiles(*rd)),
                      kvchem::canonicalSmiles(KV::Chem::toSmiles(r.fragment)));
        }
    }
}

// Plain molecules (no residues, an empty title) and ions whose charges no type shows.
TEST(FormatsMol2, ChargesAndNamesWithoutATypeForThem) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::Fragment ions;
    // Na at +1 and Cl at -1 stand 3 apart, and an O at -1 is bonded to a C 1.4 away; the O–C bond
    // is the only one.
    ions.first.push_back(KV::Atom::create(model->findAnyElement("Na"), {0, 0, 0}));
    ions.first.push_back(KV::Atom::create(model->findAnyElement("Cl"), {3, 0, 0}));
    ions.first.push_back(KV::Atom::create(model->findAnyElement("O"), {6, 0, 0}));
    ions.first.push_back(KV::Atom::create(model->findAnyElement("C"), {7.4, 0, 0}));
    ions.first[0]->charge = 1;
    ions.first[1]->charge = -1;
    ions.first[2]->charge = -1;
    ions.second.push_back(KV::Bond::create(ions.first[2], ions.first[3]));
    const std::string text = writeText(ions);
    // The empty title is written as *****, and the counts line gives 4 atoms, 1 bond and three
    // further counts of 0.
    EXPECT_NE(text.find("@<TRIPOS>MOLECULE\n*****\n 4 1 0 0 0\n"), std::string::npos) << text;
    KV::IO::ReadResult back = readText(text, *model);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.title, "");
    ASSERT_EQ(back.fragment.first.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Each charge (+1, -1, -1 and 0) must come back on its own atom, and no atom may gain a
        // residue.
        EXPECT_EQ(back.fragment.first[i]->charge, ions.first[i]->charge) << i;
        EXPECT_FALSE(back.fragment.first[i]->residue) << i;
    }
}

// Open Babel, when it is installed, reads what Korvane writes as the same molecule.
TEST(FormatsMol2, OpenBabelReadsWhatIsWritten) {
    // std::system returns nonzero when obabel cannot be run; the test is then skipped rather than
    // failed.
    if (std::system("obabel -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Open Babel is not installed";
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Scratch provides a directory for the written files and for Open Babel's output.
    kvchem::Scratch dir;
    for (const Fixture& f : FIXTURES) {
        SCOPED_TRACE(f.file);
        KV::IO::ReadResult r =
            KV::IO::readMoleculeFile(mol2Fixture(std::string(f.file) + ".mol2"), *model);
        ASSERT_TRUE(r.ok()) << r.error;
        const std::string path = dir.path(std::string(f.file) + ".mol2");
        // Written with default options, hence with an empty title.
        ASSERT_EQ(KV::IO::writeMoleculeFile(path, mol2(), r.fragment, {}), "");
        const std::string out = dir.path(std::string(f.file) + ".smi");
        // The paths are single-quoted for the shell, stderr is discarded and only the exit status
        // is checked.
        ASSERT_EQ(std::system(
                      ("obabel -imol2 '" + path + "' -osmi -O '" + out + "' 2>/dev/null").c_str()),
                  0);
        std::string smiles = kvchem::readFile(out);
        // A .smi line holds the SMILES followed by whitespace and the title; only the first token
        // is kept.
        smiles = smiles.substr(0, smiles.find_first_of(" \t\n"));
        EXPECT_EQ(kvchem::canonicalSmiles(smiles), kvchem::canonicalSmiles(f.smiles));
    }
}

} // namespace
