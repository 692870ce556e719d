// Model construction and the configuration reader.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using kvtest::modelFromText;
using ConfigKind = KV::ConfigError::Kind;

// Two elements in the reader's form: name, radius, a hexadecimal number, valence and mass.
const char* const ELEMENTS = "Element C 1.7 0x909090 4 12.011\n"
                             "Element H 1.2 0xFFFFFF 1 1.008\n";

// Runs the reader on text and returns the error it raised (kind and message), or fails.
KV::ConfigError configError(const std::string& text) {
    // Exceptions other than ConfigError pass through and fail the test; with no exception at all a
    // failure is recorded and an empty BadLine error returned so the caller can go on.
    KV::Settings settings;
    try {
        modelFromText(text, settings);
    } catch (const KV::ConfigError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for:\n" << text;
    return KV::ConfigError(ConfigKind::BadLine, "");
}

TEST(Config, ShippedFileHasTheChemistryTheProgramNeeds) {
    KV::Settings settings;
    KV::Model m(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    ASSERT_FALSE(m.elements.empty());
    EXPECT_EQ(m.elements.front()->name, "C");
    // The first element read becomes the current element.
    EXPECT_EQ(m.currentElement, m.elements.front());
    struct {
        const char* name;
        unsigned valence;
        float mass;
    } expected[] = {{"C", 4, 12.011f},  {"H", 1, 1.008f},  {"N", 4, 14.007f}, {"O", 2, 15.999f},
                    {"F", 1, 18.998f},  {"P", 5, 30.974f}, {"S", 6, 32.06f},  {"Cl", 1, 35.45f},
                    {"Br", 1, 79.904f}, {"I", 1, 126.90f}, {"B", 3, 10.81f},  {"Si", 4, 28.085f}};
    for (const auto& e : expected) {
        auto element = m.findElementByName(e.name);
        // ASSERT stops at a missing element, so the checks below never dereference an empty
        // pointer.
        ASSERT_TRUE(element) << e.name;
        EXPECT_EQ(element->valence, e.valence) << e.name;
        EXPECT_NEAR(element->mass, e.mass, 0.01f) << e.name;
        EXPECT_GT(element->radius, 1.0f) << e.name;
        EXPECT_LT(element->radius, 2.5f) << e.name;
    }
    EXPECT_TRUE(m.alwaysSp4.contains(m.findElementByName("O")));
    EXPECT_TRUE(m.alwaysSp4.contains(m.findElementByName("S")));
    for (const char* key : {"Distance", "Angle", "TorsionSp2Sp2", "TorsionSp3Sp3", "OutOfPlane"})
        EXPECT_TRUE(m.stiffness.contains(key)) << key;
    // Common bonds, given as order and the two element names.
    struct {
        unsigned order;
        const char* a;
        const char* b;
    } bonds[] = {{1, "H", "H"},  {1, "C", "H"}, {1, "C", "C"}, {2, "C", "C"},  {3, "C", "C"},
                 {1, "C", "N"},  {2, "C", "N"}, {3, "C", "N"}, {1, "C", "O"},  {2, "C", "O"},
                 {1, "N", "H"},  {1, "O", "H"}, {1, "N", "N"}, {2, "N", "N"},  {3, "N", "N"},
                 {1, "N", "O"},  {2, "N", "O"}, {1, "O", "O"}, {1, "C", "F"},  {1, "C", "Cl"},
                 {1, "C", "Br"}, {1, "C", "I"}, {1, "C", "S"}, {2, "C", "S"},  {1, "S", "H"},
                 {1, "S", "O"},  {2, "S", "O"}, {1, "C", "P"}, {1, "P", "H"},  {1, "P", "O"},
                 {2, "P", "O"},  {1, "B", "H"}, {1, "C", "B"}, {1, "Si", "H"}, {1, "C", "Si"},
                 {1, "Si", "O"}};
    for (const auto& b : bonds) {
        // The pair is created with the names in the opposite order to the list, and the table must
        // still hold it.
        auto pair = KV::ElementPair::create(m.findElementByName(b.b), m.findElementByName(b.a));
        ASSERT_TRUE(m.getBondTypes(b.order).contains(pair)) << b.order << " " << b.a << b.b;
        float length = m.getBondTypes(b.order).at(pair);
        EXPECT_GT(length, 0.7f) << b.a << b.b;
        EXPECT_LT(length, 2.4f) << b.a << b.b;
    }
    // Higher orders are shorter.
    auto cc = KV::ElementPair::create(m.findElementByName("C"), m.findElementByName("C"));
    // For C-C, order 1 is longer than 2 and 2 longer than 3.
    EXPECT_GT(m.getBondTypes(1).at(cc), m.getBondTypes(2).at(cc));
    EXPECT_GT(m.getBondTypes(2).at(cc), m.getBondTypes(3).at(cc));
}

TEST(Config, ConstructionSetsTheStartValues) {
    KV::Settings settings;
    // basicModel reads the config under the fixtures directory: four elements with C first and N
    // last, and only O marked always sp4.
    auto m = kvtest::basicModel(settings);
    EXPECT_EQ(&m->settings, &settings);
    // getResDir reports the directory the model was read from.
    EXPECT_EQ(m->getResDir(), kvtest::fixturesDir());
    ASSERT_EQ(m->elements.size(), 4u);
    EXPECT_EQ(m->elements[0]->name, "C");
    EXPECT_EQ(m->elements[3]->name, "N");
    EXPECT_EQ(m->currentElement, m->elements[0]);
    EXPECT_EQ(m->bondLengths.size(), 3u);
    EXPECT_EQ(m->idealAngles, (std::vector<float>{3.1415927f, 2.0943952f, 1.9106332f}));
    EXPECT_EQ(m->sphereRadii, (std::map<KV::MolModel, float>{{KV::MolModel::BallAndStick, 0.4f},
                                                             {KV::MolModel::Sticks, 0.3f}}));
    EXPECT_EQ(m->cylinderRadii, (std::map<KV::MolModel, float>{{KV::MolModel::BallAndStick, 0.1f},
                                                               {KV::MolModel::Sticks, 0.3f}}));
    EXPECT_EQ(m->molModel, KV::MolModel::BallAndStick);
    EXPECT_FALSE(m->multiSelection);
    EXPECT_FALSE(m->freeFormSelection);
    EXPECT_TRUE(m->selectionPoints.empty());
    EXPECT_EQ(m->lastCount, 0);
    EXPECT_EQ(m->pasteOffset, glm::vec3(0.0f));
    EXPECT_TRUE(m->fluctAuto);
    EXPECT_EQ(m->fluct, 1.0f);
    EXPECT_EQ(m->fluctSteps, 0);
    EXPECT_TRUE(m->atoms.empty());
    EXPECT_TRUE(m->bonds.empty());
    EXPECT_TRUE(m->selection.empty());
    EXPECT_TRUE(m->alwaysSp3.empty());
    EXPECT_EQ(m->alwaysSp4, (std::set<KV::ElementPtr>{m->findElementByName("O")}));
}

TEST(Config, MissingFileIsAPlainRuntimeError) {
    KV::Settings settings;
    kvtest::TempDir empty;
    try {
        KV::Model m(empty.path(), "config", settings);
        FAIL() << "no error";
    } catch (const KV::ConfigError&) {
        FAIL() << "a missing file is not a configuration error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot open config file");
    }
}

TEST(Config, CrLfLineEndsReadLikeLf) {
    std::string lf = std::string("# comment\n") + ELEMENTS +
                     "AlwaysSP3 C\nStiffness Angle 2.5\nBond 1 C H 1.09\nBond 2 C C 1.34";
    std::string crlf;
    // Every LF becomes CR LF, and a final CR LF is added because the LF text ends without one.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    crlf += "\r\n";
    KV::Settings settings;
    auto a = modelFromText(lf, settings);
    auto b = modelFromText(crlf, settings);
    ASSERT_EQ(a->elements.size(), b->elements.size());
    for (size_t i = 0; i < a->elements.size(); ++i) {
        EXPECT_EQ(a->elements[i]->name, b->elements[i]->name);
        EXPECT_EQ(a->elements[i]->mass, b->elements[i]->mass);
    }
    EXPECT_EQ(a->stiffness, b->stiffness);
    EXPECT_EQ(b->alwaysSp3.size(), 1u);
    for (unsigned order = 1; order <= 3; ++order)
        EXPECT_EQ(a->getBondTypes(order).size(), b->getBondTypes(order).size());
    // The last line had no line end in the LF text and was still read.
    EXPECT_EQ(a->getBondTypes(2).size(), 1u);
}

TEST(Config, LineRules) {
    KV::Settings settings;
    auto m = modelFromText(std::string(ELEMENTS) + "# Element X 1.0 0x000000 1 1.0\n"
                                                   "element Y 1.0 0x000000 1 1.0\n"
                                                   "\n"
                                                   "   \t \n"
                                                   "Stiffness Angle 2.5\n"
                                                   "Stiffness Angle 7\n"
                                                   "Stiffness Custom 1e-2 trailing words\n"
                                                   "Bond 1 C C 1.54\n"
                                                   "Bond 2 c c 1.34\n"
                                                   "Bond 1 h C 1.09\n"
                                                   "AlwaysSP3 AlwaysSP3 h Nope C\n"
                                                   "AlwaysSP4\n"
                                                   "Element O 1.52 0xFF0D0D 2 15.999 extra\n",
                           settings);
    // Comments, unknown keywords and blank lines are skipped; numbers stop at trailing text.
    ASSERT_EQ(m->elements.size(), 3u);
    EXPECT_EQ(m->elements[2]->name, "O");
    EXPECT_FALSE(m->findElementByName("X"));
    EXPECT_FALSE(m->findElementByName("Y"));
    // Angle keeps 2.5 from its first line: a repeated Stiffness name raises no error and the later
    // 7 is dropped; 1e-2 reads as 0.01.
    EXPECT_EQ(m->stiffness, (std::map<std::string, float>{{"Angle", 2.5f}, {"Custom", 0.01f}}));
    auto c = m->findElementByName("C");
    auto h = m->findElementByName("H");
    // The AlwaysSP3 line yields only C and H: names ignore case, and the repeated keyword and the
    // unknown Nope are passed over.
    EXPECT_EQ(m->alwaysSp3, (std::set<KV::ElementPtr>{c, h}));
    // An AlwaysSP4 line without names leaves the set empty.
    EXPECT_TRUE(m->alwaysSp4.empty());
    auto cc = KV::ElementPair::create(c, c);
    auto ch = KV::ElementPair::create(c, h);
    EXPECT_EQ(m->getLowestBondsOrder(cc), 1u);
    EXPECT_EQ(m->getLowestBondsOrder(ch), 1u);
    // 0 stands for no bond of any order between the pair.
    EXPECT_EQ(m->getLowestBondsOrder(KV::ElementPair::create(h, h)), 0u);
    // Bond 2 c c matched C despite the lower case.
    EXPECT_FLOAT_EQ(m->getBondTypes(2).at(cc), 1.34f);
    EXPECT_TRUE(m->getBondTypes(3).empty());
}

TEST(Config, LowestOrderSkipsMissingOrders) {
    KV::Settings settings;
    auto m = modelFromText(std::string(ELEMENTS) + "Bond 3 C C 1.2\nBond 2 C C 1.34\n", settings);
    auto c = m->findElementByName("C");
    // Orders are listed 3 then 2; the lowest present, 2, is returned although order 1 is missing.
    EXPECT_EQ(m->getLowestBondsOrder(KV::ElementPair::create(c, c)), 2u);
}

TEST(Config, DuplicatesCarryTheExactMessage) {
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {std::string(ELEMENTS) + "Element h 0.5 0x000000 1 1.0\n",
         "Element is already present: Element h 0.5 0x000000 1 1.0"},
        {std::string(ELEMENTS) + "Element h 0.5 0x000000 1 1.0\r\n",
         "Element is already present: Element h 0.5 0x000000 1 1.0"},
        {std::string(ELEMENTS) + "Bond 1 H C 1.0\nBond  1 C\tH 1.1\n",
         "Bond is already present: Bond  1 C\tH 1.1"},
        {std::string(ELEMENTS) + "Bond 2 C C 1.3\nBond 2 c C 1.3\n",
         "Bond is already present: Bond 2 c C 1.3"},
    };
    for (const auto& c : cases) {
        // The message is the fixed prefix plus the line as written, spacing and tab kept and a
        // trailing CR removed; a repeat is found ignoring name case and the order of the two
        // elements.
        auto e = configError(c.text);
        EXPECT_TRUE(e.isDuplicate()) << c.text;
        EXPECT_EQ(e.kind(), ConfigKind::Duplicate);
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

TEST(Config, BadLinesAreRejectedQuotingTheLine) {
    struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"Element N 1.55 0x3050F8 4", "too few words"},
        {"Element", "too few words"},
        {"Stiffness Angle", "too few words"},
        {"Bond 1 C H", "too few words"},
        {"Element N abc 0x3050F8 4 14.0", "unparsable number"},
        {"Element N 1.55 ZZ 4 14.0", "unparsable number"},
        {"Element N 1.55 0x3050F8 four 14.0", "unparsable number"},
        {"Element N 1.55 0x3050F8 4 nan", "unparsable number"},
        {"Element N 1e99 0x3050F8 4 14.0", "unparsable number"},
        {"Element N 1.55 0x3050F8 4294967296 14.0", "out of range"},
        {"Element N 1.55 0x123456789 4 14.0", "out of range"},
        {"Element N 1.55 0x3050F8 -1 14.0", "out of range"},
        {"Element N 1.55 0x3050F8 99999999999999999999999 14.0", "out of range"},
        {"Stiffness Angle x", "unparsable number"},
        {"Bond x C H 1.0", "unparsable number"},
        {"Bond 99999999999 C H 1.0", "out of range"},
        {"Bond 1 C H len", "unparsable number"},
        {"Bond 0 C H 1.0", "bond order"},
        {"Bond 4 C H 1.0", "bond order"},
        {"Bond -1 C H 1.0", "bond order"},
        {"Bond 1 C Xx 1.0", "undefined element"},
        {"Bond 1 Q H 1.0", "undefined element"},
    };
    for (const auto& c : cases) {
        auto e =
            configError(std::string(ELEMENTS) + "# before\n" + c.line + "\nElement O 1 0 2 16\n");
        EXPECT_EQ(e.kind(), ConfigKind::BadLine) << c.line;
        std::string what = e.what();
        EXPECT_NE(what.find(std::string("\"") + c.line + "\""), std::string::npos) << what;
        EXPECT_NE(what.find(c.why), std::string::npos) << what;
        EXPECT_NE(what.find("line 4"), std::string::npos) << what;
    }
}

TEST(Config, AFileWithoutElementsIsRejected) {
    for (std::string text :
         {"", "\n\n", "# only a comment\nStiffness Angle 1\n", "AlwaysSP4 O\n"}) {
        auto e = configError(text);
        EXPECT_EQ(e.kind(), ConfigKind::BadLine);
        EXPECT_NE(std::string(e.what()).find("no element"), std::string::npos);
    }
    // A bond before any element names an undefined element.
    EXPECT_EQ(configError("Bond 1 C C 1.5\n").kind(), ConfigKind::BadLine);
}

TEST(Config, GetlineDropsOneCarriageReturn) {
    // The second line ends in two CRs and keeps one; the third is only CR LF and comes back empty;
    // last has no line end and is still returned.
    std::istringstream in("a\r\nb\r\r\n\r\nlast");
    std::vector<std::string> lines;
    std::string line;
    while (KV::Model::getline(in, line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\r", "", "last"}));
}

TEST(Config, NamesCompareIgnoringCase) {
    struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"Cl", "cL", true}, {"", "", true},     {"C", "Cl", false},
                 {"Cl", "C", false}, {"Si", "SI", true}, {"N", "O", false}};
    // Lengths count: C and Cl differ in either order, and two empty names are equal.
    for (const auto& c : cases)
        EXPECT_EQ(KV::Model::equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " " << c.b;

    KV::Settings settings;
    auto m = modelFromText(std::string(ELEMENTS) + "Element Cl 1.75 0x1FF01F 1 35.45\n", settings);
    EXPECT_EQ(m->findElementByName("cl"), m->elements[2]);
    EXPECT_EQ(m->findElementByName("h"), m->elements[1]);
    // A trailing blank is not trimmed, and an empty name finds nothing.
    EXPECT_FALSE(m->findElementByName("C "));
    EXPECT_FALSE(m->findElementByName(""));
}

TEST(Config, ClearMovesTheMoleculeOutAndKeepsTheRest) {
    KV::Settings settings;
    auto m = kvtest::basicModel(settings);
    auto c = m->findElementByName("C");
    auto stray = KV::Atom::create(c, {});
    // stray is never added to the model, so the selection holds an atom outside it.
    m->selectAtom(stray, true);
    // An empty model: nothing returned, selection untouched.
    auto none = m->clear();
    EXPECT_TRUE(none.first.empty());
    EXPECT_TRUE(none.second.empty());
    EXPECT_TRUE(m->isSelected(stray));

    auto a = KV::Atom::create(c, {0, 0, 0});
    auto b = KV::Atom::create(c, {1.5f, 0, 0});
    ASSERT_TRUE(m->addAtom(a));
    ASSERT_TRUE(m->addAtom(b));
    ASSERT_TRUE(m->addBond(a, b, 2));
    m->selectAtom(a, true);
    m->molModel = KV::MolModel::Sticks;
    // The view and the current element are changed before clear so that their survival shows
    // afterwards.
    m->currentElement = m->findElementByName("O");
    auto frag = m->clear();
    // clear returns the removed atoms in model order together with their bonds.
    EXPECT_EQ(frag.first, (KV::AtomVector{a, b}));
    ASSERT_EQ(frag.second.size(), 1u);
    EXPECT_EQ(frag.second[0]->order, 2);
    EXPECT_TRUE(m->atoms.empty());
    EXPECT_TRUE(m->bonds.empty());
    // Cleared atoms leave the selection; other state stays.
    EXPECT_FALSE(m->isSelected(a));
    EXPECT_TRUE(m->isSelected(stray));
    EXPECT_EQ(m->molModel, KV::MolModel::Sticks);
    EXPECT_EQ(m->currentElement->name, "O");
    EXPECT_EQ(m->elements.size(), 4u);
    // The six order-1 bond types of the fixture configuration survive clear.
    EXPECT_EQ(m->getBondTypes(1).size(), 6u);
}

} // namespace
