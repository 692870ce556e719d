// Force-field clean-up: the energy RDKit's own minimiser reaches, fixed atoms, the fallback to
// UFF, molecules no force field covers, and writing back to the model.
#include <cmath>
#include <memory>
#include <string>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chem/Bridge.h"
#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "chem/Smiles.h"
#include "model/Model.h"
#include "model/Snapshot.h"

namespace {

// Caffeine serves as the larger, ring-fused test molecule.
const char* const CAFFEINE = "Cn1cnc2c1c(=O)n(C)c(=O)n2C";

class CleanUpTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    // A shared_ptr, because ModelCleanUp takes the model in that form.
    std::shared_ptr<KV::Model> model =
        std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);

    // The molecule built from SMILES, then pushed off its minimum by a fixed pattern.
    KV::Fragment distorted(const char* smiles) {
        KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        EXPECT_TRUE(built.ok()) << built.error;
        for (size_t i = 0; i < built.fragment.first.size(); ++i) {
            const float k = float(i);
            // Each offset depends only on the index, so runs repeat: atom 0 moves by 0.25·(sin 0,
            // cos 0, sin 1) ≈ (0, 0.25, 0.21).
            built.fragment.first[i]->position +=
                0.25f * glm::vec3(std::sin(k), std::cos(1.7f * k), std::sin(2.3f * k + 1.0f));
        }
        return built.fragment;
    }

    // What RDKit's own optimiser reaches from the same start in one uninterrupted run.
    static double referenceEnergy(const KV::Fragment& fragment) {
        auto mol = KV::Chem::toRDKit(fragment);
        // MMFF typing needs a sanitised molecule; toRDKit output is not sanitised by itself.
        RDKit::MolOps::sanitizeMol(*mol);
        // The iteration cap of 100000 lets RDKit finish in one call; status 0 means it converged.
        const auto [status, energy] = RDKit::MMFF::MMFFOptimizeMolecule(*mol, 100000);
        EXPECT_EQ(status, 0);
        return energy;
    }
};

TEST_F(CleanUpTest, ReachesTheEnergyOfRdkitsOwnMinimiser) {
    for (const char* smiles : {CAFFEINE, "CCO", "c1ccccc1C(=O)O"}) {
        const KV::Fragment start = distorted(smiles);
        const double reference = referenceEnergy(start);
        KV::Chem::CleanUp cleanUp(start);
        ASSERT_EQ(cleanUp.forceField(), "MMFF94") << smiles;
        const double initial = cleanUp.energy();
        unsigned rounds = 0;
        // run returns true once converged; roundFor sizes each round by atom count, and 1000 extra
        // rounds bound the loop.
        while (!cleanUp.run(KV::Chem::CleanUp::roundFor(start.first.size())) && rounds < 1000)
            ++rounds;
        EXPECT_TRUE(cleanUp.converged()) << smiles;
        EXPECT_GT(cleanUp.steps(), 0u);
        EXPECT_LT(cleanUp.energy(), initial) << smiles;
        // The tolerance scales with the reference: for -120 kcal/mol it is 0.12, and never below
        // 1e-3.
        EXPECT_NEAR(cleanUp.energy(), reference, 1e-3 * std::max(1.0, std::fabs(reference)))
            << smiles;
        // The fragment itself is not touched: the force field works on a copy.
        EXPECT_EQ(cleanUp.positions().size(), start.first.size());
        // The start fragment is const, so a changed first position shows that the minimiser moved
        // its own copy.
        EXPECT_NE(cleanUp.positions()[0], start.first[0]->position);
    }
}

TEST_F(CleanUpTest, FixedAtomsHoldStill) {
    const KV::Fragment start = distorted("CCCC");
    std::vector<bool> fixed(start.first.size(), false);
    // Carbons 0 and 3, the ends of the butane chain, are held; the mask runs parallel to
    // start.first.
    fixed[0] = fixed[3] = true;
    KV::Chem::CleanUp cleanUp(start, fixed);
    // The step cap of 20000 ends the loop even if convergence never comes.
    while (!cleanUp.run(500) && cleanUp.steps() < 20000) {
    }
    const auto after = cleanUp.positions();
    for (size_t i = 0; i < start.first.size(); ++i) {
        if (fixed[i])
            EXPECT_EQ(after[i], start.first[i]->position) << i;
        else
            EXPECT_NE(after[i], start.first[i]->position) << i;
    }
}

TEST_F(CleanUpTest, ChoosesUffWhereMmffLacksParametersAndNothingWhereNeitherFits) {
    // MMFF94 has no boron parameters, so the clean-up falls back to UFF.
    EXPECT_EQ(KV::Chem::CleanUp(distorted("CB(C)C")).forceField(), "UFF");
    // A carbon with five bonds sanitises in no force field.
    auto C = model->findElementByName("C");
    KV::Fragment five{{KV::Atom::create(C, {})}, {}};
    for (int i = 0; i < 5; ++i) {
        // Five neighbours on one carbon is a valence no force field can type.
        auto other = KV::Atom::create(C, {std::cos(float(i)), std::sin(float(i)), 0.3f * i});
        five.first.push_back(other);
        five.second.push_back(KV::Bond::create(five.first[0], other));
    }
    KV::Chem::CleanUp none(five);
    // Without a force field the clean-up is not ready, names none, takes no steps and never
    // reports convergence; an empty fragment behaves the same.
    EXPECT_FALSE(none.ready());
    EXPECT_EQ(none.forceField(), "");
    EXPECT_FALSE(none.run(100));
    EXPECT_EQ(none.steps(), 0u);
    EXPECT_FALSE(KV::Chem::CleanUp(KV::Fragment{}).ready());
}

TEST(CleanUpText, DescribesEachOutcome) {
    // Energy is printed with three decimals: -122.5284 becomes -122.528 and 12.0 becomes 12.000.
    EXPECT_EQ(KV::Chem::describeCleanUp("MMFF94", true, 42, -122.5284),
              "Cleaned up with MMFF94: converged after 42 steps, energy -122.528 kcal/mol");
    EXPECT_EQ(KV::Chem::describeCleanUp("UFF", false, 300, 12.0),
              "Cleaned up with UFF: stopped after 300 steps, not converged, energy 12.000 "
              "kcal/mol");
    // An empty force-field name gives the no-parameters text whatever the other arguments are.
    EXPECT_EQ(KV::Chem::describeCleanUp("", false, 0, 0.0),
              "No force field has parameters for this molecule");
}

TEST_F(CleanUpTest, ModelCleanUpMovesSelectedAtomsAndSkipsDeletedOnes) {
    KV::Fragment start = distorted("CCO");
    model->addFrag(start, false);
    const KV::AtomPtr carbon = model->atoms[0], oxygen = model->atoms[2];
    const glm::vec3 carbonBefore = carbon->position;
    // Everything but the first carbon is selected; the oxygen leaves the model before the run.
    for (size_t i = 1; i < model->atoms.size(); ++i)
        model->selectAtom(model->atoms[i], true);
    // The run captures its atoms here, before the oxygen is deleted, so the oxygen is still among
    // them.
    auto cleanUp = std::make_shared<KV::Chem::ModelCleanUp>(model, true);
    model->delAtom(oxygen);
    const glm::vec3 oxygenBefore = oxygen->position;
    KV::Chem::ChemJob job([cleanUp](KV::Chem::ChemJob& j) { cleanUp->run(j); });
    job.join();
    // The owner puts the positions in, for the atoms still in the model.
    EXPECT_EQ(KV::applyPositions(*model, cleanUp->atoms, cleanUp->after), 8u);
    EXPECT_FALSE(job.failed());
    EXPECT_EQ(cleanUp->forceField, "MMFF94");
    EXPECT_TRUE(cleanUp->converged);
    // The unselected carbon stays fixed because more than one atom is selected.
    EXPECT_EQ(carbon->position, carbonBefore);
    EXPECT_EQ(oxygen->position, oxygenBefore);
    ASSERT_EQ(cleanUp->atoms.size(), 9u);
    for (size_t i = 0; i < cleanUp->atoms.size(); ++i) {
        if (cleanUp->atoms[i] != oxygen) {
            EXPECT_EQ(cleanUp->atoms[i]->position, cleanUp->after[i]) << i;
        }
    }
    EXPECT_NE(cleanUp->before, cleanUp->after);
    EXPECT_EQ(job.progress().rfind("Cleaning up with MMFF94: ", 0), 0u) << job.progress();
}

TEST_F(CleanUpTest, AStoppedJobEndsNotConverged) {
    model->addFrag(distorted(CAFFEINE), false);
    auto cleanUp = std::make_shared<KV::Chem::ModelCleanUp>(model, false);
    KV::Chem::ChemJob job([cleanUp](KV::Chem::ChemJob& j) {
        // Cancelling before run means run stops at once: zero steps, not converged, yet the job
        // still finishes.
        j.cancel();
        cleanUp->run(j);
    });
    job.join();
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(cleanUp->converged);
    EXPECT_EQ(cleanUp->steps, 0u);
    // The stop text must begin right after the "Cleaned up with MMFF94: " prefix.
    EXPECT_EQ(cleanUp->describe().find("stopped after 0 steps, not converged"),
              std::string("Cleaned up with MMFF94: ").size());
}

} // namespace
