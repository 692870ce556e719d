// Chemical JSON written from results and read back, and the JSON reader under it.
#include <gtest/gtest.h>

#include <sstream>

#include "qc/ChemJson.h"
#include "qc/Json.h"
#include "qc/support/QcFiles.h"

namespace {

using KV::QC::Result;

// Checks that a Result written as Chemical JSON and read back keeps its content, and that the
// written document puts each part under the keys the test expects. It also checks that the JSON
// parser underneath accepts valid text and refuses malformed text with a message naming the fault,
// and that it honours size and depth limits passed by the caller. roundTrip writes into a string
// stream and treats an empty string from the writer as success; it can hand back the text, then
// parses that text again. expectSame then compares the two results field by field. The parser
// cases run as a parameterised suite built from jsonCases, and each instance takes its case's
// name.
KV::QC::ReadOutcome roundTrip(const Result& r, std::string* text = nullptr) {
    std::ostringstream out;
    // The writer returns a message, and the test takes an empty one as success, so a failure
    // prints the message.
    EXPECT_EQ(KV::QC::writeChemicalJson(out, r), "");
    // The text is handed back only when the caller wants to inspect the raw document, as
    // LayoutOfTheWrittenDocument does.
    if (text)
        *text = out.str();
    // The reader gets a fresh stream over exactly the text that was written.
    std::istringstream in(out.str());
    return KV::QC::readChemicalJson(in);
}

void expectSame(const Result& a, const Result& b) {
    EXPECT_EQ(a.atomicNumbers, b.atomicNumbers);
    // ASSERT rather than EXPECT, so the indexed loop below never runs past the shorter list of
    // frames.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t f = 0; f < a.frames.size(); ++f) {
        EXPECT_EQ(a.frames[f].positions, b.frames[f].positions);
        // Only finite frame energies are compared; a NaN would never equal itself under EXPECT_EQ,
        // even when both sides hold it.
        if (std::isfinite(a.frames[f].energy)) {
            EXPECT_EQ(a.frames[f].energy, b.frames[f].energy);
        }
    }
    EXPECT_EQ(a.totalEnergy, b.totalEnergy);
    EXPECT_EQ(a.charge, b.charge);
    EXPECT_EQ(a.multiplicity, b.multiplicity);
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.basisName, b.basisName);
    EXPECT_EQ(a.finished, b.finished);
    EXPECT_EQ(a.correlatedEnergies, b.correlatedEnergies);
    ASSERT_EQ(a.vibrations.size(), b.vibrations.size());
    for (std::size_t m = 0; m < a.vibrations.size(); ++m) {
        EXPECT_EQ(a.vibrations[m].frequency, b.vibrations[m].frequency);
        EXPECT_EQ(a.vibrations[m].intensity, b.vibrations[m].intensity);
        EXPECT_EQ(a.vibrations[m].displacements, b.vibrations[m].displacements);
    }
    // Both spin sets go through one loop body, by pairing pointers to the alpha and beta members
    // of each result.
    for (auto [x, y] : {std::pair{&a.alpha, &b.alpha}, std::pair{&a.beta, &b.beta}}) {
        EXPECT_EQ(x->energies, y->energies);
        EXPECT_EQ(x->occupations, y->occupations);
        EXPECT_EQ(x->coefficients, y->coefficients);
    }
    ASSERT_EQ(a.basis.shells.size(), b.basis.shells.size());
    for (std::size_t s = 0; s < a.basis.shells.size(); ++s) {
        EXPECT_EQ(a.basis.shells[s].type, b.basis.shells[s].type);
        EXPECT_EQ(a.basis.shells[s].atom, b.basis.shells[s].atom);
        EXPECT_EQ(a.basis.shells[s].exponents, b.basis.shells[s].exponents);
        EXPECT_EQ(a.basis.shells[s].coefficients, b.basis.shells[s].coefficients);
        // pCoefficients is compared too, so the second set of contraction coefficients of an sp
        // shell must survive the trip.
        EXPECT_EQ(a.basis.shells[s].pCoefficients, b.basis.shells[s].pCoefficients);
    }
    EXPECT_EQ(a.partialCharges, b.partialCharges);
}

// Every kind of content, exactly: frames, vibrations, open-shell orbitals with coefficients and
// an sp basis set, correlated energies, charges by several schemes.
TEST(ChemicalJson, RoundTripKeepsEverything) {
    // Missing fixtures fail the test rather than skip it, so an absent fixture directory cannot
    // pass unnoticed.
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    for (const char* file : {"gaussian16/dvb_gopt.out", "fchk16/dvb_ir.fchk",
                             "fchk16/dvb_un_sp.fchk", "orca5/dvb_sp.out", "orca5/water_mp2.out"}) {
        SCOPED_TRACE(file);
        auto read = kvtest::readQcFile(file);
        ASSERT_TRUE(read.ok()) << read.error;
        // The round trip starts from what the format reader produced, so every field a reader
        // fills must also be written and read back.
        auto back = roundTrip(*read.result);
        ASSERT_TRUE(back.ok()) << back.error;
        expectSame(*read.result, *back.result);
    }
}

TEST(ChemicalJson, LayoutOfTheWrittenDocument) {
    Result r;
    r.atomicNumbers = {8, 1, 1};
    // Two frames with different geometries and energies; the checks below tell which frame the
    // document treats as current.
    r.frames = {{{{0, 0, 0.1}, {0, 0.7, -0.5}, {0, -0.7, -0.5}}, -74.9},
                {{{0, 0, 0.12}, {0, 0.75, -0.47}, {0, -0.75, -0.47}}, -74.96}};
    r.totalEnergy = -74.96;
    r.bonds = {{0, 1, 1}, {0, 2, 1}};
    r.vibrations = {{1600.5, 80.25, {{0, 0, -0.07}, {0, 0.43, 0.55}, {0, -0.43, 0.55}}}};
    r.alpha.energies = {-20.2, -1.2, -0.6, -0.4, -0.3, 0.6};
    r.alpha.occupations = {2, 2, 2, 2, 2, 0};
    r.partialCharges = {{"mulliken", {-0.4, 0.2, 0.2}}};
    std::string text;
    auto back = roundTrip(r, &text);
    ASSERT_TRUE(back.ok()) << back.error;
    auto doc = KV::QC::Json::parse(text);
    ASSERT_TRUE(doc.ok()) << doc.error;
    const auto& v = doc.value;
    // The places readers of Chemical JSON look for each part.
    EXPECT_EQ(v.find("chemicalJson")->number(), 1);
    EXPECT_EQ(v.find("atoms")->find("elements")->find("number")->array().size(), 3u);
    EXPECT_EQ(v.find("atoms")->find("coords")->find("3d")->array().size(), 9u);
    // Index 2 is the first atom's z in the last frame (0.12, not the first frame's 0.1), so "3d"
    // holds the final geometry as a flat x, y, z list of 3 atoms × 3 = 9 numbers.
    EXPECT_EQ(v.find("atoms")->find("coords")->find("3d")->array()[2].number(), 0.12);
    EXPECT_EQ(v.find("atoms")->find("coords")->find("3dSets")->array().size(), 2u);
    // Two bonds flatten into four atom indices, taken in pairs, with one order per bond.
    EXPECT_EQ(v.find("bonds")->find("connections")->find("index")->array().size(), 4u);
    EXPECT_EQ(v.find("bonds")->find("order")->array().size(), 2u);
    EXPECT_EQ(v.find("properties")->find("totalEnergy")->number(), -74.96);
    // charge and multiplicity were never set on r, and the document is expected to carry 0 and 1
    // for them.
    EXPECT_EQ(v.find("properties")->find("totalCharge")->number(), 0);
    EXPECT_EQ(v.find("properties")->find("totalSpinMultiplicity")->number(), 1);
    EXPECT_EQ(v.find("vibrations")->find("frequencies")->array()[0].number(), 1600.5);
    EXPECT_EQ(v.find("vibrations")->find("intensities")->array()[0].number(), 80.25);
    // Modes are numbered from 1 in the written document.
    EXPECT_EQ(v.find("vibrations")->find("modes")->array()[0].number(), 1);
    // Each eigenvector is flat: 3 atoms × 3 components = 9 numbers.
    EXPECT_EQ(v.find("vibrations")->find("eigenVectors")->array()[0].array().size(), 9u);
    EXPECT_EQ(v.find("orbitals")->find("energies")->array().size(), 6u);
    // 10 is the sum of the occupations, 5 × 2 + 0.
    EXPECT_EQ(v.find("orbitals")->find("electronCount")->number(), 10);
    EXPECT_EQ(v.find("partialCharges")->find("mulliken")->array().size(), 3u);
    expectSame(r, *back.result);
    // Bonds are not compared by expectSame, so they are checked here: two come back, and the
    // second still ends at atom 2.
    EXPECT_EQ(back.result->bonds.size(), 2u);
    EXPECT_EQ(back.result->bonds[1].second, 2);
}

// One parser input, and a fragment that must appear in the parser's error message; the fragment is
// empty when the text must parse.
struct JsonCase {
    const char* name;
    std::string text;
    const char* error; // "" when the text is valid
};

// Fragments are matched as substrings, so each case accepts any message that contains its words.
// TooDeep opens 100 arrays, which must exceed the parser's default depth limit.
std::vector<JsonCase> jsonCases() {
    return {
        {"Nested", R"({"a": [1, -2.5e3, true, false, null, {"b": "c"}], "d": {}})", ""},
        {"Escapes", R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac", "\ud83d\ude00"])", ""},
        {"Unclosed", R"({"a": [1, 2})", "not separated"},
        {"UnclosedString", "[\"abc", "not closed"},
        {"TrailingGarbage", "[1] x", "more after"},
        {"BadNumber", "[1.]", "number"},
        {"LeadingPlus", "[+1]", "does not read"},
        {"Infinity", "[1e999]", "out of range"},
        {"ControlInString", "[\"a\tb\"]", "control character"},
        {"LoneSurrogate", R"(["\ud800"])", "escape"},
        {"KeyNotString", "{1: 2}", "key"},
        {"Empty", "", "ends too early"},
        {"TooDeep", std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
    };
}

// The fixture only carries the JsonCase parameter.
class JsonReader : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonReader, ReadsValidAndRefusesInvalidText) {
    const JsonCase& c = GetParam();
    auto r = KV::QC::Json::parse(c.text);
    // c.error is a C string; wrapping it in std::string makes the emptiness check read plainly.
    if (std::string(c.error).empty()) {
        ASSERT_TRUE(r.ok()) << r.error;
        // Writing and reading again gives the same document.
        std::ostringstream out;
        // For valid text, write, parse and write again must give identical text, so the writer's
        // output for a parsed document has to reproduce itself exactly.
        KV::QC::Json::write(out, r.value);
        auto again = KV::QC::Json::parse(out.str());
        ASSERT_TRUE(again.ok()) << again.error;
        std::ostringstream out2;
        KV::QC::Json::write(out2, again.value);
        EXPECT_EQ(out.str(), out2.str());
    } else {
        EXPECT_FALSE(r.ok());
        // find looks for the fragment anywhere in the message; npos means it is absent.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

// Each case's name becomes the test's name, so names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, JsonReader, ::testing::ValuesIn(jsonCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Limits are passed per call; parse without them uses the defaults.
TEST(JsonReaderLimits, SizeAndDepthAreTheCallers) {
    KV::QC::Json::Limits small;
    // "[1, 2, 3, 4, 5]" is 15 bytes, over the limit of 10.
    small.maxBytes = 10;
    EXPECT_FALSE(KV::QC::Json::parse("[1, 2, 3, 4, 5]", small).ok());
    small.maxBytes = 100;
    // With maxDepth 2, "[[1]]" opens two arrays and passes while "[[[1]]]" opens three and fails,
    // so a depth equal to the limit is allowed.
    small.maxDepth = 2;
    EXPECT_TRUE(KV::QC::Json::parse("[[1]]", small).ok());
    EXPECT_FALSE(KV::QC::Json::parse("[[[1]]]", small).ok());
    auto escaped = KV::QC::Json::parse(R"(["\u00e9\ud83d\ude00"])");
    ASSERT_TRUE(escaped.ok());
    EXPECT_EQ(escaped.value.array()[0].string(), "\xc3\xa9\xf0\x9f\x98\x80");
}

} // namespace
