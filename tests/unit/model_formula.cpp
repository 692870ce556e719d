// The formula in Hill order and the molecular mass from the standard atomic weights, against
// values worked out by hand.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Formula.h"
#include "unit/model_fixture.h"

namespace {

TEST(HillFormula, CarbonThenHydrogenThenAlphabeticalOrAllAlphabetical) {
    const struct {
        std::map<std::string, size_t> counts;
        int32_t charge;
        const char* formula;
    } cases[] = {
        {{{"O", 1}, {"H", 6}, {"C", 2}}, 0, "C2H6O"},
        // Carbon first even where the alphabet puts another element before it.
        {{{"Br", 1}, {"C", 1}, {"H", 3}}, 0, "CH3Br"},
        {{{"Cl", 3}, {"C", 1}, {"H", 1}}, 0, "CHCl3"},
        {{{"C", 6}, {"H", 5}, {"N", 1}, {"O", 2}, {"S", 1}, {"Cl", 1}}, 0, "C6H5ClNO2S"},
        // Carbon without hydrogen.
        {{{"C", 1}, {"O", 2}}, 0, "CO2"},
        {{{"C", 1}, {"Cl", 4}}, 0, "CCl4"},
        // No carbon: hydrogen takes its alphabetical place.
        {{{"H", 2}, {"O", 1}}, 0, "H2O"},
        {{{"H", 1}, {"Cl", 1}}, 0, "ClH"},
        {{{"N", 1}, {"H", 3}}, 0, "H3N"},
        {{{"S", 1}, {"O", 4}, {"H", 2}}, 0, "H2O4S"},
        {{{"Na", 1}, {"Cl", 1}}, 0, "ClNa"},
        {{{"Cu", 1}, {"S", 1}, {"O", 4}}, 0, "CuO4S"},
        // Charges as a suffix.
        {{{"C", 2}, {"H", 3}, {"O", 2}}, -1, "C2H3O2-"},
        {{{"C", 1}, {"H", 6}, {"N", 1}}, 1, "CH6N+"},
        {{{"S", 1}, {"O", 4}}, -2, "O4S2-"},
        {{{"Fe", 1}}, 3, "Fe3+"},
        // Elements listed with no atoms do not appear; nothing at all is empty.
        {{{"C", 0}, {"H", 2}, {"O", 1}}, 0, "H2O"},
        {{}, 0, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KV::hillFormula(c.counts, c.charge), c.formula) << c.formula;
}

class CompositionTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvtest::basicModel(settings);

    KV::AtomPtr add(const std::string& symbol, int32_t charge = 0) {
        KV::ElementPtr element = model->findAnyElement(symbol);
        EXPECT_TRUE(element) << symbol;
        KV::AtomPtr atom = KV::Atom::create(element, {float(model->atoms.size()), 0, 0});
        atom->charge = charge;
        EXPECT_TRUE(model->addAtom(atom)) << symbol;
        return atom;
    }
};

// Acetate: standard weights, in double precision, the charge in the formula; the selection alone
// when there is one.
TEST_F(CompositionTest, MassFromStandardWeightsAndTheSelectionWhenThereIsOne) {
    for (const char* symbol : {"C", "C", "O", "H", "H", "H"})
        add(symbol);
    KV::AtomPtr oxygen = add("O", -1);
    KV::Composition all = KV::composition(*model);
    EXPECT_EQ(KV::hillFormula(all), "C2H3O2-");
    EXPECT_EQ(all.atoms, 7u);
    EXPECT_EQ(all.charge, -1);
    const double acetate = 2 * 12.011 + 3 * 1.008 + 2 * 15.999;
    EXPECT_NEAR(all.mass, acetate, 1e-12);
    EXPECT_EQ(KV::describeComposition(all), "C2H3O2-, 59.044 g/mol");

    model->selectAtom(oxygen, true);
    model->selectAtom(model->atoms[0], true);
    KV::Composition some = KV::composition(*model);
    EXPECT_EQ(KV::hillFormula(some), "CO-");
    EXPECT_NEAR(some.mass, 12.011 + 15.999, 1e-12);

    model->deselectAll();
    model->clear();
    EXPECT_EQ(KV::describeComposition(KV::composition(*model)), "");
}

// Elements beyond the configuration weigh what the periodic table says; a large molecule's mass
// does not drift as a single-precision sum would.
TEST_F(CompositionTest, EveryElementAndLargeMoleculesKeepTheirWeight) {
    add("Cu", 2);
    add("S");
    for (int i = 0; i < 4; ++i)
        add("O");
    add("Se");
    KV::Composition salt = KV::composition(*model);
    EXPECT_EQ(KV::hillFormula(salt), "CuO4SSe2+");
    EXPECT_NEAR(salt.mass, 63.546 + 32.06 + 4 * 15.999 + 78.971, 1e-12);

    KV::AtomVector many;
    const KV::ElementPtr H = model->findAnyElement("H");
    for (int i = 0; i < 1000000; ++i)
        many.push_back(KV::Atom::create(H, {}));
    const KV::Composition hydrogen = KV::compositionOf(many);
    EXPECT_EQ(KV::hillFormula(hydrogen), "H1000000");
    EXPECT_NEAR(hydrogen.mass, 1008000.0, 1e-4);
    EXPECT_EQ(KV::describeComposition(hydrogen), "H1000000, 1008000.000 g/mol");
}

TEST(ElementWeights, ThePeriodicTablesForElementsAndTheConfiguredMassOtherwise) {
    auto carbon = KV::Element::create("C", 1.7f, 0, 4, 12.5f, 6);
    EXPECT_EQ(KV::symbolOf(*carbon), "C");
    EXPECT_DOUBLE_EQ(KV::standardWeight(*carbon), 12.011);
    auto odd = KV::Element::create("Xx", 1.7f, 0, 4, 42.5f);
    EXPECT_EQ(KV::symbolOf(*odd), "Xx");
    EXPECT_DOUBLE_EQ(KV::standardWeight(*odd), 42.5);
    // A symbol written in another case is written as chemists do.
    auto chlorine = KV::Element::create("CL", 1.75f, 0, 1, 35.45f, 17);
    EXPECT_EQ(KV::symbolOf(*chlorine), "Cl");
}

} // namespace
