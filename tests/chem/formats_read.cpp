// Reading exchange formats: files written by other programs, what is left out and said so, and
// files that are refused whole.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

using kvchem::fixture;
using kvchem::orders;

// Each case gives a fixture, its expected atom and bond counts, how many bonds are double and
// triple, the title, and a note that must appear in the notes. For example, pyridine's 11 bonds
// must include exactly 3 double bonds and no triple bond.
TEST(FormatsRead, FilesWrittenByOtherPrograms) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    struct Case {
        const char* file;
        size_t atoms, bonds, doubles, triples;
        const char* title;
        const char* note; // a note the reader must give, or ""
    } cases[] = {
        {"ethanol-rdkit.mol", 9, 8, 0, 0, "ethanol", ""},
        {"acetonitrile-v3000.mol", 6, 5, 0, 1, "acetonitrile", ""},
        {"pyridine-aromatic.mol", 11, 11, 3, 0, "pyridine", ""},
        {"two-records.sdf", 9, 8, 1, 0, "propene", "1 further record was skipped"},
        {"propiolamide-obabel.sdf", 8, 7, 1, 1, "propiolamide", ""},
        {"phenol-obabel.mol2", 13, 13, 3, 0, "phenol", ""},
        {"acetic-acid-obabel.pdb", 8, 7, 1, 0, "acetic acid", ""},
        {"ala-gly-rdkit.pdb", 20, 19, 2, 0, "", ""},
        {"benzene-obabel.xyz", 12, 12, 3, 0, "benzene", ""},
        {"water-two-frames.xyz", 3, 2, 0, 0, "water", "1 further frame was skipped"},
        {"acrolein-2d.mol", 8, 7, 2, 0, "", "the flat drawing was built in 3D with its hydrogens"},
        {"alanine-charged.mol", 13, 12, 1, 0, "alanine zwitterion", "stereo marks were not kept"},
        {"methanol-13c.mol", 6, 5, 0, 0, "", "isotopes were not kept"},
    };
    // Cases run in table order. An ASSERT failure returns from the whole test, so one file that
    // fails to read leaves every later case unchecked.
    for (const Case& c : cases) {
        // Tags every failure in this iteration with the fixture's name.
        SCOPED_TRACE(c.file);
        // Unlike readMolecule further down, this call is given no format. It receives only the
        // path and the model.
        KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture(c.file), *model);
        ASSERT_TRUE(r.ok()) << r.error;
        // The fragment pairs the atoms (first) with the bonds (second). Both counts are compared
        // exactly.
        EXPECT_EQ(r.fragment.first.size(), c.atoms);
        EXPECT_EQ(r.fragment.second.size(), c.bonds);
        // `orders` is indexed by bond order, so key 2 counts double bonds and key 3 counts triple
        // bonds.
        auto o = orders(r.fragment);
        EXPECT_EQ(o[2], c.doubles);
        EXPECT_EQ(o[3], c.triples);
        EXPECT_EQ(r.title, c.title);
        // `*c.note` is false only for the empty string. Files with no expected note must then not
        // mention "flat", so only the 2D acrolein drawing may report being built in 3D.
        if (*c.note)
            EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
        else
            EXPECT_EQ(r.notesText().find("flat"), std::string::npos) << r.notesText();
        // No bond that is kept may join an atom to itself, whatever the source file holds.
        for (const auto& b : r.fragment.second)
            EXPECT_NE(b->atom1, b->atom2);
    }
}

// Only the last path component counts and case is ignored. "dir.pdb/x.gjf" is Gaussian despite the
// folder's name. A bare "sdf" or a name that is only ".sdf" yields no format, and an unknown
// ".txt" yields nullptr.
TEST(FormatsRead, ExtensionsChooseTheFormatInAnyCase) {
    EXPECT_EQ(KV::IO::formatForPath("/a/b/X.SDF")->id, "sdf");
    EXPECT_EQ(KV::IO::formatForPath("x.Mol2")->id, "mol2");
    EXPECT_EQ(KV::IO::formatForPath("dir.pdb/x.gjf")->id, "gaussian");
    EXPECT_EQ(KV::IO::formatForPath("x.kv")->id, "kv");
    EXPECT_EQ(KV::IO::formatForPath("x.txt"), nullptr);
    EXPECT_EQ(KV::IO::formatForPath("sdf"), nullptr);
    EXPECT_EQ(KV::IO::formatForPath(".sdf"), nullptr);
}

// Every element of the periodic table is read, with the atoms' formal charges.
TEST(FormatsRead, ElementsBeyondTheConfigurationAndChargesAreKept) {
    // Default settings: uranium and xenon must be read even though the test does not widen
    // anything.
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("zinc-chloride.mol"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    std::map<std::string, int32_t> charges;
    // Charges are summed per element name, so the test checks the total charge of each element,
    // not which atom carries it.
    for (const KV::AtomPtr& a : r.fragment.first)
        charges[a->element->name] += a->charge;
    EXPECT_EQ(charges, (std::map<std::string, int32_t>{{"Cl", -2}, {"H", 0}, {"O", 0}, {"Zn", 2}}));
    // Keeping charges must not produce a note about them.
    EXPECT_EQ(r.notesText().find("charges"), std::string::npos) << r.notesText();

    // The alanine fixture is read with the same model. It is also the file the stereo test below
    // expects to be wedged.
    KV::IO::ReadResult alanine = KV::IO::readMoleculeFile(fixture("alanine-charged.mol"), *model);
    ASSERT_TRUE(alanine.ok()) << alanine.error;
    charges.clear();
    // Absolute values are summed, so the zwitterion passes whichever sign the file gives N and O,
    // as long as each element carries one unit.
    for (const KV::AtomPtr& a : alanine.fragment.first)
        charges[a->element->name] += std::abs(a->charge);
    EXPECT_EQ(charges["N"], 1);
    EXPECT_EQ(charges["O"], 1);

    // An inline XYZ with count 3, an empty title line, then uranium, xenon and carbon.
    std::istringstream xyz("3\n\nU 0 0 0\nXe 3 0 0\nC 0 3 0\n");
    r = KV::IO::readMolecule(xyz, *KV::IO::formatById("xyz"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    // The element comes from the symbol, so "U" must resolve to atomic number 92.
    EXPECT_EQ(r.fragment.first[0]->element->number, 92u);
    EXPECT_EQ(r.fragment.first[1]->element->name, "Xe");
}

TEST(FormatsRead, BondsTheRulesRefuseAreLeftOutAndCounted) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // A hydrogen bonded to two carbons, and a fluorine with a double bond.
    const std::string mol = "\n  test\n\n"
                            "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.0000 C   0  0\n"
                            "    1.0000    0.0000    0.0000 H   0  0\n"
                            "    2.0000    0.0000    0.0000 C   0  0\n"
                            "    0.0000    1.3000    0.0000 F   0  0\n"
                            "  1  2  1  0\n"
                            "  2  3  1  0\n"
                            "  1  4  2  0\n"
                            "M  END\n";
    // Three bonds go in but only one is expected out. The read still succeeds, because refused
    // bonds are counted in a note rather than failing the file.
    std::istringstream in(mol);
    KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("mol"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    // All four atoms stay even when their bonds are dropped.
    EXPECT_EQ(r.fragment.first.size(), 4u);
    EXPECT_EQ(r.fragment.second.size(), 1u);
    EXPECT_NE(r.notesText().find("2 bonds the bond rules refuse were left out"), std::string::npos)
        << r.notesText();
}

// Malformed input of every kind is refused with a reason, quickly, and never half-read.
TEST(FormatsRead, MalformedFilesAreRefusedWithAReason) {
    // The limits the counts below are measured against, whatever the defaults are.
    KV::Settings settings;
    // Both limits are fixed, so the AtomLimit cases below do not depend on the default settings. A
    // declared 900000 or 2000000000 atoms exceeds 10000.
    settings.maxAtoms = 10000;
    settings.maxBonds = 10000;
    auto model = kvchem::programModel(settings);
    // A blank name, a program line and a blank comment. The next line in each case is therefore
    // read as the counts line.
    const std::string counts = "\n  x\n\n";
    struct Case {
        const char* format;
        std::string text;
        KV::FileStatus status;
        // The reason is matched as a substring. An empty reason matches any error, because
        // find("") returns 0.
        const char* reason; // part of the error text
    } cases[] = {
        {"mol", "", KV::FileStatus::Invalid, "counts line"},
        {"mol", counts + "  a  b  0\n", KV::FileStatus::Invalid, "counts line"},
        {"mol", counts + "  2  1  0  0  0  0  0  0  0  0999 V2000\n    0.0 0.0 0.0 C\n",
         KV::FileStatus::Invalid, "fewer"},
        {"mol", counts + "999999999  0  0\n", KV::FileStatus::Invalid, "fewer"},
        {"sdf",
         counts + "  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                  "    0.0000    zzzz    0.0000 C   0  0\nM  END\n$$$$\n",
         KV::FileStatus::Invalid, "MDL"},
        {"mol", counts + "  0  0  0     0  0            999 V3000\nM  END\n",
         KV::FileStatus::Invalid, "V3000"},
        {"mol",
         counts + "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
                  "M  V30 COUNTS 2000000000 0 0 0 0\n",
         KV::FileStatus::AtomLimit, ""},
        {"mol2", "nothing here\n", KV::FileStatus::Invalid, "molecule record"},
        {"mol2", "@<TRIPOS>MOLECULE\nx\n 900000 3 0\nSMALL\n", KV::FileStatus::AtomLimit, ""},
        {"mol2", "@<TRIPOS>MOLECULE\nx\n 5 3 0\nSMALL\n", KV::FileStatus::Invalid, "fewer"},
        // RDKit's own parser would crash on a bond to atom 0.
        {"mol2",
         "@<TRIPOS>MOLECULE\nx\n 2 1 0\nSMALL\n\n@<TRIPOS>ATOM\n 1 C 0 0 0 C.3\n"
         " 2 C 1.5 0 0 C.3\n@<TRIPOS>BOND\n 1 0 2 1\n",
         KV::FileStatus::Invalid, "an atom the file does not have"},
        {"pdb", "HEADER    nothing\nEND\n", KV::FileStatus::Invalid, "ATOM"},
        {"pdb", "HETATM    1  C   UNL     1    xxxxxxxx   0.000   0.000  1.00  0.00           C\n",
         KV::FileStatus::Invalid, "PDB"},
        {"xyz", "", KV::FileStatus::Invalid, "title"},
        {"xyz", "two\n\nC 0 0 0\n", KV::FileStatus::Invalid, "atom count"},
        {"xyz", "3\n\nC 0 0 0\n", KV::FileStatus::Invalid, "fewer"},
        {"xyz", "99999999999\n\n", KV::FileStatus::AtomLimit, ""},
        {"xyz", "1\n\nC 0 zero 0\n", KV::FileStatus::Invalid, "XYZ"},
        {"xyz", "1\n\nC 0 nan 0\n", KV::FileStatus::Invalid, ""},
        {"xyz", std::string("1\n\nC 0 0 0\0\xff\xfe", 14), KV::FileStatus::Invalid, "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.text);
        std::istringstream in(c.text);
        // Each refusal is timed. A declared count in the billions must be refused within 2 seconds
        // rather than worked through.
        const auto start = std::chrono::steady_clock::now();
        KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById(c.format), *model);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // Statuses are compared as ints so that gtest can print them on failure.
        EXPECT_EQ(int(r.status), int(c.status)) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A refused file leaves the fragment empty, even where some atoms were parsed before the
        // error.
        EXPECT_TRUE(r.fragment.first.empty());
    }
}

// The arrangement around a double bond is in the coordinates, which are kept: an ordinary 3D or 2D
// file is not reported as having stereo marks, a wedge still is.
TEST(FormatsRead, CoordinatesAroundDoubleBondsAreNoStereoMarks) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // This ethene block and the butene block below have only 0 in the stereo field of every bond
    // line. Their double-bond geometry lies in the coordinates alone, so neither may be noted as
    // having stereo marks.
    const std::string ethene3d = "ethene\n  other      3D\n\n"
                                 "  6  5  0  0  0  0  0  0  0  0999 V2000\n"
                                 "   -0.6693   -0.0378    0.0115 C   0  0  0  0  0  0\n"
                                 "    0.6543    0.0434   -0.0112 C   0  0  0  0  0  0\n"
                                 "   -1.2319    0.8627    0.0267 H   0  0  0  0  0  0\n"
                                 "   -1.1644   -0.9956    0.0145 H   0  0  0  0  0  0\n"
                                 "    1.2443   -0.8578   -0.0269 H   0  0  0  0  0  0\n"
                                 "    1.1670    0.9851   -0.0146 H   0  0  0  0  0  0\n"
                                 "  1  2  2  0  0  0  0\n"
                                 "  1  3  1  0  0  0  0\n"
                                 "  1  4  1  0  0  0  0\n"
                                 "  2  5  1  0  0  0  0\n"
                                 "  2  6  1  0  0  0  0\n"
                                 "M  END\n";
    const std::string butene2d = "butene\n  other      2D\n\n"
                                 "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
                                 "   -1.9796   -0.1365    0.0000 C   0  0  0  0  0  0\n"
                                 "   -0.5994    0.4508    0.0000 C   0  0  0  0  0  0\n"
                                 "    0.5994   -0.4508    0.0000 C   0  0  0  0  0  0\n"
                                 "    1.9796    0.1365    0.0000 C   0  0  0  0  0  0\n"
                                 "  1  2  1  0\n"
                                 "  2  3  2  0\n"
                                 "  3  4  1  0\n"
                                 "M  END\n";
    // Both texts go through the "mol" reader. The title names the failing case.
    for (const std::string& text : {ethene3d, butene2d}) {
        std::istringstream in(text);
        KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("mol"), *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.notesText().find("stereo"), std::string::npos)
            << r.title << ": " << r.notesText();
    }
    // The result is not checked for ok(); only its notes must say the wedge's stereo marks were
    // dropped.
    KV::IO::ReadResult wedged = KV::IO::readMoleculeFile(fixture("alanine-charged.mol"), *model);
    EXPECT_NE(wedged.notesText().find("stereo marks were not kept"), std::string::npos);
}

// The counts come from the first test. Benzene (12 atoms, 12 bonds) passes 12 atoms but fails 11
// bonds. Phenol (13) and ala-gly (20) fail on atoms, and pyridine (11 atoms, 11 bonds) fits both
// limits.
TEST(FormatsRead, LimitsApplyToTheFileAsForKorvaneFiles) {
    KV::Settings settings;
    settings.maxAtoms = 12;
    settings.maxBonds = 11;
    auto model = kvchem::programModel(settings);
    struct Case {
        const char* file;
        KV::FileStatus status;
    } cases[] = {
        {"benzene-obabel.xyz", KV::FileStatus::BondLimit}, // 12 atoms fit, 12 bonds do not
        {"phenol-obabel.mol2", KV::FileStatus::AtomLimit},
        {"ala-gly-rdkit.pdb", KV::FileStatus::AtomLimit},
        {"pyridine-aromatic.mol", KV::FileStatus::Ok},
    };
    for (const Case& c : cases) {
        KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture(c.file), *model);
        EXPECT_EQ(int(r.status), int(c.status)) << c.file;
        // The fragment is empty exactly when the file was refused, so a limit never leaves a
        // partial molecule.
        EXPECT_EQ(r.fragment.first.empty(), c.status != KV::FileStatus::Ok) << c.file;
    }
}

TEST(FormatsRead, PathsThatAreNoMoleculeFiles) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // A scratch directory holds the paths made here.
    kvchem::Scratch dir;
    // A missing file and a directory named like an SD file both give CannotOpen, not Invalid.
    EXPECT_EQ(KV::IO::readMoleculeFile(dir.path("missing.sdf"), *model).status,
              KV::FileStatus::CannotOpen);
    std::filesystem::create_directory(dir.path("folder.sdf"));
    EXPECT_EQ(KV::IO::readMoleculeFile(dir.path("folder.sdf"), *model).status,
              KV::FileStatus::CannotOpen);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. The unknown extension then yields Invalid.
    std::ofstream(dir.path("notes.txt")) << "hello\n";
    EXPECT_EQ(KV::IO::readMoleculeFile(dir.path("notes.txt"), *model).status,
              KV::FileStatus::Invalid);
    // Korvane's own files go through the model's reader, statuses and all.
    KV::IO::ReadResult kv =
        KV::IO::readMoleculeFile(std::string(KV_SOURCE_DIR) + "/tests/fixtures/ethanol.kv", *model);
    ASSERT_TRUE(kv.ok());
    // A .kv file read through the registry must give the same atom count as the model's own
    // loadFrag.
    EXPECT_EQ(
        kv.fragment.first.size(),
        model->loadFrag(std::string(KV_SOURCE_DIR) + "/tests/fixtures/ethanol.kv").first.size());
}

} // namespace
