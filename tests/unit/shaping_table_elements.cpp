// Shaping molecules with elements from outside the configuration: their bonds settle at the
// lengths the covalent radii give instead of collapsing.
#include <glm/geometric.hpp>

#include "model/PeriodicTable.h"
#include "shaping_fixtures.h"

namespace {

TEST(ShapingTableElements, BondsToTableElementsSettleAtCovalentLengths) {
    KV::Settings settings;
    auto model = shaping_test::programModel(settings);
    const KV::ElementPtr carbon = model->findElementByName("C");
    const KV::ElementPtr selenium = model->findAnyElement("Se");
    const KV::ElementPtr copper = model->findAnyElement("Cu");

    // Dimethyl selenide with a copper on the selenium, every bond badly stretched or squeezed.
    auto se = KV::Atom::create(selenium, {0, 0, 0});
    auto c1 = KV::Atom::create(carbon, {0.9f, 0.2f, 0});
    auto c2 = KV::Atom::create(carbon, {-2.8f, 0.9f, 0.3f});
    auto cu = KV::Atom::create(copper, {0.1f, -3.5f, 0.4f});
    for (const auto& a : {se, c1, c2, cu})
        ASSERT_TRUE(model->addAtom(a));
    ASSERT_TRUE(model->addBond(se, c1));
    ASSERT_TRUE(model->addBond(se, c2));
    ASSERT_TRUE(model->addBond(se, cu));

    const float cse = model->idealBondLength(carbon, selenium, 1);
    const float secu = model->idealBondLength(selenium, copper, 1);
    EXPECT_NEAR(cse, 0.76f + 1.20f, 1e-5f);
    EXPECT_NEAR(secu, 1.20f + 1.32f, 1e-5f);
    const float before = model->getEnergy();
    EXPECT_GT(before, 1.0f);

    for (int i = 0; i < 3000; ++i)
        model->nextStep(i == 0);
    EXPECT_LT(model->getEnergy(), 0.01f * before);
    EXPECT_NEAR(glm::distance(se->position, c1->position), cse, 0.05f);
    EXPECT_NEAR(glm::distance(se->position, c2->position), cse, 0.05f);
    EXPECT_NEAR(glm::distance(se->position, cu->position), secu, 0.05f);
}

} // namespace
