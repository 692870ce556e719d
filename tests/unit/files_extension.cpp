// The molecule file's extension: elements beyond the configuration, formal charges and residue
// records, written only when a molecule has them and read back exactly; files without the
// extension read as they always did.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/KvFile.h"
#include "model_fixture.h"

namespace {

using KV::FileStatus;

// Each test builds atoms in the model m, turns them into text with the stream writer or into files
// with the model's own save, and reads them back; dir holds those files and is a new directory for
// each test.
class FileExtension : public kvtest::ModelTest {
  protected:
    kvtest::TempDir dir;

    // A writer failure marks the test failed but the text produced is still returned, so the
    // caller's comparison shows what was written.
    std::string write(const KV::AtomVector& atoms, const KV::BondVector& bonds) {
        std::ostringstream out;
        EXPECT_TRUE(KV::writeKvFile(out, atoms, bonds));
        return out.str();
    }
    // The file's status and, when Ok, its fragment; the reason of an Invalid one.
    FileStatus read(const std::string& text, KV::Fragment* out, std::string* reason = nullptr) {
        // The first pass reads into no fragment and only judges the text and fills reason; it has
        // its own stream because reading consumes it.
        std::istringstream check(text);
        FileStatus status = KV::readKvFile(check, *m, true, nullptr, reason);
        // The fragment is filled only for an Ok file, by a second read of the same text that must
        // agree; on any other status out is left as it was.
        if (status == FileStatus::Ok && out) {
            std::istringstream in(text);
            EXPECT_EQ(KV::readKvFile(in, *m, true, out), FileStatus::Ok);
        }
        return status;
    }
    // Fills every field that a Residue line carries, in the order the line writes them.
    static std::shared_ptr<const KV::Residue> residue(std::string atom, std::string name,
                                                      int32_t number, std::string insertion,
                                                      std::string chain, bool hetero,
                                                      float occupancy, float bFactor) {
        auto r = std::make_shared<KV::Residue>();
        r->atomName = std::move(atom);
        r->residueName = std::move(name);
        r->residueNumber = number;
        r->insertionCode = std::move(insertion);
        r->chain = std::move(chain);
        r->hetero = hetero;
        r->occupancy = occupancy;
        r->bFactor = bFactor;
        return r;
    }
};

// The header lines every test text begins with; in a file with the extension, the Extension line
// takes the place of the blank line that would follow.
const char* const HEAD = "Korvane\nFileFormatVersion 1\n";

TEST_F(FileExtension, WrittenOnlyWhenTheMoleculeNeedsIt) {
    KV::AtomPtr c = add(C);
    KV::AtomPtr o = add(O, {1.25f, 0, 0});
    bond(c, o, 2);
    // Plain: exactly the format as it always was.
    EXPECT_EQ(write(m->atoms, m->bonds), std::string(HEAD) +
                                             "\nAtom C    0.000    0.000    0.000\n"
                                             "Atom O    1.250    0.000    0.000\n\nBond 0 1 D\n");

    // The glycine zwitterion's ends and a copper ion, as the extension writes them.
    KV::AtomPtr n = add(N, {-1.5f, 0, 0});
    // Copper is found with findAnyElement because it lies beyond the configured elements, as the
    // reading test below shows by skipping it in a plain file.
    KV::AtomPtr cu = add(m->findAnyElement("Cu"), {4, 0, 0});
    bond(n, c);
    o->charge = -1;
    n->charge = 1;
    cu->charge = 2;
    n->residue = residue("N", "GLY", 1, "", "A", false, 1.0f, 12.5f);
    cu->residue = residue("CU", "CU", -12, "B", "A", true, 0.25f, 30.125f);
    // Charge and Residue lines follow the bonds, grouped by atom in atom order and naming atoms by
    // position: O is atom 1, so its charge -1 becomes "Charge 1 -1", and positive charges carry a
    // plus sign. Carbon has neither and gets no line; occupancy 1.0 and B-factor 12.5 are written
    // without trailing zeros.
    EXPECT_EQ(write(m->atoms, m->bonds),
              std::string(HEAD) +
                  "Extension 1\n"
                  "Atom C    0.000    0.000    0.000\n"
                  "Atom O    1.250    0.000    0.000\n"
                  "Atom N   -1.500    0.000    0.000\n"
                  "Atom Cu    4.000    0.000    0.000\n\n"
                  "Bond 0 1 D\nBond 2 0 S\n\n"
                  "Charge 1 -1\n"
                  "Charge 2 +1\n"
                  "Residue 2 atom=N residue=GLY number=1 insertion= chain=A hetero=0 "
                  "occupancy=1 bfactor=12.5\n"
                  "Charge 3 +2\n"
                  "Residue 3 atom=CU residue=CU number=-12 insertion=B chain=A hetero=1 "
                  "occupancy=0.25 bfactor=30.125\n");
}

TEST_F(FileExtension, RoundTripKeepsEveryRecordThroughTheModelsFileOperations) {
    KV::ElementPtr se = m->findAnyElement("Se");
    KV::ElementPtr cu = m->findAnyElement("Cu");
    // Hydronium's third bond is allowed only once its charge is known: the charge line comes
    // after the bonds.
    KV::AtomPtr o = add(O);
    o->charge = 1;
    KV::AtomPtr h1 = add(H, {0.96f, 0, 0}), h2 = add(H, {0, 0.96f, 0}), h3 = add(H, {0, 0, 0.96f});
    bond(o, h1);
    bond(o, h2);
    bond(o, h3);
    KV::AtomPtr s = add(se, {3, 0, 0});
    KV::AtomPtr c = add(C, {4.9f, 0, 0});
    bond(s, c);
    KV::AtomPtr copper = add(cu, {3, 2.5f, 0});
    bond(copper, s);
    copper->charge = 2;
    // Edge values the reader must accept and keep: a residue number of 999999 (one more is refused
    // below), a two-letter chain, zero occupancy and a negative B-factor; the next residue has a
    // negative number and an empty insertion code and chain.
    s->residue = residue("SE1", "SEMET", 999999, "Z", "AB", true, 0.0f, -9999.0f);
    c->residue = residue("CE", "SEMET", -99999, "", "", false, 0.333f, 1.0e-3f);

    const std::string path = dir.path() + "/wide.kv";
    // The whole trip goes through the model: save, check with fileOnly true, then load.
    ASSERT_TRUE(m->saveMolecule(path));
    ASSERT_EQ(m->getFileStatus(path, true), FileStatus::Ok);
    KV::Fragment back = m->loadFrag(path);
    ASSERT_EQ(back.first.size(), m->atoms.size());
    ASSERT_EQ(back.second.size(), m->bonds.size());
    for (size_t i = 0; i < back.first.size(); ++i) {
        SCOPED_TRACE(i);
        const KV::Atom& a = *m->atoms[i];
        const KV::Atom& b = *back.first[i];
        EXPECT_EQ(b.element, a.element);
        EXPECT_EQ(b.charge, a.charge);
        // Presence must match before the records are compared, so an absent residue is never
        // dereferenced.
        ASSERT_EQ(bool(b.residue), bool(a.residue));
        if (a.residue) {
            EXPECT_EQ(*b.residue, *a.residue);
        }
    }
    // Positions follow the order of adding: the oxygen and its three hydrogens are 0 to 3,
    // selenium 4, carbon 5 and copper 6.
    EXPECT_EQ(back.first[4]->element, se);
    EXPECT_EQ(back.first[6]->element, cu);
    EXPECT_EQ(back.first[0]->charge, 1);
}

TEST_F(FileExtension, WithoutTheExtensionLineFilesReadAsTheyAlwaysDid) {
    // Charge and residue lines are unknown lines; an unconfigured element is skipped, and a
    // late extension line is an unknown line too.
    KV::Fragment frag;
    // The first body has no Extension line at all; in the second it comes after an atom line, so
    // it does not count and the rest reads as a plain file.
    for (const char* body : {"\nAtom N 0 0 0\nAtom Cu 1 0 0\nCharge 0 +1\n"
                             "Residue 0 atom=N residue=GLY number=1 insertion= chain=A hetero=0 "
                             "occupancy=1 bfactor=0\n",
                             "\nAtom N 0 0 0\nExtension 1\nAtom Cu 1 0 0\nCharge 0 +1\n"}) {
        SCOPED_TRACE(body);
        ASSERT_EQ(read(std::string(HEAD) + body, &frag), FileStatus::Ok);
        // Only the nitrogen is read; copper is skipped, and the ignored Charge and Residue lines
        // leave its charge at 0 and give it no residue.
        ASSERT_EQ(frag.first.size(), 1u);
        EXPECT_EQ(frag.first[0]->element, N);
        EXPECT_EQ(frag.first[0]->charge, 0);
        EXPECT_FALSE(frag.first[0]->residue);
    }
}

// Anything of the extension that does not fit makes the file invalid, with a reason that names
// the line; nothing of it is read.
TEST_F(FileExtension, BadRecordsMakeTheFileInvalidWithTheReason) {
    // A valid opening: the Extension line, two atoms at positions 0 and 1 and one bond, so each
    // case below fails only on the line it adds.
    const std::string atoms = "Extension 1\nAtom N 0 0 0\nAtom C 1.4 0 0\nBond 0 1 S\n";
    // A complete, valid set of residue fields for cases that need a well-formed Residue line.
    const std::string fields = "atom=CA residue=ALA number=7 insertion= chain=A hetero=0 "
                               "occupancy=1 bfactor=20";
    struct Case {
        std::string body;
        const char* reason; // the start of the reason after "line N: "
    } cases[] = {
        {"Extension 1\nAtom Xx 0 0 0\n", "unknown element \"Xx\""},
        {atoms + "Charge 0 +9\n", "charge \"+9\""},
        {atoms + "Charge 0 -9\n", "charge \"-9\""},
        {atoms + "Charge 0 0\n", "charge \"0\""},
        {atoms + "Charge 0 one\n", "charge \"one\""},
        {atoms + "Charge 0 1.5\n", "charge \"1.5\""},
        {atoms + "Charge 0\n", "a charge line"},
        {atoms + "Charge 0 1 2\n", "a charge line"},
        {atoms + "Charge 2 +1\n", "charge for atom \"2\""},
        {atoms + "Charge -1 +1\n", "charge for atom \"-1\""},
        {"Extension 1\nCharge 0 +1\nAtom N 0 0 0\n", "charge for atom \"0\""},
        {atoms + "Charge 1 +1\nCharge 1 -1\n", "a second charge for atom 1"},
        {atoms + "Residue 0 " + fields + "\nResidue 0 " + fields + "\n",
         "a second residue for atom 0"},
        {atoms + "Residue 0 atom=CA\n", "a residue line"},
        {atoms + "Residue 0 atom=CAXYZ residue=ALA number=7 insertion= chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "Atom name \"CAXYZ\""},
        {atoms + "Residue 0 atom=CA residue=ALANIN number=7 insertion= chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "Residue name \"ALANIN\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion=AB chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "Insertion code \"AB\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=1000000 insertion= chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "residue number \"1000000\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion= chain=A hetero=2 "
                 "occupancy=1 bfactor=20\n",
         "hetero \"2\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion= chain=A hetero=0 "
                 "occupancy=1.5 bfactor=20\n",
         "Occupancy"},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion= chain=A hetero=0 "
                 "occupancy=1 bfactor=nan\n",
         "B-factor \"nan\""},
        {atoms + "Residue 0 atom=CA atom=CB number=7 insertion= chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "unknown or repeated residue field \"atom=CB\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion= chain=A hetero=0 "
                 "occupancy=1 temperature=20\n",
         "unknown or repeated residue field \"temperature=20\""},
        {atoms + "Residue 0 atom=CA residue=ALA number=7 insertion chain=A hetero=0 "
                 "occupancy=1 bfactor=20\n",
         "unknown or repeated residue field \"insertion\""},
        {"Extension one\nAtom N 0 0 0\n", "the extension line"},
        {"Extension 0\nAtom N 0 0 0\n", "the extension line"},
        {"Extension\nAtom N 0 0 0\n", "the extension line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string text = std::string(HEAD) + c.body;
        std::string reason;
        // No fragment is asked for, so only the status and the reason come back.
        EXPECT_EQ(read(text, nullptr, &reason), FileStatus::Invalid);
        // The reason must start with "line " and contain ": "; only the part after the first ": "
        // is compared, and only for the length of the expected text, so the wording after it may
        // vary.
        const size_t colon = reason.find(": ");
        ASSERT_NE(colon, std::string::npos) << reason;
        EXPECT_EQ(reason.rfind("line ", 0), 0u) << reason;
        EXPECT_EQ(reason.substr(colon + 2, std::string(c.reason).size()), c.reason) << reason;

        // The model's own reader gives nothing at all.
        const std::string path = dir.path() + "/bad.kv";
        // The same text as a file, written in binary so line ends stay as given.
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(m->getFileStatus(path, true), FileStatus::Invalid);
        // loadFrag gives an empty fragment: not even the atoms before the bad line are kept.
        EXPECT_TRUE(m->loadFrag(path).first.empty());
    }

    // The line number counts from the top of the file.
    std::string reason;
    read(std::string(HEAD) + atoms + "Charge 0 +9\n", nullptr, &reason);
    EXPECT_EQ(reason.rfind("line 7: ", 0), 0u) << reason;
    // A later extension than this reader knows is a newer version.
    EXPECT_EQ(read(std::string(HEAD) + "Extension 2\nAtom N 0 0 0\n", nullptr),
              FileStatus::NewerVersion);
}

} // namespace
