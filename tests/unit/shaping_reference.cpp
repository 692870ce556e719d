// The optimisation step and the energy sum against a plain transcription of their definitions:
// every term looked up afresh with the neighbour and bond-list queries. Both must give the same
// bits for positions and energies, step after step, from the same random state.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shaping_fixtures.h"
#include "shaping_plain.h"

using namespace shaping_test;
using KV::AtomPtr;
using KV::AtomVector;
using KV::BondPtr;

namespace {

// ---- molecules ----

struct Molecule {
    // Shown by PrintTo and cleaned into the gtest parameter name.
    const char* name;
    std::function<void(Builder&)> build;
};

void PrintTo(const Molecule& molecule, std::ostream* os) {
    *os << molecule.name;
}

const std::vector<Molecule> molecules = {
    {"hexane",
     [](Builder& b) {
         // A zigzag chain: x advances 1.3 per atom, y alternates between 0 and 0.8, z rises 0.1,
         // so the chain is not planar; prev is null for the first atom, so no bond is added then.
         AtomPtr prev;
         for (int i = 0; i < 6; ++i) {
             auto c = b.atom("C", {1.3f * float(i), i % 2 ? 0.8f : 0.0f, 0.1f * float(i)});
             if (prev)
                 b.bond(prev, c);
             prev = c;
         }
         b.hydrogenate();
     }},
    {"benzene",
     [](Builder& b) {
         b.ring({"C", "C", "C", "C", "C", "C"}, {1.45f, 1.3f}, 0.05f, {2, 1, 2, 1, 2, 1});
         b.hydrogenate();
     }},
    {"aminocyclopropene",
     [](Builder& b) {
         // A three-membered ring carrying a nitrogen substituent.
         auto c1 = b.atom("C", {0.0f, 0.0f, 0.0f});
         auto c2 = b.atom("C", {1.4f, 0.1f, 0.0f});
         auto c3 = b.atom("C", {0.7f, 1.2f, 0.2f});
         auto n = b.atom("N", {0.8f, 2.5f, 0.1f});
         b.bond(c1, c2, 2);
         b.bond(c2, c3);
         b.bond(c3, c1);
         b.bond(c3, n);
         b.hydrogenate();
     }},
    {"aminoethanol",
     [](Builder& b) {
         auto o = b.atom("O", {0.0f, 0.0f, 0.0f});
         auto c1 = b.atom("C", {1.3f, 0.4f, 0.0f});
         auto c2 = b.atom("C", {2.2f, -0.6f, 0.3f});
         auto n = b.atom("N", {3.6f, -0.2f, 0.0f});
         b.bond(o, c1);
         b.bond(c1, c2);
         b.bond(c2, n);
         b.hydrogenate();
     }},
    {"pyrrole",
     [](Builder& b) {
         b.ring({"N", "C", "C", "C", "C"}, {1.2f, 1.2f}, 0.0f, {1, 2, 1, 2, 1});
         b.hydrogenate();
     }},
    {"imine and nitrile",
     [](Builder& b) {
         // Two separate fragments four units apart in y: an imine nitrogen with two neighbours,
         // and a nitrile.
         auto c1 = b.atom("C", {0.0f, 0.0f, 0.0f});
         auto n = b.atom("N", {1.2f, 0.3f, 0.0f});
         auto c2 = b.atom("C", {2.0f, -0.8f, 0.2f});
         b.bond(c1, n, 2);
         b.bond(n, c2);
         auto c3 = b.atom("C", {0.0f, 4.0f, 0.0f});
         auto c4 = b.atom("C", {1.5f, 4.1f, 0.0f});
         auto n2 = b.atom("N", {2.6f, 4.0f, 0.1f});
         b.bond(c3, c4);
         b.bond(c4, n2, 3);
         b.hydrogenate();
     }},
};

class ShapingReference : public ::testing::TestWithParam<Molecule> {};

TEST_P(ShapingReference, StepsAndEnergiesMatchBitForBit) {
    KV::Settings settings;
    auto fast = programModel(settings);
    auto plain = programModel(settings);
    // Seeded before building so the molecule is the same on every run.
    std::srand(4711);
    Builder builder{*fast};
    GetParam().build(builder);
    // Only the fast model is built; the plain one receives a copy, so both start from the same
    // atoms.
    copyMolecule(*fast, *plain);
    ASSERT_TRUE(samePositions(*fast, *plain));

    Reference reference{*plain};
    // An ASSERT inside the lambda returns only from the lambda; the failure is still recorded, and
    // the remaining terms are still visited.
    reference.eachTerm([](float term, float modelTerm) { ASSERT_EQ(bits(term), bits(modelTerm)); });
    ASSERT_EQ(bits(reference.energy()), bits(fast->getEnergy()));

    const float start = fast->getEnergy();
    for (int step = 0; step < 300; ++step) {
        // The same seed before each of the two steps lets both draw the same offsets; the
        // reference steps the plain model.
        const unsigned seed = 1000u + unsigned(step);
        std::srand(seed);
        reference.step(step == 0);
        std::srand(seed);
        fast->nextStep(step == 0);
        ASSERT_TRUE(samePositions(*fast, *plain)) << "after step " << step + 1;
        // The schedule state must match as well, since it sets the radius of the next draw.
        ASSERT_EQ(bits(fast->fluct.load()), bits(plain->fluct.load()));
        ASSERT_EQ(fast->fluctSteps.load(), plain->fluctSteps.load());
        ASSERT_EQ(bits(fast->getEnergy()), bits(reference.energy())) << "after step " << step + 1;
    }
    // The comparison means something only if the molecule actually relaxed.
    EXPECT_LT(fast->getEnergy(), start);
    reference.eachTerm([](float term, float modelTerm) { ASSERT_EQ(bits(term), bits(modelTerm)); });
}

INSTANTIATE_TEST_SUITE_P(Molecules, ShapingReference, ::testing::ValuesIn(molecules),
                         [](const auto& info) {
                             // Non-alphanumeric characters become underscores, as gtest parameter
                             // names require: "imine and nitrile" becomes imine_and_nitrile.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Irregular graphs: a doubled bond between two atoms and a centre with five neighbours.
TEST(ShapingReference, IrregularGraphsMatchBitForBit) {
    KV::Settings settings;
    auto fast = programModel(settings);
    auto plain = programModel(settings);
    std::srand(99);
    Builder b{*fast};
    // Phosphorus with five fluorines gives a centre whose neighbour count is capped at 4 when the
    // angle term chooses its ideal.
    auto p = b.atom("P", {0.0f, 0.0f, 0.0f});
    std::vector<AtomPtr> arms;
    for (int i = 0; i < 5; ++i) {
        // 1.2566371 is 2π/5, spacing the arms 72° apart; z rises 0.3 per arm, so they are not
        // coplanar.
        float a = float(i) * 1.2566371f;
        arms.push_back(b.atom("F", {1.5f * std::cos(a), 1.5f * std::sin(a), 0.3f * float(i)}));
        b.bond(p, arms.back());
    }
    auto c1 = b.atom("C", {0.0f, 0.0f, 3.0f});
    auto c2 = b.atom("C", {1.4f, 0.0f, 3.2f});
    b.bond(c1, c2);
    // The same pair is bonded a second time, so the bond list holds two bonds between c1 and c2.
    b.bond(c2, c1);
    b.hydrogenate();
    copyMolecule(*fast, *plain);
    Reference reference{*plain};
    for (int step = 0; step < 50; ++step) {
        std::srand(7u + unsigned(step));
        reference.step(step == 0);
        std::srand(7u + unsigned(step));
        fast->nextStep(step == 0);
        ASSERT_TRUE(samePositions(*fast, *plain)) << "after step " << step + 1;
        ASSERT_EQ(bits(fast->getEnergy()), bits(reference.energy()));
    }
}

} // namespace

namespace {

// Edits between steps (moves, bond orders, deleted and added atoms and bonds, element changes)
// must be seen by the next step and energy sum exactly as by the plain transcription.
TEST(ShapingReference, EditsBetweenStepsAreSeen) {
    KV::Settings settings;
    auto fast = programModel(settings);
    auto plain = programModel(settings);
    std::srand(5);
    Builder builder{*fast};
    // molecules[0] is hexane.
    molecules[0].build(builder);
    copyMolecule(*fast, *plain);
    Reference reference{*plain};

    using Edit = std::function<void(KV::Model&)>;
    // Each edit runs on both models just before the listed step's draw; the last one empties the
    // model, and the remaining steps must still agree.
    const std::vector<std::pair<int, Edit>> edits = {
        {5,
         [](KV::Model& m) {
             m.moveAtom(m.atoms[3], {0.3f, -0.2f, 0.1f});
         }},
        {10, [](KV::Model& m) { m.bonds[2]->order = 2; }},
        {15, [](KV::Model& m) { m.delAtom(m.atoms.back()); }},
        {20,
         [](KV::Model& m) {
             m.addAtom(m.findElementByName("H"),
                       m.atoms[5]->position + glm::vec3(0.0f, 1.0f, 0.0f));
             m.addBond(m.atoms[5], m.atoms.back());
         }},
        {25,
         [](KV::Model& m) {
             // The element is changed through the selection, and the selection is cleared again so
             // later steps see no selection.
             m.selectAtom(m.atoms[0], true);
             m.setSelectedAtomsElement(m.findElementByName("O"));
             m.deselectAll();
         }},
        {30, [](KV::Model& m) { m.delBond(m.bonds[4]); }},
        {35, [](KV::Model& m) { m.clear(); }},
    };
    for (int step = 0; step < 40; ++step) {
        for (const auto& [when, edit] : edits)
            if (when == step) {
                edit(*fast);
                edit(*plain);
            }
        std::srand(300u + unsigned(step));
        reference.step(step == 0);
        std::srand(300u + unsigned(step));
        fast->nextStep(step == 0);
        ASSERT_TRUE(samePositions(*fast, *plain)) << "after step " << step + 1;
        ASSERT_EQ(bits(fast->getEnergy()), bits(reference.energy())) << "after step " << step + 1;
        // A second request must give the same bits, so reading the energy may not change what a
        // later read returns.
        ASSERT_EQ(bits(fast->getEnergy()), bits(reference.energy())) << "asked twice";
    }
}

} // namespace

namespace {

// With a negative force constant a term can lower the sum after the move late in the table, so
// the whole table must be summed before a move is refused.
TEST(ShapingReference, NegativeConstantMatchesBitForBit) {
    KV::Settings settings;
    auto fast = programModel(settings);
    auto plain = programModel(settings);
    for (auto* m : {fast.get(), plain.get()})
        m->stiffness["TorsionSp3Sp3"] = -3.0f;
    std::srand(77);
    Builder builder{*fast};
    molecules[0].build(builder);
    copyMolecule(*fast, *plain);
    Reference reference{*plain};
    for (int step = 0; step < 200; ++step) {
        std::srand(900u + unsigned(step));
        reference.step(step == 0);
        std::srand(900u + unsigned(step));
        fast->nextStep(step == 0);
        ASSERT_TRUE(samePositions(*fast, *plain)) << "after step " << step + 1;
        ASSERT_EQ(bits(fast->getEnergy()), bits(reference.energy())) << "after step " << step + 1;
    }
}

} // namespace
