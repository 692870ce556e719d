// What a clean-up of the model moves: two or more selected atoms and nothing else, or, with one
// atom or none selected, the whole molecule; the energy it reports is always the whole
// molecule's.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <gtest/gtest.h>

#include "chem/Bridge.h"
#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "chem/Smiles.h"
#include "model/Model.h"
#include "model/Snapshot.h"

namespace {

class CleanUpSelection : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::shared_ptr<KV::Model> model =
        std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);

    // Ethanol pushed off its minimum by a fixed pattern, in the model.
    void addDistortedEthanol() {
        KV::Chem::Built built = KV::Chem::smilesTo3D("CCO", *model);
        ASSERT_TRUE(built.ok()) << built.error;
        for (size_t i = 0; i < built.fragment.first.size(); ++i) {
            const float k = float(i);
            built.fragment.first[i]->position +=
                0.3f * glm::vec3(std::sin(k), std::cos(1.7f * k), std::sin(2.3f * k + 1.0f));
        }
        model->addFrag(built.fragment, false);
    }

    // MMFF94 energy of the model's atoms where they stand, from RDKit directly.
    double wholeEnergy() const {
        auto mol = KV::Chem::toRDKit(KV::takeSnapshot(*model).copy);
        RDKit::MolOps::sanitizeMol(*mol);
        RDKit::MMFF::MMFFMolProperties properties(*mol);
        std::unique_ptr<ForceFields::ForceField> ff(
            RDKit::MMFF::constructForceField(*mol, &properties));
        return ff->calcEnergy();
    }

    std::shared_ptr<KV::Chem::ModelCleanUp> cleanUp() {
        auto work = std::make_shared<KV::Chem::ModelCleanUp>(model, true);
        KV::Chem::ChemJob job([work](KV::Chem::ChemJob& j) { work->run(j); });
        job.join();
        EXPECT_FALSE(job.failed());
        KV::applyPositions(*model, work->atoms, work->after);
        return work;
    }
};

TEST_F(CleanUpSelection, OneSelectedAtomOrNoneCleansTheWholeMolecule) {
    // The whole molecule's minimum, from the same start.
    addDistortedEthanol();
    auto reference = KV::Chem::toRDKit(KV::takeSnapshot(*model).copy);
    RDKit::MolOps::sanitizeMol(*reference);
    const double minimum = RDKit::MMFF::MMFFOptimizeMolecule(*reference, 100000).second;
    for (size_t selected : {0u, 1u}) {
        model->clear();
        addDistortedEthanol();
        if (selected)
            model->selectAtom(model->atoms[0], true);
        const std::vector<glm::vec3> before = KV::takeSnapshot(*model).positions;
        auto work = cleanUp();
        EXPECT_EQ(work->scope(), "the whole molecule");
        EXPECT_TRUE(work->converged);
        // Every atom was free to move, and they all did.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NE(model->atoms[i]->position, before[i]) << selected << " selected, atom " << i;
        EXPECT_NEAR(work->energy, minimum, 0.05) << selected << " selected";
        EXPECT_NEAR(work->energy, wholeEnergy(), 1e-3);
        const std::string text = work->describe();
        EXPECT_EQ(text.rfind("Cleaned up with MMFF94: converged after ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - 21), " (the whole molecule)") << text;
    }
}

TEST_F(CleanUpSelection, TwoOrMoreSelectedAtomsMoveAndTheRestHoldsStill) {
    addDistortedEthanol();
    // The oxygen and its hydrogen.
    const KV::AtomPtr oxygen = model->atoms[2];
    const KV::AtomPtr hydrogen = model->atoms.back();
    ASSERT_EQ(oxygen->element->name, "O");
    ASSERT_EQ(hydrogen->element->name, "H");
    model->selectAtom(oxygen, true);
    model->selectAtom(hydrogen, true);
    const std::vector<glm::vec3> before = KV::takeSnapshot(*model).positions;
    auto work = cleanUp();
    EXPECT_EQ(work->scope(), "the selection, 2 atoms");
    for (size_t i = 0; i < before.size(); ++i) {
        const bool moves = model->atoms[i] == oxygen || model->atoms[i] == hydrogen;
        if (moves)
            EXPECT_NE(model->atoms[i]->position, before[i]) << i;
        else
            EXPECT_EQ(model->atoms[i]->position, before[i]) << i;
    }
    // The energy reported is the whole molecule's at the new positions, not the part's.
    EXPECT_NEAR(work->energy, wholeEnergy(), 1e-3);
    const std::string text = work->describe();
    EXPECT_EQ(text.substr(text.size() - 25), " (the selection, 2 atoms)") << text;
}

} // namespace
