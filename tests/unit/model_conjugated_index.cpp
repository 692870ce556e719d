// The indexed conjugated-bond lookup that drawing uses gives the answer of the plain scan.
#include <cstdlib>

#include "model_fixture.h"

namespace {

using kvtest::ModelTest;

class ConjugatedIndex : public ModelTest {};

// Random graphs of C, H, O and N with bonds of every order, including atoms whose bonds lead to
// all three classes of neighbour, so the carbon/other/hydrogen preference and "the last one
// wins" are both exercised.
TEST_F(ConjugatedIndex, AgreesWithThePlainScanOnEveryBond) {
    settings.maxBonds = 100000;
    std::srand(7);
    const KV::ElementPtr kinds[] = {C, C, C, H, O, N};
    for (int round = 0; round < 20; ++round) {
        m->clear();
        std::vector<KV::AtomPtr> atoms;
        for (int i = 0; i < 40; ++i)
            atoms.push_back(add(kinds[std::rand() % 6]));
        for (int tries = 0; tries < 200; ++tries) {
            const auto& a = atoms[std::rand() % atoms.size()];
            const auto& b = atoms[std::rand() % atoms.size()];
            m->addBond(KV::Bond::create(a, b, 1 + std::rand() % 3));
        }
        ASSERT_GT(m->bonds.size(), 10u);
        const auto index = m->indexAtomBonds();
        for (const auto& bond : m->bonds) {
            const KV::BondPtr plain = m->findConjugatedBond(bond);
            const KV::BondPtr indexed = m->findConjugatedBond(bond, index);
            // Identity, not the order-blind bond equality.
            EXPECT_EQ(plain.get(), indexed.get());
        }
    }
}

TEST_F(ConjugatedIndex, BondWithoutNeighboursHasNone) {
    auto a = add(C), b = add(C);
    auto ab = bond(a, b, 2);
    EXPECT_EQ(m->findConjugatedBond(ab, m->indexAtomBonds()).get(), nullptr);
}

} // namespace
