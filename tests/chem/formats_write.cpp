// Writing exchange formats: round trips, layouts, large molecules and safe file replacement.
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

using kvchem::fixture;
using kvchem::orders;

// Tests that molecules written to each exchange format come out readable and correct. Some tests
// write each format, read it back and compare atom by atom. Others check fixed-column layouts
// field by field, check that decimal points are used under a comma locale, and check that a failed
// write leaves the old file in place with nothing else beside it. Small helpers look a format up
// by id (the id must be registered, since the pointer is dereferenced unchecked), build write
// options, split text into lines and write to a string. writeMolecule and writeMoleculeFile return
// an empty string on success and the error text otherwise. Each test builds its own model from
// fresh settings, and the tests that touch disk work inside a scratch directory.
const KV::IO::Format& format(const char* id) {
    return *KV::IO::formatById(id);
}

// Only title, charge, multiplicity and keywords are set; every other option keeps its default.
KV::IO::WriteOptions quantum(const std::string& title, int charge, int multiplicity,
                             const std::string& keywords) {
    KV::IO::WriteOptions o;
    o.title = title;
    o.charge = charge;
    o.multiplicity = multiplicity;
    o.keywords = keywords;
    return o;
}

KV::IO::WriteOptions titled(const std::string& title) {
    KV::IO::WriteOptions o;
    o.title = title;
    return o;
}

// std::getline yields no piece after a final newline, so "a\n\n" gives {"a", ""}: a trailing blank
// line shows up as one empty element, which the Gaussian test counts on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// EXPECT rather than ASSERT, so a failed write still returns whatever text was produced and the
// calling test goes on to check it.
std::string write(const char* id, const KV::Fragment& f, const KV::IO::WriteOptions& o = {}) {
    std::ostringstream out;
    EXPECT_EQ(KV::IO::writeMolecule(out, format(id), f, o), "");
    return out.str();
}

// Atoms in order with their elements and (to the format's precision) positions; bonds with their
// ends and orders, in any order.
void expectSameMolecule(const KV::Fragment& a, const KV::Fragment& b, float tolerance,
                        bool compareOrders) {
    // Asserted first so the loop below never indexes past the shorter atom list.
    ASSERT_EQ(a.first.size(), b.first.size());
    for (size_t i = 0; i < a.first.size(); ++i) {
        EXPECT_EQ(a.first[i]->element, b.first[i]->element) << i;
        EXPECT_NEAR(a.first[i]->position.x, b.first[i]->position.x, tolerance) << i;
        EXPECT_NEAR(a.first[i]->position.y, b.first[i]->position.y, tolerance) << i;
        EXPECT_NEAR(a.first[i]->position.z, b.first[i]->position.z, tolerance) << i;
    }
    // Each bond becomes its two atom indices in its own fragment's atom list, smaller first, so a
    // bond stored as 4–1 and read back as 1–4 match. With the order included, atoms at indices 4
    // and 1 joined by a double bond give "1-4:2". A multiset keeps duplicate bonds counted.
    auto key = [](const KV::Fragment& f, const KV::BondPtr& bond, bool withOrder) {
        auto pos = [&](const KV::AtomPtr& atom) {
            return size_t(std::find(f.first.begin(), f.first.end(), atom) - f.first.begin());
        };
        size_t p = pos(bond->atom1), q = pos(bond->atom2);
        return std::to_string(std::min(p, q)) + "-" + std::to_string(std::max(p, q)) +
               (withOrder ? ":" + std::to_string(bond->order) : "");
    };
    std::multiset<std::string> ka, kb;
    for (const auto& bond : a.second)
        ka.insert(key(a, bond, compareOrders));
    for (const auto& bond : b.second)
        kb.insert(key(b, bond, compareOrders));
    EXPECT_EQ(ka, kb);
}

// Each fixture is written to a file under the format's first extension, read back from that file
// and compared with the source. The tolerance follows the precision each format stores.
TEST(FormatsWrite, RoundTripsKeepWhatEachFormatHolds) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // Single, double and triple bonds, a ring and a halogen.
    KV::IO::ReadResult source =
        KV::IO::readMoleculeFile(fixture("propiolamide-obabel.sdf"), *model);
    ASSERT_TRUE(source.ok());
    KV::IO::ReadResult ring = KV::IO::readMoleculeFile(fixture("phenol-obabel.mol2"), *model);
    ASSERT_TRUE(ring.ok());
    struct Case {
        const char* id;
        float tolerance;
        bool bonds, orders;
    } cases[] = {
        {"mol", 1e-4f, true, true},   {"sdf", 1e-4f, true, true}, {"pdb", 1e-3f, true, true},
        {"xyz", 1e-6f, false, false}, {"kv", 1e-3f, true, true},
    };
    // The same file name is reused for both fixtures, so the second write of a format replaces the
    // first.
    kvchem::Scratch dir;
    for (const KV::Fragment* frag : {&source.fragment, &ring.fragment}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const std::string path = dir.path(std::string("out.") + format(c.id).extensions[0]);
            ASSERT_EQ(KV::IO::writeMoleculeFile(path, format(c.id), *frag, titled("name")), "");
            KV::IO::ReadResult back = KV::IO::readMoleculeFile(path, *model);
            ASSERT_TRUE(back.ok()) << back.error;
            // XYZ stores no bonds, so only the atoms are compared for it.
            if (c.bonds) {
                expectSameMolecule(*frag, back.fragment, c.tolerance, c.orders);
            } else {
                // The bond lists are replaced by empty ones so both sides compare as bond-free.
                expectSameMolecule({frag->first, {}}, {back.fragment.first, {}}, c.tolerance,
                                   false);
            }
            // Reading the native format back may produce notes; every other format must read back
            // without any.
            if (std::string(c.id) != "kv") {
                EXPECT_TRUE(back.notes.empty()) << back.notesText();
            }
        }
    }
}

// 1200 atoms exceed the 999 that V2000 counts allow, so the writer must use V3000.
TEST(FormatsWrite, MdlSwitchesToV3000AboveNineHundredNinetyNineAtoms) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // A long chain of carbon atoms, 1.5 apart, with single bonds.
    KV::Fragment chain;
    for (int i = 0; i < 1200; ++i) {
        chain.first.push_back(
            KV::Atom::create(model->findElementByName("C"), {1.5f * float(i), 0.0f, 0.0f}));
        if (i > 0)
            chain.second.push_back(
                KV::Bond::create(chain.first[size_t(i - 1)], chain.first.back()));
    }
    const std::string text = write("sdf", chain);
    EXPECT_NE(text.find("V3000"), std::string::npos);
    // 1200 atoms in a chain give 1199 bonds in the V3000 counts line.
    EXPECT_NE(text.find("M  V30 COUNTS 1200 1199 0 0 0"), std::string::npos);
    // The last 12 characters are "M  END", a newline, "$$$$" and a newline, which shows the record
    // is closed as an SDF entry.
    EXPECT_EQ(text.substr(text.size() - 12), "M  END\n$$$$\n");
    std::istringstream in(text);
    KV::IO::ReadResult back = KV::IO::readMolecule(in, format("sdf"), *model);
    ASSERT_TRUE(back.ok()) << back.error;
    expectSameMolecule(chain, back.fragment, 1e-3f, true);

    // Keeping the first 998 bonds keeps only bonds between atoms 0 to 998, so no bond refers to a
    // dropped atom. 999 atoms is the largest count still written as V2000.
    chain.first.resize(999);
    chain.second.resize(998);
    EXPECT_NE(write("mol", chain).find(" V2000"), std::string::npos);

    // Coordinates too wide for the V2000 columns go to V3000 as well, and read back.
    KV::Fragment far{{KV::Atom::create(model->findElementByName("C"), {2.5e9f, -1.0f, 0.5f})}, {}};
    const std::string text2 = write("mol", far);
    EXPECT_NE(text2.find("V3000"), std::string::npos);
    std::istringstream in2(text2);
    KV::IO::ReadResult back2 = KV::IO::readMolecule(in2, format("mol"), *model);
    ASSERT_TRUE(back2.ok()) << back2.error;
    // The exact value survives the round trip, so the V3000 coordinate is not clipped to a fixed
    // width.
    EXPECT_FLOAT_EQ(back2.fragment.first[0]->position.x, 2.5e9f);
}

// The molecule has no hydrogens and is written with no implicit hydrogens. The valence field
// records each atom's bond-order sum so a reader does not fill up its free valences.
TEST(FormatsWrite, MdlAndCmlMarkAtomsSoReadersAddNoHydrogens) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    // C=C-O with no hydrogens, and a lone nitrogen.
    auto c1 = KV::Atom::create(model->findElementByName("C"), {0, 0, 0});
    auto c2 = KV::Atom::create(model->findElementByName("C"), {1.34f, 0, 0});
    auto o = KV::Atom::create(model->findElementByName("O"), {2, 1, 0});
    auto n = KV::Atom::create(model->findElementByName("N"), {5, 5, 5});
    KV::Fragment f{{c1, c2, o, n}, {KV::Bond::create(c1, c2, 2), KV::Bond::create(c2, o, 1)}};
    auto mol = lines(write("mol", f));
    // 11 lines: three header lines, the counts line, four atoms, two bonds and M  END.
    ASSERT_EQ(mol.size(), 11u);
    // The valence field, columns 49-51.
    EXPECT_EQ(mol[4].substr(48, 3), "  2");
    EXPECT_EQ(mol[5].substr(48, 3), "  3");
    EXPECT_EQ(mol[6].substr(48, 3), "  1");
    EXPECT_EQ(mol[7].substr(48, 3), " 15");
    const std::string cml = write("cml", f);
    // CML carries the same information as an explicit hydrogenCount of 0.
    EXPECT_NE(cml.find("<atom id=\"a1\" elementType=\"C\" hydrogenCount=\"0\""), std::string::npos);
    EXPECT_NE(cml.find("<bond atomRefs2=\"a1 a2\" order=\"2\"/>"), std::string::npos);

    // A saturated molecule needs no marks.
    KV::IO::ReadResult ethanol = KV::IO::readMoleculeFile(fixture("ethanol-rdkit.mol"), *model);
    // Only lines longer than 60 characters are checked; in this layout those are the atom lines,
    // and "  0" there means no valence is given.
    for (const std::string& line : lines(write("mol", ethanol.fragment)))
        if (line.size() > 60) {
            EXPECT_EQ(line.substr(48, 3), "  0") << line;
        }
}

// PDB atoms are written as HETATM records 78 characters wide, ending with the element
// right-justified in the last two columns.
TEST(FormatsWrite, PdbAndXyzLayouts) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("propiolamide-obabel.sdf"), *model);
    ASSERT_TRUE(r.ok());
    auto pdb = lines(write("pdb", r.fragment, titled("propiolamide")));
    size_t hetatm = 0, conect = 0;
    for (const std::string& l : pdb) {
        if (l.rfind("HETATM", 0) == 0) {
            ++hetatm;
            ASSERT_EQ(l.size(), 78u) << l;
            const std::string element = l.substr(76, 2);
            EXPECT_TRUE(element == " C" || element == " N" || element == " O" || element == " H")
                << l;
        }
        conect += l.rfind("CONECT", 0) == 0;
    }
    // The propiolamide fixture has 8 atoms. Its 7 bonds set only a lower bound on the CONECT
    // lines.
    EXPECT_EQ(hetatm, 8u);
    EXPECT_GE(conect, 7u);
    EXPECT_EQ(pdb.front(), "COMPND    propiolamide");
    EXPECT_EQ(pdb.back(), "END");

    auto xyz = lines(write("xyz", r.fragment, titled("propiolamide")));
    // 10 lines: the atom count, the title line and one line per atom.
    ASSERT_EQ(xyz.size(), 10u);
    EXPECT_EQ(xyz[0], "8");
    EXPECT_EQ(xyz[1], "propiolamide");
    std::istringstream atom(xyz[2]);
    std::string symbol;
    double x, y, z;
    // An atom line must parse as a symbol followed by three numbers.
    EXPECT_TRUE(atom >> symbol >> x >> y >> z);
    EXPECT_EQ(symbol, "C");
}

// Gaussian and ORCA inputs are written from water and checked line by line, first with the default
// route, charge and multiplicity, then with options.
TEST(FormatsWrite, QuantumChemistryInputsFollowTheirLayouts) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult water = KV::IO::readMoleculeFile(fixture("water-two-frames.xyz"), *model);
    ASSERT_TRUE(water.ok());

    auto g = lines(write("gaussian", water.fragment, titled("water")));
    // Nine lines: route, blank, title, blank, charge and multiplicity, three atoms and a closing
    // blank line.
    ASSERT_EQ(g.size(), 9u);
    EXPECT_EQ(g[0], "# B3LYP/6-31G(d) Opt");
    EXPECT_EQ(g[1], "");
    EXPECT_EQ(g[2], "water");
    EXPECT_EQ(g[3], "");
    EXPECT_EQ(g[4], "0 1");
    EXPECT_EQ(g[5].substr(0, 2), "O ");
    EXPECT_EQ(g[8], "") << "ends with a blank line";

    const KV::IO::WriteOptions cation = quantum("", 1, 2, "# HF/STO-3G SP");
    g = lines(write("gaussian", water.fragment, cation));
    EXPECT_EQ(g[0], "# HF/STO-3G SP");
    EXPECT_FALSE(g[2].empty()) << "the title may not be empty";
    EXPECT_EQ(g[4], "1 2");
    // Keywords without the leading mark get it.
    g = lines(write("gaussian", water.fragment, quantum("t", 0, 1, "MP2/cc-pVDZ\nFreq")));
    EXPECT_EQ(g[0], "# MP2/cc-pVDZ Freq");

    auto o = lines(write("orca", water.fragment, titled("water")));
    // Six lines: keywords, the "* xyz charge multiplicity" header, three atoms and the closing
    // "*".
    ASSERT_EQ(o.size(), 6u);
    EXPECT_EQ(o[0], "! B3LYP def2-SVP Opt");
    EXPECT_EQ(o[1], "* xyz 0 1");
    EXPECT_EQ(o[2].substr(0, 2), "O ");
    EXPECT_EQ(o[5], "*");
    o = lines(write("orca", water.fragment, quantum("", -1, 2, "HF def2-TZVP")));
    EXPECT_EQ(o[0], "! HF def2-TZVP");
    EXPECT_EQ(o[1], "* xyz -1 2");

    // Charge and multiplicity that cannot go together are refused.
    struct Bad {
        // For water (10 electrons): charge 0 with multiplicity 2 has the wrong parity; charge 1
        // leaves 9 electrons, which cannot be a singlet; multiplicity 0 is no multiplicity; 13
        // needs 12 unpaired electrons out of 10; charge 11 leaves -1 electrons.
        int charge, multiplicity;
    } bad[] = {{0, 2}, {1, 1}, {0, 0}, {0, 13}, {11, 1}};
    for (const Bad& b : bad) {
        std::ostringstream out;
        EXPECT_NE(KV::IO::writeMolecule(out, format("orca"), water.fragment,
                                        quantum("", b.charge, b.multiplicity, "")),
                  "")
            << b.charge << " " << b.multiplicity;
    }
}

TEST(FormatsWrite, NumbersUseADecimalPointUnderAnyLocale) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("ethanol-rdkit.mol"), *model);
    ASSERT_TRUE(r.ok());
    // The string setlocale returns can be overwritten by later calls, so it is copied before the
    // locale is changed.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    bool comma = false;
    // Locale names differ between systems; the first one that installs and uses a comma as the
    // decimal point is kept.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
            comma = true;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale installed";
    // Every writer must ignore the C locale's decimal point and produce no comma at all.
    for (const char* id : {"mol", "pdb", "xyz", "cml", "gaussian", "orca", "kv"})
        EXPECT_EQ(write(id, r.fragment).find(','), std::string::npos) << id;
    std::ostringstream sdf;
    // The SDF is also read back under the comma locale, so the reader must not depend on the
    // locale either.
    KV::IO::writeMolecule(sdf, format("sdf"), r.fragment, {});
    std::istringstream in(sdf.str());
    KV::IO::ReadResult back = KV::IO::readMolecule(in, format("sdf"), *model);
    // The locale is restored before the ASSERT, so a failure does not leave it changed for later
    // tests.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_NEAR(back.fragment.first[1]->position.x, r.fragment.first[1]->position.x, 1e-4f);
}

TEST(FormatsWrite, AFailedWriteLeavesTheOldFileAndNoOther) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("ethanol-rdkit.mol"), *model);
    ASSERT_TRUE(r.ok());
    kvchem::Scratch dir;
    const std::string path = dir.path("old.gjf");
    std::ofstream(path) << "old contents\n";
    // Refused before anything is written: an impossible multiplicity.
    EXPECT_NE(
        KV::IO::writeMoleculeFile(path, format("gaussian"), r.fragment, quantum("", 0, 2, "")), "");
    EXPECT_EQ(kvchem::readFile(path), "old contents\n");
    // One entry in the directory means the refused write left behind no temporary or partial file
    // beside the old one.
    EXPECT_EQ(dir.count(), 1u);
    // Nothing to write.
    EXPECT_NE(KV::IO::writeMoleculeFile(dir.path("empty.sdf"), format("sdf"), {}, {}), "");
    EXPECT_EQ(dir.count(), 1u);
    // A directory that cannot be written to.
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir.path("locked"));
        // Read and search but no write permission, so no file can be created inside the directory.
        std::filesystem::permissions(dir.path("locked"), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
        EXPECT_NE(
            KV::IO::writeMoleculeFile(dir.path("locked/x.sdf"), format("sdf"), r.fragment, {}), "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path("locked")));
    }
    // A successful write replaces the file and keeps its permissions.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    EXPECT_EQ(KV::IO::writeMoleculeFile(path, format("gaussian"), r.fragment, {}), "");
    // The new contents start with the Gaussian route mark.
    EXPECT_EQ(kvchem::readFile(path).substr(0, 1), "#");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// Writing through a symbolic link writes the file it leads to, as opening it would, whether that
// file exists yet or not; the link stays a link. A loop of links is refused.
TEST(FormatsWrite, SymbolicLinksAreFollowedToTheirTargets) {
    namespace fs = std::filesystem;
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(fixture("ethanol-rdkit.mol"), *model);
    ASSERT_TRUE(r.ok());
    kvchem::Scratch dir;
    fs::create_directory(dir.path("sub"));
    // Cases run in order and build on each other. The first case creates new.sdf through a
    // dangling link. The chain case then goes through that link to the same file.
    struct Case {
        const char* link;
        const char* leadsTo; // as written in the link
        const char* target;  // the file that must be written
    } cases[] = {
        {"dangling.sdf", "new.sdf", "new.sdf"},
        {"into-sub.xyz", "sub/inner.xyz", "sub/inner.xyz"},
        {"chain.pdb", "dangling.sdf", "new.sdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.leadsTo, dir.path(c.link));
        // The format comes from the link's own name, so the chain case writes PDB text into
        // new.sdf.
        const KV::IO::Format& f = *KV::IO::formatForPath(c.link);
        EXPECT_EQ(KV::IO::writeMoleculeFile(dir.path(c.link), f, r.fragment, {}), "");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path(c.link))));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path(c.target))));
        EXPECT_FALSE(kvchem::readFile(dir.path(c.target)).empty());
    }
    // Two links point at each other, so resolving either never reaches a file.
    fs::create_symlink("loop-b.sdf", dir.path("loop-a.sdf"));
    fs::create_symlink("loop-a.sdf", dir.path("loop-b.sdf"));
    EXPECT_NE(KV::IO::writeMoleculeFile(dir.path("loop-a.sdf"), format("sdf"), r.fragment, {}), "");
    // The refused write leaves the loop link as a link and does not replace it with a file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("loop-a.sdf"))));
}

TEST(FormatsWrite, TheRegistryDescribesEveryFormatOnce) {
    std::set<std::string> ids, extensions;
    for (const auto& f : KV::IO::formats()) {
        // Ids must be unique, and every extension must be unique across all formats, so an
        // extension maps to at most one format.
        EXPECT_TRUE(ids.insert(f.id).second) << f.id;
        EXPECT_TRUE(f.canRead || f.canWrite) << f.id;
        for (const auto& e : f.extensions)
            EXPECT_TRUE(extensions.insert(e).second) << e;
    }
    EXPECT_EQ(KV::IO::formatById("sdf")->mimeType, "chemical/x-mdl-sdfile");
    EXPECT_EQ(KV::IO::formatById("kv")->mimeType, "application/x-korvane");
    // One filter entry per format, with the readable ones first in one entry.
    EXPECT_EQ(KV::IO::readFilter().substr(0, 37), "All molecule files (*.kv;*.mol;*.sdf;");
    const std::string rf = KV::IO::readFilter();
    // Filter entries are description|pattern pairs joined by '|', so k entries hold 2k-1 bars. For
    // example, 5 bars give (5+1)/2 = 3 entries.
    const size_t readEntries = size_t(std::count(rf.begin(), rf.end(), '|') + 1) / 2;
    EXPECT_EQ(readEntries, KV::IO::readFilterFormats().size());
    const std::string wf = KV::IO::writeFilter();
    EXPECT_EQ(size_t(std::count(wf.begin(), wf.end(), '|') + 1) / 2,
              KV::IO::writeFilterFormats().size());
    // Each entry's description lists the patterns that follow it.
    EXPECT_NE(wf.find("Gaussian input (*.gjf;*.com)|*.gjf;*.com"), std::string::npos);
}

} // namespace
