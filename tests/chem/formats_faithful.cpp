// Readers refuse what they cannot read with a reason and say what they leave out; what is
// written is valid text; failed reads keep no memory behind.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <malloc.h>

#include <gtest/gtest.h>

#include "chem/FormatSupport.h"
#include "chem/Smiles.h"
#include "chem_support.h"
#include "io/Registry.h"

namespace {

using kvchem::fixture;

KV::IO::ReadResult readText(const std::string& format, const std::string& text,
                            const KV::Model& model) {
    std::istringstream in(text);
    return KV::IO::readMolecule(in, *KV::IO::formatById(format), model);
}

const std::string HEADER = "t\n  test\n\n";
const std::string CARBONS = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    3.0000    0.0000    0.0000 C   0  0  0  0  0  0\n";

std::string v2000(const std::string& bonds, size_t bondCount, const std::string& properties) {
    char counts[64];
    std::snprintf(counts, sizeof counts, "  3%3zu  0  0  0  0  0  0  0  0999 V2000\n", bondCount);
    return HEADER + counts + CARBONS + bonds + properties + "M  END\n";
}

std::string v3000(const std::string& counts, const std::string& atoms, const std::string& bonds,
                  const std::string& more = "") {
    return HEADER + "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS " +
           counts + " 0 0 0\nM  V30 BEGIN ATOM\n" + atoms + "M  V30 END ATOM\n" +
           (bonds.empty() ? "" : "M  V30 BEGIN BOND\n" + bonds + "M  V30 END BOND\n") + more +
           "M  V30 END CTAB\nM  END\n";
}

const std::string V3000_ATOMS = "M  V30 1 C 0 0 0 0\nM  V30 2 C 1.5 0 0 0\nM  V30 3 C 3 0 0 0\n";

struct Refusal {
    const char* format;
    std::string text;
    const char* reason;
};

// Records RDKit's parser would give up on half way, after building atoms: each is refused with
// a reason of Korvane's before the parser sees it.
std::vector<Refusal> refusals() {
    return {
        {"mol", v2000("  1  9  1  0\n", 1, ""),
         "bond line 1 joins an atom the record does not have"},
        {"mol", v2000("  2  2  1  0\n", 1, ""), "bond line 1 joins an atom to itself"},
        {"mol", v2000("  1  2  1  0\n  2  1  1  0\n", 2, ""), "bond line 2 repeats a bond"},
        {"mol", v2000("  1  2  x  0\n", 1, ""), "bond line 1 is not readable"},
        {"mol", v2000("  1  2888  0  0  3\n", 1, ""), "bond type the format does not define"},
        {"sdf", v2000("", 0, "M  CHG  1   9   1\n") + "$$$$\n",
         "names an atom the record does not"},
        {"sdf", v2000("", 0, "M  RAD  1   1   x\n"), "property line 8 is not readable"},
        {"mol", v2000("", 0, "M  ISO  2   1  13\n"), "is not readable"},
        {"mol", v3000("3 1", V3000_ATOMS, "M  V30 1 1 1 7\n"), "joins an atom the record does"},
        {"mol", v3000("3 1", V3000_ATOMS, "M  V30 1 1 2 2\n"), "joins an atom to itself"},
        {"mol",
         v3000("3 0", "M  V30 1 C 0 0 0 0 CHG=x\nM  V30 2 C 1 0 0 0\nM  V30 3 C 2 0 0 0\n", ""),
         "\"CHG=x\" is not readable"},
        {"mol", v3000("3 0", "M  V30 1 C 0 0 0 0\nM  V30 2 Qz 1 0 0 0\nM  V30 3 C 2 0 0 0\n", ""),
         "the atom symbol Qz is no element"},
        {"mol", v3000("3 0", "M  V30 1 C 0 0 0 0\nM  V30 2 C 1 0 0 0\n", ""),
         "do not match its counts line"},
        {"mol", v3000("3 0", "M  V30 1 C 0 0 0 0\nM  V30 1 C 1 0 0 0\nM  V30 3 C 2 0 0 0\n", ""),
         "does not give its atom a number of its own"},
        {"xyz", "3\n\nC 0 0 0\nC 1.5 0 0\nC 3 0 x\n", "line 5: \"x\" is not a coordinate"},
        {"xyz", "3\n\nC 0 0 0\nQq 1.5 0 0\nC 3 0 0\n", "the atom symbol Qq is no element"},
        {"xyz", "2\n\nC 0 0 0\nC 1.5 0\n", "line 4 is not an atom line"},
    };
}

TEST(FormatsFaithful, RecordsTheParserWouldGiveUpOnAreRefusedWithAReason) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    for (const Refusal& c : refusals()) {
        SCOPED_TRACE(c.text);
        const KV::IO::ReadResult r = readText(c.format, c.text, *model);
        EXPECT_EQ(r.status, KV::FileStatus::Invalid);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        if (std::string(c.format) != "xyz") {
            const KV::Chem::Parsed pasted = KV::Chem::parsePastedText(c.text);
            EXPECT_FALSE(pasted.molecule);
            EXPECT_NE(pasted.error.find(c.reason), std::string::npos) << pasted.error;
        }
    }
}

// RDKit's parsers keep the memory of the atoms they built when they fail: reading and pasting
// the refused records again and again takes no more memory.
TEST(FormatsFaithful, FailedReadsKeepNoMemory) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::vector<Refusal> cases = refusals();
    auto once = [&] {
        for (const Refusal& c : cases) {
            (void)readText(c.format, c.text, *model);
            (void)KV::Chem::parsePastedText(c.text);
        }
    };
    once(); // what the toolkit sets up on first use
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i)
        once();
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 64 * 1024) << "bytes kept by 200 rounds of failed reads";
}

// RDKit's force-field builders give up half way on a ring they cannot write with alternating
// bonds (a quadruple bond in an aromatic ring) and keep what they built: such molecules are built
// without them, and repeatedly building one takes no more memory.
TEST(FormatsFaithful, MoleculesNoForceFieldCanBuildKeepNoMemory) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // A quadruple bond in an aromatic ring; a bond of any order.
    for (const std::string smiles : {"c1$ccccc1", "I~IC"}) {
        SCOPED_TRACE(smiles);
        const KV::Chem::Built first = KV::Chem::smilesTo3D(smiles, *model);
        EXPECT_TRUE(first.ok() || !first.error.empty());
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 100; ++i)
            (void)KV::Chem::smilesTo3D(smiles, *model);
        EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024) << "bytes kept by 100 builds";
    }
}

// What Korvane does not keep (aliases, atom lists, groups, collections) is passed over; charges
// and isotopes are read, also from V3000 lines that go on in the next line.
TEST(FormatsFaithful, MdlPropertiesKorvaneKeepsAreReadTheOthersPassedOver) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // The alias text after "A    2" is text, whatever it looks like.
    const std::string v2 = v2000("  1  2  1  0\n  2  3  1  0\n", 2,
                                 "A    2\nM  CHG  1   9   1\nM  ALS   1  2 F C   N   \n"
                                 "M  STY  1   1 SUP\nM  SAL   1  1   3\nM  CHG  1   3  -1\n");
    const std::string v3 =
        v3000("3 2",
              "M  V30 1 C 0 0 0 0 MASS=13\nM  V30 2 C 1.5 0 0 0 RGROUPS=(1 1) -\nM  V30 CHG=1\n"
              "M  V30 3 C 3 0 0 0\n",
              "M  V30 1 1 1 2\nM  V30 2 1 2 3 CFG=0\n",
              "M  V30 BEGIN SGROUP\nM  V30 1 SUP 0 ATOMS=(1 3) LABEL=X\nM  V30 END SGROUP\n");
    struct Case {
        std::string text;
        size_t charged; // index of the charged atom
        int charge;
        const char* note;
    } cases[] = {{v2, 2, -1, ""}, {v3, 1, 1, "isotopes were not kept"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KV::IO::ReadResult r = readText("mol", c.text, *model);
        ASSERT_TRUE(r.ok()) << r.error;
        // The flat drawing was built with its hydrogens; the file's atoms come first.
        ASSERT_GE(r.fragment.first.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(r.fragment.first[i]->charge, i == c.charged ? c.charge : 0) << i;
        if (*c.note) {
            EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
        }
    }
}

// An SD file Korvane writes reads back as the same atoms, also for charged atoms of elements
// whose valences readers count by other rules (aluminium, boron): no hydrogen is added.
TEST(FormatsFaithful, ChargedAtomsWrittenReadBackWithoutAddedHydrogens) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    struct Case {
        int number, charge, hydrogens;
    } cases[] = {{13, 4, 1}, {13, 1, 1}, {13, 2, 0}, {5, 3, 1}, {5, -2, 2}, {6, 0, 2}, {7, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.charge));
        KV::Fragment f;
        f.first.push_back(KV::Atom::create(model->elementByNumber(c.number), {0, 0, 0}));
        f.first[0]->charge = c.charge;
        for (int h = 0; h < c.hydrogens; ++h) {
            glm::vec3 at(0.0f);
            at[h % 3] = h < 3 ? 1.5f : -1.5f;
            f.first.push_back(KV::Atom::create(model->elementByNumber(1), at));
            f.second.push_back(KV::Bond::create(f.first[0], f.first.back()));
        }
        std::ostringstream out;
        ASSERT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById("sdf"), f, {}), "");
        const KV::IO::ReadResult back = readText("sdf", out.str(), *model);
        ASSERT_TRUE(back.ok()) << back.error;
        EXPECT_EQ(back.fragment.first.size(), f.first.size()) << out.str();
        EXPECT_EQ(back.fragment.first[0]->charge, c.charge);
    }
}

// Lines beyond an XYZ frame's atom count are not dropped quietly; whole further frames are
// counted.
TEST(FormatsFaithful, XyzLinesBeyondTheAtomCountAreSaid) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string frame = "3\nwater\nO 0 0 0.117\nH 0 0.757 -0.469\nH 0 -0.757 -0.469\n";
    struct Case {
        std::string text;
        const char* note; // "" for none
    } cases[] = {
        {frame, ""},
        {frame + "\n\n", ""},
        {frame + frame, "1 further frame was skipped"},
        {frame + "H 0 0 1\n", "1 line beyond the frames' atom counts was left out"},
        {frame + frame + "H 0 0 1\nH 0 0 2\n", "2 lines beyond the frames' atom counts were left"},
        {frame + "3\nincomplete\nO 0 0 0\n", "3 lines beyond the frames' atom counts were left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KV::IO::ReadResult r = readText("xyz", c.text, *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.fragment.first.size(), 3u);
        if (*c.note)
            EXPECT_NE(r.notesText().find(c.note), std::string::npos) << r.notesText();
        else
            EXPECT_EQ(r.notesText().find("left out"), std::string::npos) << r.notesText();
    }
}

bool validUtf8(const std::string& s) {
    bool converted = true;
    KV::Chem::asUtf8(s, &converted);
    return !converted;
}

// A title whose bytes are not UTF-8 is Windows-1252 text from an older program: it is read as
// such, said, and written as UTF-8.
TEST(FormatsFaithful, TitlesThatAreNotUtf8AreReadAsWindows1252) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const std::string water = "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.1173 O   0  0  0  0  0  0\n"
                              "    0.0000    0.7572   -0.4692 H   0  0  0  0  0  0\n"
                              "    0.0000   -0.7572   -0.4692 H   0  0  0  0  0  0\n"
                              "  1  2  1  0\n  1  3  1  0\nM  END\n$$$$\n";
    struct Case {
        std::string title, read;
        bool note;
    } cases[] = {
        {"Caf\xe9 \x80 \x93x\x94", "Caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d", true},
        {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac", false},
        {"half \xe2\x82", "half \xc3\xa2\xe2\x80\x9a", true},
        {"plain", "plain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const KV::IO::ReadResult r =
            readText("sdf", c.title + "\n  other      3D\n\n" + water, *model);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.title, c.read);
        EXPECT_EQ(r.notesText().find("Windows-1252") != std::string::npos, c.note) << r.notesText();
        KV::IO::WriteOptions options;
        options.title = r.title;
        std::ostringstream out;
        ASSERT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById("sdf"), r.fragment, options), "");
        EXPECT_TRUE(validUtf8(out.str()));
        EXPECT_EQ(out.str().substr(0, c.read.size()), c.read);
    }
    // A long title is cut between characters, never inside one.
    KV::Fragment one{{KV::Atom::create(model->elementByNumber(8), {0, 0, 0})}, {}};
    KV::IO::WriteOptions options;
    for (int i = 0; i < 100; ++i)
        options.title += "\xc3\xa9";
    for (const char* format : {"sdf", "xyz", "pdb", "smi", "cml"}) {
        std::ostringstream out;
        ASSERT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById(format), one, options), "")
            << format;
        EXPECT_TRUE(validUtf8(out.str())) << format;
    }
}

// CML is XML an XML parser accepts, whatever the title holds.
TEST(FormatsFaithful, CmlIsWellFormedXml) {
    if (std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3 to parse XML with";
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    const KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("alanine-charged.mol"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    kvchem::Scratch dir;
    const std::string titles[] = {"a & b < c > \"d\" 'e' ]]> &amp;", "tab\there\nline\x01\x7f",
                                  "caf\xe9 \x80", std::string(300, '&')};
    for (const std::string& title : titles) {
        SCOPED_TRACE(title);
        KV::IO::WriteOptions options;
        options.title = title;
        const std::string path = dir.path("m.cml");
        ASSERT_EQ(KV::IO::writeMoleculeFile(path, *KV::IO::formatById("cml"), r.fragment, options),
                  "");
        const std::string check =
            "python3 -c 'import sys, xml.etree.ElementTree as E; "
            "m = E.parse(sys.argv[1]).getroot(); "
            "assert len(m.findall(\"{http://www.xml-cml.org/schema}atomArray/*\")) == " +
            std::to_string(r.fragment.first.size()) + "' " + path;
        EXPECT_EQ(std::system(check.c_str()), 0) << kvchem::readFile(path);
    }
}

// A clean-up that gives no finite energy (two atoms in one place) is a failure: said, exit
// status 1, nothing written.
TEST(FormatsFaithful, ACleanUpWithoutAFiniteEnergyWritesNothing) {
    kvchem::Scratch dir;
    const std::string input = dir.path("coincident.mol");
    std::ofstream(input) << "coincident\n  test      3D\n\n"
                            "  8  7  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    1.0900    0.0000    0.0000 H   0  0  0  0  0  0\n"
                            "   -0.3600    1.0300    0.0000 H   0  0  0  0  0  0\n"
                            "   -0.3600   -0.5100    0.8900 H   0  0  0  0  0  0\n"
                            "   -1.0900    0.0000    0.0000 H   0  0  0  0  0  0\n"
                            "    0.3600   -1.0300    0.0000 H   0  0  0  0  0  0\n"
                            "    0.3600    0.5100   -0.8900 H   0  0  0  0  0  0\n"
                            "  1  2  1  0\n  1  3  1  0\n  1  4  1  0\n  1  5  1  0\n"
                            "  2  6  1  0\n  2  7  1  0\n  2  8  1  0\nM  END\n";
    const std::string output = dir.path("out.sdf");
    const kvchem::Outcome r = kvchem::convert({input, output, "--clean"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("no finite energy"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
