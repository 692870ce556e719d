// The optimisation step: fluctuation schedule, acceptance rule and what a step may change.
#include <cstdlib>
#include <vector>

#include <glm/geometric.hpp>

#include "shaping_fixtures.h"

using namespace shaping_test;
using KV::AtomPtr;

namespace {

class ShapingStep : public ::testing::Test {
  protected:
    KV::Settings settings;
    // A fresh model per test from the test configuration; build adds atoms to it.
    std::unique_ptr<KV::Model> model = modelFromConfig(testConfig(), settings);
    Builder build{*model};

    std::vector<glm::vec3> positions() const { return KV::Model::extractPositions(model->atoms); }
    // Passes first only to the first of the steps, and only when asked.
    void steps(int count, bool first = false) {
        for (int i = 0; i < count; ++i)
            model->nextStep(first && i == 0);
    }
};

TEST_F(ShapingStep, AutomaticScheduleHalvesEveryHundredStepsAndWraps) {
    build.atom("C", {0.0f, 0.0f, 0.0f}); // the schedule runs with or without atoms
    // Overwritten by the reset on step 1, so a leftover value has no effect on the run.
    model->fluct = 0.2f;                 // left over from an earlier run
    std::vector<float> used;             // fluctuation of steps 1, 2, ...
    for (int step = 1; step <= 701; ++step) {
        model->nextStep(step == 1);
        used.push_back(model->fluct);
    }
    // Steps 1 to 100 use 1.0, and step 101 halves to 0.5; after six halvings step 601 uses
    // 0.015625, and at step 701 halving would give 0.0078125 < 0.01, so the value wraps to 1.0.
    const std::pair<int, float> expected[] = {
        {1, 1.0f},       {100, 1.0f},      {101, 0.5f},      {200, 0.5f},
        {201, 0.25f},    {301, 0.125f},    {401, 0.0625f},   {501, 0.03125f},
        {600, 0.03125f}, {601, 0.015625f}, {700, 0.015625f}, {701, 1.0f},
    };
    for (auto [step, fluct] : expected)
        EXPECT_EQ(used[size_t(step - 1)], fluct) << "step " << step;

    // A new run starts again at 1.0.
    steps(50);
    // After 50 more steps in the middle of a cycle, a first step still resets to 1.0 with a count
    // of 0.
    model->nextStep(true);
    EXPECT_EQ(model->fluct, 1.0f);
    EXPECT_EQ(model->fluctSteps, 0);
}

TEST_F(ShapingStep, ManualFluctuationIsLeftAlone) {
    model->fluctAuto = false;
    model->fluct = 0.01f;
    model->fluctSteps = 37;
    // first is passed, but with the schedule off even the reset is skipped.
    steps(150, true);
    EXPECT_EQ(model->fluct, 0.01f);
    EXPECT_EQ(model->fluctSteps, 37);

    // Switching back on continues from where the values stand.
    model->fluctAuto = true;
    model->fluct = 0.25f;
    model->fluctSteps = 98;
    // The count goes 98 → 99 → 100, and the hundredth step halves 0.25 to 0.125 and resets the
    // count.
    steps(2);
    EXPECT_EQ(model->fluct, 0.125f);
    EXPECT_EQ(model->fluctSteps, 0);
}

TEST_F(ShapingStep, NothingMovesWithoutAnEnergyGain) {
    // A lone atom, and a bond at its ideal length: any move raises or keeps the energy.
    build.atom("C", {3.0f, 3.0f, 3.0f});
    // Both bonded carbons are placed 1.5 apart, the length the stretched-bond test below relaxes
    // to.
    build.bond(build.atom("C", {0.0f, 0.0f, 0.0f}), build.atom("C", {1.5f, 0.0f, 0.0f}));
    const auto before = positions();
    std::srand(3);
    steps(200, true);
    EXPECT_EQ(positions(), before);

    // Without force constants every term is exactly 0, so no move is ever strictly better.
    auto flat = modelFromConfig(testConfig("Stiffness"), settings);
    Builder b{*flat};
    b.bond(b.atom("C", {0.0f, 0.0f, 0.0f}), b.atom("C", {4.0f, 0.0f, 0.0f}));
    const auto stretched = KV::Model::extractPositions(flat->atoms);
    for (int i = 0; i < 100; ++i)
        flat->nextStep(i == 0);
    EXPECT_EQ(KV::Model::extractPositions(flat->atoms), stretched);
}

TEST_F(ShapingStep, AcceptedMovesStayWithinTheFluctuation) {
    std::srand(11);
    auto c1 = build.atom("C", {0.0f, 0.0f, 0.0f});
    auto c2 = build.atom("C", {2.2f, 0.3f, 0.0f});
    build.bond(c1, c2);
    build.hydrogenate();
    model->fluctAuto = false;
    // With the schedule off, each offset is drawn from a ball of radius 0.2; the tolerance below
    // allows float rounding in the added offset.
    model->fluct = 0.2f;
    int moved = 0;
    for (int step = 0; step < 100; ++step) {
        const auto before = positions();
        model->nextStep(step == 0);
        const auto after = positions();
        for (size_t i = 0; i < before.size(); ++i) {
            const float distance = glm::length(after[i] - before[i]);
            EXPECT_LE(distance, 0.2f + 1e-6f);
            moved += distance > 0.0f;
        }
    }
    EXPECT_GT(moved, 0);
}

TEST_F(ShapingStep, EnergyNeverRisesWithoutSmallRings) {
    std::srand(21);
    AtomPtr previous;
    for (int i = 0; i < 5; ++i) {
        auto c = build.atom("C", {1.2f * float(i), i % 2 ? 1.1f : 0.0f, 0.3f * float(i % 3)});
        if (previous)
            build.bond(previous, c);
        previous = c;
    }
    build.hydrogenate();
    float energy = model->getEnergy();
    const float start = energy;
    for (int step = 0; step < 300; ++step) {
        model->nextStep(step == 0);
        const float next = model->getEnergy();
        // The bound allows a relative 1e-5 plus an absolute 1e-6 of float rounding between the
        // step's local sums and the full re-sum.
        EXPECT_LE(next, energy + 1e-5f * energy + 1e-6f) << "step " << step + 1;
        energy = next;
    }
    // The molecule must at least halve its energy in 300 steps, so a run that never moves fails.
    EXPECT_LT(energy, 0.5f * start);
}

TEST_F(ShapingStep, StretchedBondRelaxesToItsLength) {
    std::srand(31);
    auto a = build.atom("C", {0.0f, 0.0f, 0.0f});
    auto b = build.atom("C", {3.0f, 0.0f, 0.0f});
    build.bond(a, b);
    // 700 steps are one full schedule cycle, from 1.0 down to 0.015625.
    steps(700, true);
    EXPECT_NEAR(glm::length(b->position - a->position), 1.5f, 0.01f);
}

} // namespace
