// Korvane's own files through the format registry keep charges, residues and elements beyond the
// configuration, and say why a file with a bad record cannot be read.
#include <sstream>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

// The native format, found by its id "kv" in the same registry that serves the other formats.
const KV::IO::Format& native() {
    return *KV::IO::formatById("kv");
}

TEST(FormatsNativeExtension, WrittenAndReadThroughTheRegistry) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::Fragment f;
    // Each call appends an atom with its charge and returns its pointer, so bonds and the residue
    // can refer to it later.
    auto add = [&](const char* symbol, glm::vec3 p, int32_t charge) {
        f.first.push_back(KV::Atom::create(model->findAnyElement(symbol), p));
        f.first.back()->charge = charge;
        return f.first.back();
    };
    // Copper(II) sulfate as ions, and a residue on the copper.
    KV::AtomPtr cu = add("Cu", {4, 0, 0}, 2);
    KV::AtomPtr s = add("S", {0, 0, 0}, 0);
    for (glm::vec3 d : {glm::vec3(1.5f, 0, 0), glm::vec3(-1.5f, 0, 0), glm::vec3(0, 1.5f, 0),
                        glm::vec3(0, -1.5f, 0)}) {
        // The two oxygens on the x axis get charge -1 and single bonds, and the two on the y axis
        // charge 0 and double bonds: the sulfate's -2 balances copper's +2.
        KV::AtomPtr o = add("O", d, d.x != 0 ? -1 : 0);
        f.second.push_back(KV::Bond::create(s, o, d.x != 0 ? 1 : 2));
    }
    // The residue also sets chain and hetero, so these fields take part in the comparison at the
    // end.
    auto r = std::make_shared<KV::Residue>();
    r->atomName = "CU";
    r->residueName = "CU";
    r->residueNumber = 501;
    r->chain = "A";
    r->hetero = true;
    cu->residue = r;

    std::ostringstream out;
    ASSERT_EQ(KV::IO::writeMolecule(out, native(), f, {}), "");
    std::istringstream in(out.str());
    KV::IO::ReadResult back = KV::IO::readMolecule(in, native(), *model);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.fragment.first.size(), f.first.size());
    ASSERT_EQ(back.fragment.second.size(), f.second.size());
    for (size_t i = 0; i < f.first.size(); ++i) {
        SCOPED_TRACE(i);
        // Elements and charges are compared by index, which relies on the atom order surviving the
        // round trip.
        EXPECT_EQ(back.fragment.first[i]->element, f.first[i]->element);
        EXPECT_EQ(back.fragment.first[i]->charge, f.first[i]->charge);
    }
    ASSERT_TRUE(back.fragment.first[0]->residue);
    // The residue read back must equal the one written, compared by the type's own equality.
    EXPECT_EQ(*back.fragment.first[0]->residue, *r);
}

TEST(FormatsNativeExtension, ABadRecordIsRefusedWithItsReason) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    std::istringstream in("Korvane\nFileFormatVersion 1\nExtension 1\nAtom Xq 0 0 0\n");
    KV::IO::ReadResult r = KV::IO::readMolecule(in, native(), *model);
    EXPECT_EQ(r.status, KV::FileStatus::Invalid);
    EXPECT_TRUE(r.fragment.first.empty());
    EXPECT_EQ(r.error, "it is not a valid Korvane file (line 4: unknown element \"Xq\")");
}

} // namespace
