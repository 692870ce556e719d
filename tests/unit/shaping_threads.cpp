// The shaping worker steps the molecule while the main thread edits it, moves the selection and
// reads the drawing data. Run under ThreadSanitizer, which must report nothing.
#include <chrono>
#include <cstdlib>
#include <vector>

#include "shaping/Shaping.h"
#include "shaping_fixtures.h"

using namespace shaping_test;

namespace {

TEST(ShapingThreads, WorkerStepsWhileTheMoleculeIsEdited) {
    KV::Settings settings;
    auto model = programModel(settings);
    auto carbon = model->findElementByName("C");
    auto oxygen = model->findElementByName("O");
    {
        Builder build{*model};
        KV::AtomPtr previous;
        for (int i = 0; i < 8; ++i) {
            auto c = build.atom("C", {1.5f * float(i), i % 2 ? 0.9f : 0.0f, 0.0f});
            if (previous)
                build.bond(previous, c);
            previous = c;
        }
        build.hydrogenate();
    }

    std::atomic<int> steps{0};
    std::atomic<float> lastEnergy{0.0f};
    KV::Shaping shaping(
        [&](bool first) {
            model->nextStep(first);
            lastEnergy = model->getEnergy();
            ++steps;
        },
        0);
    shaping.start();

    std::srand(17);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int round = 0;
    size_t drawn = 0;
    while (std::chrono::steady_clock::now() < end || steps < 20) {
        ++round;
        // Structural edits (each under the model's lock).
        model->addAtom(carbon, glm::vec3(float(round % 7), 3.0f, float(round % 5)));
        const KV::AtomPtr added = model->atoms.back();
        if (model->atoms.size() > 1)
            model->addBond(added, model->atoms[size_t(round) % (model->atoms.size() - 1)]);
        if (round % 3 == 0)
            model->addFrag(model->createHydrogensFrag(), false);
        if (round % 4 == 0 && !model->bonds.empty())
            model->delBond(model->bonds[size_t(round) % model->bonds.size()]);
        if (round % 5 == 0 && model->atoms.size() > 4)
            model->delAtom(model->atoms[size_t(round) % model->atoms.size()]);
        if (round % 11 == 0) {
            model->selectAtom(added, true);
            model->setSelectedAtomsElement(oxygen);
        }
        // Selection moves and centring.
        model->selectAtom(model->atoms[size_t(round) % model->atoms.size()], true);
        model->moveSelected({0.01f, 0.0f, -0.01f});
        if (round % 7 == 0)
            model->selectAll();
        if (round % 13 == 0) {
            model->deselectAll();
            model->center();
        }
        // The drawing data and the shaping controls, as the main thread uses them.
        drawn += model->getSphereData().size() + model->getCylinderData().size();
        model->fluct = 0.5f;
        model->fluctAuto = round % 2 == 0;
        shaping.setSleep(round % 3 == 0 ? 1u : 0u);
        // Keep the molecule from growing without end.
        if (model->atoms.size() > 200) {
            model->deselectAll();
            model->clear();
        }
    }
    shaping.stop();

    EXPECT_GT(steps.load(), 0);
    EXPECT_GT(drawn, 0u);
    // Every bond still joins two atoms of the model.
    for (const auto& bond : model->bonds) {
        EXPECT_NE(std::find(model->atoms.begin(), model->atoms.end(), bond->atom1),
                  model->atoms.end());
        EXPECT_NE(std::find(model->atoms.begin(), model->atoms.end(), bond->atom2),
                  model->atoms.end());
    }
    // After the edits the energy sum still agrees with a fresh evaluation of every term.
    model->nextStep(false);
    const float energy = model->getEnergy();
    model->shapingCache.reset();
    EXPECT_EQ(bits(model->getEnergy()), bits(energy));
}

} // namespace
