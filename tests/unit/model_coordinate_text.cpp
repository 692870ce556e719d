// Coordinates typed into the coordinate editor and blocks of "element x y z" lines pasted over
// the molecule: what is taken, and what is refused with the line that is wrong.
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/CoordinateText.h"

namespace {

// The molecule's element symbols in atom order; every block must list them in this order.
const std::vector<std::string> WATER = {"O", "H", "H"};

TEST(CoordinateBlock, TakesOneLinePerAtomWithTheMoleculesElements) {
    struct Case {
        const char* name;
        std::string text;
    };
    // All three layouts must give the same positions. Symbols match in either case, blank lines,
    // tabs and CR are passed over, and signs and exponents are read.
    const std::vector<Case> cases = {
        {"plain", "O 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n"},
        {"tabs, CRLF, blank lines around",
         "\r\n\nO\t0\t0\t0.1173\r\n  H 0  0.7572 -0.4692\r\n\nH 0 -0.7572 -0.4692\r\n\n"},
        {"case of the symbols, signs, exponents",
         "o +0 0 1.173e-1\nh 0.0 7.572E-1 -0.4692\nH -0 -0.7572 -4.692e-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a few coordinates are checked, enough to show that each line lands on its own atom.
        const KV::CoordinateBlock block = KV::readCoordinateBlock(c.text, WATER);
        EXPECT_EQ(block.error, "");
        ASSERT_EQ(block.positions.size(), 3u);
        EXPECT_FLOAT_EQ(block.positions[0].z, 0.1173f);
        EXPECT_FLOAT_EQ(block.positions[1].y, 0.7572f);
        EXPECT_FLOAT_EQ(block.positions[2].y, -0.7572f);
        EXPECT_FLOAT_EQ(block.positions[2].z, -0.4692f);
    }
}

TEST(CoordinateBlock, RefusesAnyOtherBlockNamingTheWrongLine) {
    struct Case {
        const char* name;
        std::string text;
        // Every part must be in the message.
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"too many lines",
         "O 0 0 0\nH 0 1 0\nH 1 0 0\nH 2 0 0\n",
         {"Line 4", "\"H 2 0 0\"", "only 3 atoms"}},
        {"too few lines", "O 0 0 0\n\nH 0 1 0\n", {"line 3", "after 2 atoms", "has 3"}},
        {"nothing but blanks", " \n\t\n", {"no coordinates"}},
        {"elements out of order", "H 0 0 0\nO 0 1 0\nH 1 0 0", {"Line 1", "atom 1 is O, not H"}},
        {"another element", "O 0 0 0\nH 0 1 0\nD 1 0 0", {"Line 3", "atom 3 is H, not D"}},
        {"a missing coordinate", "O 0 0 0\nH 0 1\nH 1 0 0", {"Line 2", "not 3 words"}},
        {"an extra word", "O 0 0 0 0\nH 0 1 0\nH 1 0 0", {"Line 1", "not 5 words"}},
        {"a word for a number",
         "O 0 0 0\nH 0 one 0\nH 1 0 0",
         {"Line 2", "\"one\" is not a number"}},
        {"a decimal comma", "O 0 0 0\nH 0 1,5 0\nH 1 0 0", {"Line 2", "\"1,5\" is not a number"}},
        {"trailing letters", "O 0 0 0\nH 0 1 0\nH 1 0 0A", {"Line 3", "\"0A\" is not a number"}},
        {"not a finite number", "O nan 0 0\nH 0 1 0\nH 1 0 0", {"Line 1", "\"nan\""}},
        {"infinity", "O 0 0 0\nH inf 1 0\nH 1 0 0", {"Line 2", "\"inf\""}},
        {"too far", "O 0 0 0\nH 0 1 0\nH 1e7 0 0", {"Line 3", "out of range"}},
        {"a double sign", "O 0 0 0\nH 0 +-1 0\nH 1 0 0", {"Line 2", "\"+-1\""}},
        {"an xyz file's header", "3\nwater\nO 0 0 0\nH 0 1 0\nH 1 0 0", {"Line 1", "\"3\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KV::CoordinateBlock block = KV::readCoordinateBlock(c.text, WATER);
        // A refused block gives no positions at all, not even those of the lines before the faulty
        // one.
        EXPECT_TRUE(block.positions.empty());
        for (const std::string& part : c.said)
            EXPECT_NE(block.error.find(part), std::string::npos) << block.error;
    }
}

TEST(CoordinateBlock, ACopiedBlockPastesBack) {
    const std::vector<glm::vec3> at = {{0, 0, 0.1173f}, {0, 0.7572f, -0.4692f}, {-1e5f, 3, 0}};
    // Written with four decimals, so every value here, -1e5 included, reads back to exactly the
    // same float.
    const std::string text = KV::coordinateBlockText(WATER, at);
    // Each line is the symbol, then x, y and z with four decimals.
    EXPECT_EQ(text.substr(0, text.find('\n')), "O 0.0000 0.0000 0.1173");
    const KV::CoordinateBlock block = KV::readCoordinateBlock(text, WATER);
    ASSERT_EQ(block.error, "");
    EXPECT_EQ(block.positions, at);
}

TEST(CoordinateBlock, QuotesALongLineCutShortAndAnEmptyMoleculeTakesNothing) {
    // A 200-digit x coordinate makes the line far longer than a message should quote.
    const std::string longLine = "H " + std::string(200, '1') + " 0 0";
    const KV::CoordinateBlock block = KV::readCoordinateBlock(longLine, {"O"});
    EXPECT_NE(block.error.find("..."), std::string::npos);
    // The message quotes a shortened line ending in "...", and the whole message stays under 150
    // characters.
    EXPECT_LT(block.error.size(), 150u);

    // With no atoms, an empty text is still an error, and any line goes past the count of 0 atoms.
    EXPECT_NE(KV::readCoordinateBlock("", {}).error, "");
    EXPECT_NE(KV::readCoordinateBlock("C 0 0 0", {}).error.find("only 0 atoms"), std::string::npos);
}

TEST(CoordinateCell, ReadsOneNumberWhateverTheLocale) {
    // A locale with a decimal comma must not change what a typed point means.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // A single cell takes a comma as a decimal point, unlike a block line. nan, infinity and 2e6
    // are refused, and so are empty text, letters and two numbers.
    const std::vector<Case> cases = {
        {"1.5", 1.5f},         {" -2.25 ", -2.25f},     {"+3", 3.0f},
        {"1,5", 1.5f},         {"1e-2", 0.01f},         {"", std::nullopt},
        {"abc", std::nullopt}, {"1.5.2", std::nullopt}, {"1 2", std::nullopt},
        {"nan", std::nullopt}, {"-inf", std::nullopt},  {"2e6", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KV::readCoordinate(c.text), c.value);
    }
    if (german)
        std::setlocale(LC_NUMERIC, "C");
    // Four decimals, rounded: 1.23456 becomes 1.2346, and -0.00001 prints with no minus sign.
    EXPECT_EQ(KV::coordinateText(1.23456f), "1.2346");
    EXPECT_EQ(KV::coordinateText(-0.00001f), "0.0000");
    EXPECT_EQ(KV::coordinateText(-12.5f), "-12.5000");
}

TEST(CoordinateCell, ReadsAWholeCharge) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // Charges are whole numbers with at most one sign; a value too large for an int is refused.
    const std::vector<Case> cases = {{"0", 0},
                                     {"+1", 1},
                                     {" -2 ", -2},
                                     {"", std::nullopt},
                                     {"1.0", std::nullopt},
                                     {"+", std::nullopt},
                                     {"--1", std::nullopt},
                                     {"99999999999", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KV::readCharge(c.text), c.value);
    }
}

} // namespace
