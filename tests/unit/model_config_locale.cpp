// The configuration file's numbers read the same whatever locale the process runs in.
#include <string>

#include "model_fixture.h"

namespace {

TEST(ConfigLocale, NumbersKeepTheirDecimalPointUnderACommaLocale) {
    kvtest::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    KV::Settings settings;
    // The text is parsed while the comma locale is in force; restoring it only after the model is
    // built means only the reading is done under that locale.
    auto model = kvtest::modelFromText("Element C 1.70 0x909090 4 12.011\n"
                                       "Element H 1.20 0xFFFFFF 1 1.008\n"
                                       "Bond 1 C H 1.09\n"
                                       "Stiffness Angle 12.5\n",
                                       settings);
    locale.restore();

    const KV::ElementPtr c = model->findElementByName("C");
    const KV::ElementPtr h = model->findElementByName("H");
    // Exact equality: each parsed number must be the very float its literal gives, so a reader
    // that stopped at the point or read the fraction differently would fail.
    EXPECT_EQ(c->radius, 1.70f);
    EXPECT_EQ(c->mass, 12.011f);
    EXPECT_EQ(model->getBondTypes(1).at(KV::ElementPair::create(c, h)), 1.09f);
    EXPECT_EQ(model->stiffness.at("Angle"), 12.5f);
}

} // namespace
