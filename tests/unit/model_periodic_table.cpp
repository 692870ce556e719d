// The periodic table beside the configured elements: lookups, sharing, and the bond rule and
// lengths for elements the configuration does not define.
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/PeriodicTable.h"
#include "model/TableElements.h"
#include "model_fixture.h"

namespace {

using KV::ElementData;
namespace PT = KV::PeriodicTable;

TEST(PeriodicTable, EveryElementOnceInOrderWithPlausibleValues) {
    std::set<std::string> symbols, inversions;
    double lastWeight = 0.0;
    for (uint32_t z = 1; z <= PT::COUNT; ++z) {
        const ElementData* e = PT::byNumber(z);
        ASSERT_NE(e, nullptr) << z;
        SCOPED_TRACE(e->symbol);
        EXPECT_EQ(e->number, z);
        EXPECT_TRUE(symbols.insert(e->symbol).second);
        EXPECT_EQ(PT::bySymbol(e->symbol), e);
        EXPECT_GT(e->covalentRadius, 0.2f);
        EXPECT_LT(e->covalentRadius, 2.7f);
        EXPECT_GE(e->vdwRadius, 1.2f);
        EXPECT_LT(e->vdwRadius, 3.5f);
        EXPECT_LE(e->color, 0xFFFFFFu);
        EXPECT_LE(e->usualValence, e->maxValence);
        // Weights grow with the number but for the known inversions (a mistyped weight breaks
        // the order).
        if (e->weight < lastWeight)
            inversions.insert(e->symbol);
        EXPECT_GT(e->weight, 1.9 * z - 1.5);
        EXPECT_LT(e->weight, 2.6 * z + 1.0);
        lastWeight = e->weight;
    }
    EXPECT_EQ(inversions, (std::set<std::string>{"K", "Ni", "I", "Pa", "Np", "Am", "Hs"}));
    EXPECT_EQ(PT::byNumber(0), nullptr);
    EXPECT_EQ(PT::byNumber(PT::COUNT + 1), nullptr);
}

TEST(PeriodicTable, KnownValuesAndPlaces) {
    struct Case {
        const char* symbol;
        uint32_t number;
        double weight;
        uint32_t period, group;
    } cases[] = {
        {"H", 1, 1.008, 1, 1},     {"He", 2, 4.0026, 1, 18},  {"C", 6, 12.011, 2, 14},
        {"Na", 11, 22.990, 3, 1},  {"Cl", 17, 35.45, 3, 17},  {"Fe", 26, 55.845, 4, 8},
        {"Cu", 29, 63.546, 4, 11}, {"Se", 34, 78.971, 4, 16}, {"Mo", 42, 95.95, 5, 6},
        {"La", 57, 138.91, 6, 3},  {"Gd", 64, 157.25, 6, 0},  {"Lu", 71, 174.97, 6, 0},
        {"Hf", 72, 178.49, 6, 4},  {"Hg", 80, 200.59, 6, 12}, {"Rn", 86, 222.0, 6, 18},
        {"U", 92, 238.03, 7, 0},   {"Rf", 104, 267.0, 7, 4},  {"Og", 118, 294.0, 7, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const ElementData* e = PT::bySymbol(c.symbol);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, c.number);
        EXPECT_NEAR(e->weight, c.weight, 0.006);
        EXPECT_EQ(e->period, c.period);
        EXPECT_EQ(e->group, c.group);
    }
    // Symbols ignore case; anything else is no element.
    EXPECT_EQ(PT::bySymbol("cu"), PT::bySymbol("Cu"));
    EXPECT_EQ(PT::bySymbol("CU"), PT::bySymbol("Cu"));
    for (const char* no : {"", "X", "Xx", "Cuu", "C ", " C", "D", "Uue"})
        EXPECT_EQ(PT::bySymbol(no), nullptr) << '"' << no << '"';
}

TEST(PeriodicTable, HydrogensFollowTheChargeOfMainGroupAtoms) {
    struct Case {
        const char* symbol;
        int32_t charge;
        int32_t hydrogens;
    } cases[] = {
        {"C", 0, 4},  {"C", 1, 3},  {"C", -1, 3}, {"N", 0, 3},  {"N", 1, 4},   {"N", -1, 2},
        {"O", 0, 2},  {"O", 1, 3},  {"O", -1, 1}, {"O", -2, 0}, {"B", 0, 3},   {"B", -1, 4},
        {"S", 0, 2},  {"S", -1, 1}, {"P", 1, 4},  {"Cl", 0, 1}, {"Cl", -1, 0}, {"Se", 0, 2},
        {"H", 0, 1},  {"H", 1, 0},  {"H", -1, 0}, {"Na", 0, 1}, {"Na", 1, 0},  {"Mg", 2, 0},
        {"Cu", 0, 0}, {"Cu", 2, 0}, {"Fe", 0, 0}, {"He", 0, 0}, {"N", 8, 0},   {"C", -8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.charge));
        EXPECT_EQ(PT::hydrogenValence(*PT::bySymbol(c.symbol), c.charge), c.hydrogens);
    }
}

class TableElements : public kvtest::ModelTest {};

TEST_F(TableElements, ConfiguredElementsKeepTheirValuesAndTheTableFillsTheRest) {
    // The configured carbon is the configuration's, with its atomic number.
    EXPECT_EQ(m->findAnyElement("c"), C);
    EXPECT_EQ(m->elementByNumber(6), C);
    EXPECT_EQ(C->number, 6u);
    EXPECT_FLOAT_EQ(C->radius, 1.7f);
    EXPECT_TRUE(m->isConfigured(C));

    // Copper comes from the table, made once and shared.
    KV::ElementPtr cu = m->findAnyElement("CU");
    ASSERT_NE(cu, nullptr);
    EXPECT_EQ(cu->name, "Cu");
    EXPECT_EQ(cu->number, 29u);
    EXPECT_FLOAT_EQ(cu->mass, 63.546f);
    EXPECT_FLOAT_EQ(cu->color.r, float(0xC8) / 255.0f);
    EXPECT_EQ(m->elementByNumber(29), cu);
    EXPECT_EQ(m->findAnyElement("Cu"), cu);
    EXPECT_FALSE(m->isConfigured(cu));
    // Not configured: the configuration's lookups do not see it.
    EXPECT_EQ(m->findElementByName("Cu"), nullptr);
    EXPECT_EQ(m->elements.size(), 4u);

    // One record per process: another model shares it, and it tells itself apart from
    // configured elements, even one with the table's very values.
    KV::Settings other;
    EXPECT_EQ(kvtest::basicModel(other)->findAnyElement("Cu"), cu);
    EXPECT_TRUE(KV::PeriodicTable::isTableElement(cu.get()));
    EXPECT_FALSE(KV::PeriodicTable::isTableElement(C.get()));
    auto lookalike = kvtest::modelFromText("Element Cu 2.00 0xC88033 8 63.546\n", other);
    EXPECT_FALSE(KV::PeriodicTable::isTableElement(lookalike->findAnyElement("Cu").get()));

    EXPECT_EQ(m->findAnyElement("Xx"), nullptr);
    EXPECT_EQ(m->elementByNumber(0), nullptr);
    EXPECT_EQ(m->elementByNumber(119), nullptr);
}

TEST_F(TableElements, ThreadsAskingAtOnceShareOneElement) {
    std::vector<KV::ElementPtr> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = m->elementByNumber(34); });
    for (std::thread& t : threads)
        t.join();
    for (const KV::ElementPtr& e : got)
        EXPECT_EQ(e, got[0]);
    EXPECT_EQ(got[0]->name, "Se");
}

TEST_F(TableElements, BondRuleAndLengthsForElementsOutsideTheConfiguration) {
    KV::ElementPtr cu = m->findAnyElement("Cu");
    KV::ElementPtr se = m->findAnyElement("Se");
    KV::ElementPtr he = m->findAnyElement("He");

    // Configured pairs keep their tables; a configured pair without an entry stays refused.
    EXPECT_TRUE(m->bondListed(C, O, 2));
    EXPECT_FALSE(m->bondListed(O, N, 1));
    EXPECT_FLOAT_EQ(m->idealBondLength(C, C, 2), 1.34f);
    EXPECT_EQ(m->idealBondLength(O, N, 1), 0.0f);
    // Any pair with a table element, orders 1 to 3, lengths from the covalent radii.
    EXPECT_TRUE(m->bondListed(C, se, 1));
    EXPECT_TRUE(m->bondListed(se, cu, 3));
    EXPECT_FALSE(m->bondListed(C, se, 0));
    EXPECT_FALSE(m->bondListed(C, se, 4));
    EXPECT_NEAR(m->idealBondLength(C, se, 1), 0.76f + 1.20f, 1e-5);
    EXPECT_LT(m->idealBondLength(C, se, 2), m->idealBondLength(C, se, 1));
    EXPECT_LT(m->idealBondLength(C, se, 3), m->idealBondLength(C, se, 2));
    EXPECT_EQ(m->getLowestBondsOrder(KV::ElementPair::create(C, se)), 1u);

    // In the model: atoms of table elements bond within their valence.
    KV::AtomPtr s = add(se);
    KV::AtomPtr c1 = add(C, {2, 0, 0});
    KV::AtomPtr c2 = add(C, {-2, 0, 0});
    EXPECT_TRUE(m->addBond(s, c1));
    EXPECT_TRUE(m->addBond(s, c2, 2));
    KV::AtomPtr copper = add(cu, {0, 2, 0});
    EXPECT_TRUE(m->addBond(copper, s));
    // Helium takes no bond at all.
    KV::AtomPtr helium = add(he, {0, -2, 0});
    EXPECT_FALSE(m->addBond(helium, c1));
}

} // namespace
