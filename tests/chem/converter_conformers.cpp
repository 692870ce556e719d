// --convert ... --conformers [N]: distinct conformers, lowest energy first, as SD records with
// their energies, and the uses of the option that cannot work refused.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Registry.h"

namespace {

// Collects the number under each MMFF94_ENERGY data tag in file order; the pattern only accepts
// digits, minus signs and dots on the line after the tag.
std::vector<double> energies(const std::string& text) {
    std::vector<double> e;
    const std::regex field("> *<MMFF94_ENERGY>\n([-0-9.]+)\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), field);
         it != std::sregex_iterator(); ++it)
        e.push_back(std::stod((*it)[1]));
    return e;
}

size_t records(const std::string& text) {
    size_t n = 0;
    // Searching again from at + 4 moves past the marker just found, so each "$$$$" record
    // terminator is counted once.
    for (size_t at = text.find("$$$$"); at != std::string::npos; at = text.find("$$$$", at + 4))
        ++n;
    return n;
}

TEST(ConverterConformers, LowestEnergyFirstWithTheirEnergies) {
    kvchem::Scratch dir;
    const std::string out = dir.path("hexanol.sdf");
    kvchem::Outcome o = kvchem::convert({"smiles:CCCCC(C)O", out, "--conformers", "4"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string text = kvchem::readFile(out);
    const std::vector<double> e = energies(text);
    ASSERT_GE(e.size(), 2u);
    EXPECT_LE(e.size(), 4u);
    // One energy per record: every written conformer carries its energy field.
    EXPECT_EQ(records(text), e.size());
    for (size_t k = 1; k < e.size(); ++k) {
        EXPECT_LE(e[k - 1], e[k]);
        // Each energy lies within 10.0 of the first, which is the lowest.
        EXPECT_LE(e[k], e[0] + 10.0);
    }
    // Hexan-2-ol, C6H14O, has 6 + 14 + 1 = 21 atoms with its hydrogens.
    EXPECT_NE(o.out.find("Wrote " + std::to_string(e.size()) + " conformers of 21 atoms to " + out),
              std::string::npos)
        << o.out;
    // Every record is the whole molecule and reads back.
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    KV::IO::ReadResult back = KV::IO::readMoleculeFile(out, *model);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.fragment.first.size(), 21u);

    // Without a count: at most ten.
    const std::string many = dir.path("many.sdf");
    ASSERT_EQ(kvchem::convert({"smiles:CCCCCCCO", many, "--conformers"}).status, 0);
    // With no count given, at most ten records are written, and heptanol still yields at least
    // two.
    EXPECT_LE(records(kvchem::readFile(many)), 10u);
    EXPECT_GE(records(kvchem::readFile(many)), 2u);
}

TEST(ConverterConformers, RefusedUsesLeaveNoFile) {
    kvchem::Scratch dir;
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"smiles:CCO", dir.path("a.xyz"), "--conformers"}, "SD files"},
        {{"smiles:CCO", dir.path("a.sdf"), "--conformers", "0"}, "at least 1"},
        {{"smiles:F[Xe]F", dir.path("a.sdf"), "--conformers"}, "MMFF94"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        kvchem::Outcome o = kvchem::convert(c.args);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
        // Checked after every case: a refused run leaves the scratch directory empty.
        EXPECT_EQ(dir.count(), 0u);
    }
}

} // namespace
