// Writing, checking and reading molecule files.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using KV::FileStatus;

// Reads the file whole in binary, so comparisons see every byte, line ends included.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Path of a named file in the shared fixtures directory.
std::string fixture(const std::string& name) {
    return kvtest::fixturesDir() + "/" + name;
}

class Files : public ::testing::Test {
  protected:
    // settings is declared before model so it is built first for basicModel; the limit test
    // changes it after construction and expects the model to apply the new limits.
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvtest::basicModel(settings);
    kvtest::TempDir dir;

    KV::ElementPtr el(const char* name) { return model->findElementByName(name); }
    // Creates an atom of the named element at p and adds it to the model, failing the test if the
    // model refuses it.
    KV::AtomPtr atom(const char* name, glm::vec3 p) {
        KV::AtomPtr a = KV::Atom::create(el(name), p);
        EXPECT_TRUE(model->addAtom(a));
        return a;
    }
    // Writes text under name in the test's directory and returns its full path, which the status
    // and load calls take.
    std::string write(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return dir.path() + "/" + name;
    }
    // Loads a file into the (empty) model the way the load command does.
    void load(const std::string& path) {
        // Clearing first keeps a loaded fragment from joining atoms already in the model.
        model->clear();
        model->addFrag(model->loadFrag(path), false);
    }
};

TEST_F(Files, SavesTheDocumentedLayoutByteForByte) {
    KV::AtomPtr c = atom("C", {0.0f, 0.0f, 0.0f});
    KV::AtomPtr h = atom("H", {1.09f, 0.0f, 0.0f});
    ASSERT_TRUE(model->addBond(c, h));
    const std::string path = dir.path() + "/ch.kv";
    ASSERT_TRUE(model->saveMolecule(path));
    // Each coordinate is a space and a right-aligned field of eight with three decimals; an empty
    // line follows the header and another separates atoms from bonds.
    EXPECT_EQ(readFile(path), "Korvane\n"
                              "FileFormatVersion 1\n"
                              "\n"
                              "Atom C    0.000    0.000    0.000\n"
                              "Atom H    1.090    0.000    0.000\n"
                              "\n"
                              "Bond 0 1 S\n");
}

TEST_F(Files, SavesOrderLettersWideFieldsAndEmptyMolecules) {
    const std::string path = dir.path() + "/m.kv";
    ASSERT_TRUE(model->saveMolecule(path));
    // An empty molecule still writes both blank lines: the one after the header and the one that
    // ends the empty atom section.
    EXPECT_EQ(readFile(path), "Korvane\nFileFormatVersion 1\n\n\n");

    KV::AtomPtr a = atom("C", {-0.0004f, 12345.6789f, -98765.4321f});
    KV::AtomPtr b = atom("C", {1.2f, 0.0f, 0.0f});
    KV::AtomPtr c = atom("C", {2.5f, 0.0f, 0.0f});
    KV::AtomPtr o = atom("O", {3.7f, 0.0f, 0.0f});
    ASSERT_TRUE(model->addBond(a, b, 3));
    ASSERT_TRUE(model->addBond(c, o, 2));
    ASSERT_TRUE(model->addBond(b, c, 1));
    ASSERT_TRUE(model->saveMolecule(path));
    // Wide values widen the field: the float nearest -98765.4321 prints as -98765.430, and -0.0004
    // rounds to -0.000 with its sign kept. Orders 3, 2 and 1 write as T, D and S, and bonds keep
    // the order they were added in, not sorted by atom.
    EXPECT_EQ(readFile(path), "Korvane\nFileFormatVersion 1\n\n"
                              "Atom C   -0.000 12345.679 -98765.430\n"
                              "Atom C    1.200    0.000    0.000\n"
                              "Atom C    2.500    0.000    0.000\n"
                              "Atom O    3.700    0.000    0.000\n"
                              "\n"
                              "Bond 0 1 T\n"
                              "Bond 2 3 D\n"
                              "Bond 1 2 S\n");
}

// Files written by hand or by other programs load and save back to the canonical bytes.
TEST_F(Files, RoundTripsFixturesByteForByte) {
    // Each input is loaded and saved, and the result must equal the expected file; the foreign
    // ethanol must come out as the canonical one.
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"ethanol.kv", "ethanol.kv"},
        {"ethanol-foreign.kv", "ethanol.kv"},
        {"multiple-bonds.kv", "multiple-bonds.kv"},
        {"no-bonds.kv", "no-bonds.kv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The checker must accept each fixture first, so a load failure is told apart from a
        // difference in the saved bytes.
        ASSERT_EQ(model->getFileStatus(fixture(c.input), true), FileStatus::Ok);
        load(fixture(c.input));
        const std::string out = dir.path() + "/out.kv";
        ASSERT_TRUE(model->saveMolecule(out));
        EXPECT_EQ(readFile(out), readFile(fixture(c.expected)));
    }
}

TEST_F(Files, SaveAndLoadKeepAtomsBondsAndOrders) {
    KV::AtomPtr a = atom("C", {0.12345f, -7.0006f, 3.0f});
    KV::AtomPtr b = atom("C", {1.0f, 2.0f, 3.0f});
    KV::AtomPtr o = atom("O", {4.0f, 5.0f, 6.0f});
    KV::AtomPtr h = atom("H", {7.0f, 8.0f, 9.0f});
    ASSERT_TRUE(model->addBond(b, o, 2));
    ASSERT_TRUE(model->addBond(a, b, 1));
    ASSERT_TRUE(model->addBond(h, a, 1));
    const std::string path = dir.path() + "/x.kv";
    ASSERT_TRUE(model->saveMolecule(path));

    // loadFrag builds new atoms and bonds from the file and leaves the model as it is, as the last
    // check shows.
    KV::Fragment frag = model->loadFrag(path);
    ASSERT_EQ(frag.first.size(), 4u);
    ASSERT_EQ(frag.second.size(), 3u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frag.first[i]->element, model->atoms[i]->element);
        EXPECT_NE(frag.first[i], model->atoms[i]);
    }
    // The file keeps three decimals, so 0.12345 comes back as 0.123 and -7.0006 as -7.001.
    EXPECT_EQ(frag.first[0]->position, glm::vec3(0.123f, -7.001f, 3.0f));
    // Each row is the two atom positions and the order of one bond, in writing order: b–o double,
    // a–b single, h–a single, with atom positions as in the file.
    const int expected[3][3] = {{1, 2, 2}, {0, 1, 1}, {3, 0, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frag.second[i]->atom1, frag.first[size_t(expected[i][0])]);
        EXPECT_EQ(frag.second[i]->atom2, frag.first[size_t(expected[i][1])]);
        EXPECT_EQ(frag.second[i]->order, expected[i][2]);
    }
    EXPECT_EQ(model->atoms.size(), 4u) << "reading does not touch the model";
}

TEST_F(Files, FailedSaveReportsFalseAndKeepsThePreviousFile) {
    const std::string path = dir.path() + "/keep.kv";
    ASSERT_TRUE(model->saveMolecule(path));
    const std::string before = readFile(path);
    atom("C", {0, 0, 0});

    // A directory that cannot take the temporary file: nothing is replaced.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    const bool saved = model->saveMolecule(path);
    ::chmod(dir.path().c_str(), 0700);
    // Root is not held back by the permission bits, so the outcome is only checked for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(path), before);
    }

    EXPECT_FALSE(model->saveMolecule(dir.path() + "/missing/dir/x.kv"));
    EXPECT_FALSE(model->saveMolecule(dir.path())); // a directory is not replaced by a file
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));

    // Only the target remains: no temporary files are left behind.
    ASSERT_TRUE(model->saveMolecule(path));
    // Counting entries proves no temporary file is left: after a good save only keep.kv is there.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    // The new save contains the added atom, so it differs from the empty molecule kept before.
    EXPECT_NE(readFile(path), before);
}

TEST_F(Files, SaveReplacesThroughASymbolicLinkAndKeepsPermissions) {
    const std::string real = dir.path() + "/real.kv";
    const std::string link = dir.path() + "/link.kv";
    ASSERT_TRUE(model->saveMolecule(real));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);
    atom("O", {0, 0, 0});
    // Saving through the link must replace the target's content, leave the link a link, and keep
    // the target's 0640 mode.
    ASSERT_TRUE(model->saveMolecule(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readFile(real).find("Atom O"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new file gets the permissions the umask leaves.
    const mode_t mask = ::umask(027);
    const std::string fresh = dir.path() + "/fresh.kv";
    const bool saved = model->saveMolecule(fresh);
    ::umask(mask);
    ASSERT_TRUE(saved);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Hydrogenation and shaping replay the same random sequence for the same actions; file
// operations must not draw from it.
TEST_F(Files, FileOperationsDrawNoRandomNumbers) {
    atom("C", {0, 0, 0});
    const std::string path = dir.path() + "/r.kv";
    // Seeding with 3 and drawing once gives the first value of that sequence; after reseeding, the
    // first draw after save, check and load must still be that value.
    std::srand(3);
    const int expected = std::rand();
    std::srand(3);
    ASSERT_TRUE(model->saveMolecule(path));
    ASSERT_EQ(model->getFileStatus(path, true), FileStatus::Ok);
    model->loadFrag(path);
    EXPECT_EQ(std::rand(), expected);
}

TEST_F(Files, StatusOfHeaderAndVersionLines) {
    const std::string body = "\nAtom C 0 0 0\n";
    struct Case {
        std::string text;
        FileStatus status;
    } cases[] = {
        {"Korvane\nFileFormatVersion 1\n" + body, FileStatus::Ok},
        {"Korvane\r\nFileFormatVersion 1\r\n" + body, FileStatus::Ok},
        {"Korvane\nFileFormatVersion 0\n" + body, FileStatus::Ok},
        {"Korvane\n  FileFormatVersion \t 1  \n" + body, FileStatus::Ok},
        {"Korvane\nFileFormatVersion 1", FileStatus::Ok},
        {"Korvane\nFileFormatVersion 2\n" + body, FileStatus::NewerVersion},
        {"Korvane\nFileFormatVersion 99999999999999999999999\n", FileStatus::NewerVersion},
        {"Korvane\nFileFormatVersion 2\nAtom C x y z\n", FileStatus::NewerVersion},
        {"", FileStatus::Invalid},
        {"Korvane", FileStatus::Invalid},
        {"Korvane\n", FileStatus::Invalid},
        {"korvane\nFileFormatVersion 1\n", FileStatus::Invalid},
        {"Korvane \nFileFormatVersion 1\n", FileStatus::Invalid},
        {"Korvane\r\r\nFileFormatVersion 1\n", FileStatus::Invalid},
        {"Korvane\nFileFormatVersion 1 x\n", FileStatus::Invalid},
        {"Korvane\nFileFormatVersion\n", FileStatus::Invalid},
        {"Korvane\nfileformatversion 1\n", FileStatus::Invalid},
        {"Korvane\nFileFormatVersion one\n", FileStatus::Invalid},
        {"Korvane\nFileFormatVersion 1.0\n", FileStatus::Invalid},
        {"Korvane\nFileFormatVersion 1x\n", FileStatus::Invalid},
        {"Korvane\n\nFileFormatVersion 1\n", FileStatus::Invalid},
    };
    // The cases show the header rules: the first line must be exactly "Korvane", CRLF endings are
    // accepted, the version line may have spaces and tabs around its words, version 0 is Ok and a
    // missing final newline is fine. A version above 1, however large, is NewerVersion even with a
    // broken body; a blank line between the header lines, a lowercase keyword or a non-integer
    // version is Invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Each case overwrites the same s.kv.
        EXPECT_EQ(model->getFileStatus(write("s.kv", c.text), true), c.status);
    }
    // A missing file, a directory and an endless device all give CannotOpen rather than Invalid.
    EXPECT_EQ(model->getFileStatus(dir.path() + "/absent.kv", true), FileStatus::CannotOpen);
    EXPECT_EQ(model->getFileStatus(dir.path(), true), FileStatus::CannotOpen);
    EXPECT_EQ(model->getFileStatus("/dev/zero", true), FileStatus::CannotOpen);
}

// Every file the reader could not read faithfully checks as Invalid, and the reader neither
// throws nor reads out of range on it.
TEST_F(Files, MalformedBodiesAreInvalid) {
    const std::string head = "Korvane\nFileFormatVersion 1\n\n";
    // Bodies that fail: whitespace-only lines, atom lines with missing, non-numeric,
    // trailing-garbage or non-finite coordinates, and bond lines with missing, non-integer,
    // negative, out-of-range or overflowing positions.
    const char* bodies[] = {
        " \n",
        "\t\r\n",
        "Atom C 0 0 0\n   \nBond 0 0\n",
        "Atom\n",
        "Atom C\n",
        "Atom C 1 2\n",
        "Atom C 1 2 x\n",
        "Atom C 1.5abc 2 3\n",
        "Atom C nan 0 0\n",
        "Atom C 0 inf 0\n",
        "Atom C 0 0 1e999\n",
        "Bond\n",
        "Bond 0\n",
        "Atom C 0 0 0\nAtom C 1 0 0\nBond 0 x S\n",
        "Atom C 0 0 0\nAtom C 1 0 0\nBond 0 1.0 S\n",
        "Atom C 0 0 0\nAtom C 1 0 0\nBond -1 1 S\n",
        "Atom C 0 0 0\nAtom C 1 0 0\nBond 0 2 S\n",
        "Atom C 0 0 0\nAtom C 1 0 0\nBond 0 99999999999999999999 S\n",
        // The second position refers to an atom that comes later.
        "Atom C 0 0 0\nBond 0 1 S\nAtom C 1 0 0\n",
        // Atoms of unknown elements are not read, so they do not count for bond positions.
        "Atom C 0 0 0\nAtom Xx 1 0 0\nBond 0 1 S\n",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(testing::PrintToString(std::string(body)));
        const std::string path = write("bad.kv", head + body);
        // Both fileOnly settings must give Invalid, so counting the model's atoms never changes
        // the verdict on a bad body.
        EXPECT_EQ(model->getFileStatus(path, true), FileStatus::Invalid);
        EXPECT_EQ(model->getFileStatus(path, false), FileStatus::Invalid);
        KV::Fragment frag;
        EXPECT_NO_THROW(frag = model->loadFrag(path));
        // A bad line anywhere leaves the fragment empty, with nothing partly read.
        EXPECT_TRUE(frag.first.empty() && frag.second.empty());
    }
}

TEST_F(Files, ReaderSkipsWhatItCannotUseAndJudgesOrderByFirstLetter) {
    // Reading goes on past blank and comment lines, keywords not spelled exactly "Atom", unknown
    // elements and unknown keywords; leading spaces, a lowercase element symbol and extra words
    // after the coordinates are accepted.
    const std::string path = write("r.kv", "Korvane\nFileFormatVersion 1\n"
                                           "\n\n"
                                           "# a comment line\n"
                                           "atom C 9 9 9\n"
                                           "Atomic C 9 9 9\n"
                                           "Atom Xx 5 5 5\n"
                                           "  Atom c 0 0 0 extra words\n"
                                           "Atom C 1.5 0 0\n"
                                           "Atom C 3 0 0\n"
                                           "Atom C 4.5 0 0\n"
                                           "Atom O 6 0 0\n"
                                           "Bond 0 1\n"
                                           "Bond 1 2 dOuble\n"
                                           "Bond 2 3 t\n"
                                           "Bond 3 4 Quadruple\n"
                                           "Bond 2 2 S\n"
                                           "Bond 0 1 S\n"
                                           "Bond 1 0 D\n"
                                           "Other 0 1\n");
    EXPECT_EQ(model->getFileStatus(path, true), FileStatus::Ok);
    KV::Fragment frag = model->loadFrag(path);
    ASSERT_EQ(frag.first.size(), 5u);
    // The first atom read is the one with leading spaces, at the origin, so the five atoms are it,
    // the three carbons and the oxygen.
    EXPECT_EQ(frag.first[0]->position, glm::vec3(0.0f));
    EXPECT_EQ(frag.first[4]->element, el("O"));
    // 2-3 triple is refused: atom 2 already carries a single and a double bond. The self-bond
    // and the second and third bonds between atoms 0 and 1 never enter.
    ASSERT_EQ(frag.second.size(), 3u);
    // A bond without an order letter is single, "dOuble" is double by its first letter, and
    // "Quadruple", whose first letter is none of S, D or T, reads as a single bond between atoms 3
    // and 4.
    EXPECT_EQ(frag.second[0]->order, 1);
    EXPECT_EQ(frag.second[1]->order, 2);
    EXPECT_EQ(frag.second[2]->order, 1);
    EXPECT_EQ(frag.second[2]->atom1, frag.first[3]);
    EXPECT_EQ(frag.second[2]->atom2, frag.first[4]);
}

TEST_F(Files, ValenceRefusalsDropTheBondButKeepEveryAtom) {
    // Oxygen has valence 2: its third bond is dropped, the atoms after it are still read.
    const std::string path = write("v.kv", "Korvane\nFileFormatVersion 1\n\n"
                                           "Atom O 0 0 0\nAtom C 1 0 0\nAtom C -1 0 0\n"
                                           "Bond 0 1 D\nBond 0 2 S\n"
                                           "Atom H 0 1 0\nAtom H 0 2 0\nBond 3 4 S\n");
    // Unlike a malformed line, a refused bond does not make the file fail; the rest of it is read.
    KV::Fragment frag = model->loadFrag(path);
    EXPECT_EQ(frag.first.size(), 5u);
    ASSERT_EQ(frag.second.size(), 2u);
    EXPECT_EQ(frag.second[0]->order, 2);
    // The hydrogen pair is the second bond because the refused one left no entry.
    EXPECT_EQ(frag.second[1]->atom1, frag.first[3]);
}

TEST_F(Files, LimitsCountLinesBeginningWithTheKeywords) {
    // The limits come from the fixture's settings, changed here after the model was made.
    settings.maxAtoms = 10;
    settings.maxBonds = 3;
    auto atoms = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "Atom H " + std::to_string(i) + " 0 0\n";
        return s;
    };
    const std::string head = "Korvane\nFileFormatVersion 1\n\n";
    EXPECT_EQ(model->getFileStatus(write("a.kv", head + atoms(10)), true), FileStatus::Ok);
    // Ten atom lines are within the limit of ten; an eleventh gives AtomLimit.
    EXPECT_EQ(model->getFileStatus(write("a.kv", head + atoms(11)), true), FileStatus::AtomLimit);
    // Unknown elements and "Atomic" lines are not read but still count.
    EXPECT_EQ(model->getFileStatus(write("a.kv", head + atoms(10) + "Atomic\n"), true),
              FileStatus::AtomLimit);
    // Four bond lines exceed the limit of three; with eleven atoms as well, AtomLimit is the
    // status reported.
    const std::string bonds = "Bond 0 1\nBond 2 3\nBond 4 5\nBond 6 7\n";
    EXPECT_EQ(model->getFileStatus(write("b.kv", head + atoms(8) + bonds), true),
              FileStatus::BondLimit);
    EXPECT_EQ(model->getFileStatus(write("b.kv", head + atoms(11) + bonds), true),
              FileStatus::AtomLimit);

    // With fileOnly false the model's atoms and bonds count too.
    const std::string path = write("c.kv", head + atoms(6) + "Bond 0 1\n");
    EXPECT_EQ(model->getFileStatus(path, false), FileStatus::Ok);
    for (int i = 0; i < 4; ++i)
        atom("H", {float(i), 5, 0});
    // Four model atoms and six file atoms make ten, still within the limit; the next atom makes
    // eleven.
    EXPECT_EQ(model->getFileStatus(path, false), FileStatus::Ok);
    atom("C", {9, 9, 9});
    EXPECT_EQ(model->getFileStatus(path, false), FileStatus::AtomLimit);
    // With fileOnly true only the file counts, so the same file is Ok.
    EXPECT_EQ(model->getFileStatus(path, true), FileStatus::Ok);
    model->clear();
    KV::AtomPtr c = atom("C", {0, 0, 0});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(model->addBond(c, atom("H", {1, float(i), 0})));
    // Three model bonds and the file's one make four, over the limit of three, while the four
    // model atoms and six file atoms keep the atom count at ten.
    EXPECT_EQ(model->getFileStatus(path, false), FileStatus::BondLimit);
}

// The toolkit sets the user's locale for the process; numbers in files keep their point.
TEST_F(Files, NumbersIgnoreTheProcessLocale) {
    // active() is false when no locale with a decimal comma can be set, and the test then skips.
    kvtest::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    atom("O", {1.5f, -0.25f, 0});
    const std::string path = dir.path() + "/l.kv";
    // Save, check, load and the info text all run under the comma locale; the results are kept and
    // checked only after restore, so a failed assertion cannot leave the locale set.
    const bool saved = model->saveMolecule(path);
    const std::string text = readFile(path);
    const FileStatus status = model->getFileStatus(fixture("ethanol.kv"), true);
    const KV::Fragment frag = model->loadFrag(fixture("ethanol.kv"));
    const std::string mass = model->getInfo()[1];
    locale.restore();

    ASSERT_TRUE(saved);
    EXPECT_NE(text.find("Atom O    1.500   -0.250    0.000\n"), std::string::npos);
    EXPECT_EQ(status, FileStatus::Ok);
    ASSERT_EQ(frag.first.size(), 9u);
    EXPECT_EQ(frag.first[0]->position, glm::vec3(-0.748f, -0.015f, 0.024f));
    // The mass line for the single oxygen atom must also use a point.
    EXPECT_EQ(mass, "Mass: 15.999");
}

TEST_F(Files, UnreadableFilesGiveEmptyFragments) {
    // A missing file, a directory and an endless device each give an empty fragment rather than an
    // error.
    KV::Fragment frag = model->loadFrag(dir.path() + "/absent.kv");
    EXPECT_TRUE(frag.first.empty() && frag.second.empty());
    frag = model->loadFrag(dir.path());
    EXPECT_TRUE(frag.first.empty() && frag.second.empty());
    frag = model->loadFrag("/dev/zero");
    EXPECT_TRUE(frag.first.empty() && frag.second.empty());
}

} // namespace
