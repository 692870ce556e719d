// Structure files keep where each atom sits: atom names, residues, chains, numbers, insertion
// codes, HETATM flags, occupancies and B-factors, field by field through a real protein
// (protein-5dpv.pdb: the Protein Data Bank entry 5DPV as deposited, with alternate locations).
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

// The fields of the atom records of a PDB file, in order, as fixed columns.
struct AtomRecord {
    std::string record, name, residue, chain, number, insertion, x, y, z, occupancy, bFactor,
        element;
    bool operator==(const AtomRecord&) const = default;
};

void PrintTo(const AtomRecord& a, std::ostream* os) {
    *os << a.record << "|" << a.name << "|" << a.residue << "|" << a.chain << "|" << a.number << "|"
        << a.insertion << "|" << a.x << "|" << a.y << "|" << a.z << "|" << a.occupancy << "|"
        << a.bFactor << "|" << a.element;
}

std::string column(const std::string& line, size_t from, size_t to) {
    std::string s = line.size() >= from ? line.substr(from - 1, to - from + 1) : "";
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// With `firstAlternate`, only the first alternate location of each atom, as Korvane keeps it.
std::vector<AtomRecord> atomRecords(const std::string& text, bool firstAlternate) {
    std::vector<AtomRecord> out;
    std::unordered_map<std::string, char> seen;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0)
            continue;
        if (firstAlternate && line[16] != ' ') {
            const auto [it, fresh] =
                seen.try_emplace(line.substr(12, 4) + line.substr(17, 10), line[16]);
            if (!fresh && it->second != line[16])
                continue;
        }
        out.push_back({column(line, 1, 6), column(line, 13, 16), column(line, 18, 20),
                       column(line, 22, 22), column(line, 23, 26), column(line, 27, 27),
                       column(line, 31, 38), column(line, 39, 46), column(line, 47, 54),
                       column(line, 55, 60), column(line, 61, 66), column(line, 77, 78)});
    }
    return out;
}

TEST(FormatsResidues, AProteinKeepsEveryAtomsPlaceThroughPdb) {
    KV::Settings settings;
    settings.maxAtoms = 100000;
    settings.maxBonds = 100000;
    auto model = kvchem::programModel(settings);
    const std::string original = kvchem::readFile(kvchem::fixture("protein-5dpv.pdb"));
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(kvchem::fixture("protein-5dpv.pdb"), *model);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(r.notesText().find("22 alternate locations were left out"), std::string::npos)
        << r.notesText();

    std::ostringstream out;
    ASSERT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById("pdb"), r.fragment, {}), "");
    const std::vector<AtomRecord> expected = atomRecords(original, true);
    const std::vector<AtomRecord> written = atomRecords(out.str(), false);
    ASSERT_EQ(written.size(), expected.size());
    ASSERT_EQ(r.fragment.first.size(), expected.size());
    size_t hetero = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(written[i], expected[i]) << "atom " << i + 1;
        hetero += written[i].record == "HETATM";
        if (HasFailure())
            break;
    }
    EXPECT_GT(hetero, 0u);

    // And back once more: the same records.
    std::istringstream again(out.str());
    KV::IO::ReadResult back = KV::IO::readMolecule(again, *KV::IO::formatById("pdb"), *model);
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.fragment.first.size(), r.fragment.first.size());
    for (size_t i = 0; i < back.fragment.first.size(); ++i) {
        ASSERT_TRUE(back.fragment.first[i]->residue) << i;
        EXPECT_EQ(*back.fragment.first[i]->residue, *r.fragment.first[i]->residue) << i;
    }
}

// Fields the PDB columns cannot hold are refused with a reason, and nothing is written.
TEST(FormatsResidues, FieldsTooWideForPdbColumnsAreRefused) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    auto atom = KV::Atom::create(model->findElementByName("C"), {0, 0, 0});
    KV::Residue residue;
    residue.atomName = "C1";
    residue.residueName = "LIG01";
    residue.chain = "A";
    atom->residue = std::make_shared<KV::Residue>(residue);
    std::ostringstream out;
    const std::string error =
        KV::IO::writeMolecule(out, *KV::IO::formatById("pdb"), {{atom}, {}}, {});
    EXPECT_NE(error.find("residue"), std::string::npos) << error;
}

} // namespace
