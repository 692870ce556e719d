// The conformer search: distinct conformers lowest energy first within the window, at most the
// number asked for, symmetric molecules not counted twice, and molecules it cannot type refused.
#include <gtest/gtest.h>

#include <ForceField/ForceField.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/MMFF/Builder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

#include "chem/Bridge.h"
#include "chem/Conformers.h"
#include "chem/Smiles.h"
#include "chem_support.h"

namespace {

class Conformers : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);

    KV::Fragment build(const std::string& smiles) {
        KV::Chem::Built b = KV::Chem::smilesTo3D(smiles, *model);
        EXPECT_TRUE(b.ok()) << b.error;
        return std::move(b.fragment);
    }
};

// MMFF94 energy of the fragment's atoms at the given positions, computed afresh.
double energyAt(const KV::Fragment& f, const std::vector<glm::vec3>& positions) {
    auto mol = KV::Chem::toRDKit(f);
    RDKit::MolOps::sanitizeMol(*mol);
    RDKit::Conformer& conf = mol->getConformer();
    for (size_t i = 0; i < positions.size(); ++i)
        conf.setAtomPos(unsigned(i),
                        RDGeom::Point3D(positions[i].x, positions[i].y, positions[i].z));
    RDKit::MMFF::MMFFMolProperties properties(*mol);
    std::unique_ptr<ForceFields::ForceField> ff(
        RDKit::MMFF::constructForceField(*mol, &properties));
    ff->initialize();
    return ff->calcEnergy();
}

TEST_F(Conformers, DistinctLowestFirstWithinTheWindow) {
    // Hexan-2-ol: several distinct chain and hydroxyl arrangements.
    const KV::Fragment f = build("CCCCC(C)O");
    KV::Chem::ConformerOptions o;
    o.count = 6;
    const KV::Chem::ConformerSearch s = KV::Chem::searchConformers(f, o);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.rotatableBonds, 3u);
    ASSERT_GT(s.conformers.size(), 1u);
    EXPECT_LE(s.conformers.size(), 6u);
    for (size_t k = 0; k < s.conformers.size(); ++k) {
        const auto& c = s.conformers[k];
        ASSERT_EQ(c.positions.size(), f.first.size());
        if (k > 0) {
            EXPECT_LE(s.conformers[k - 1].energy, c.energy);
        }
        EXPECT_LE(c.energy, s.conformers[0].energy + o.window);
        // The energy is that of the positions given (and they are relaxed ones).
        EXPECT_NEAR(energyAt(f, c.positions), c.energy, 1e-3);
    }
    // A narrow window keeps fewer.
    o.window = 0.3;
    const KV::Chem::ConformerSearch narrow = KV::Chem::searchConformers(f, o);
    for (const auto& c : narrow.conformers)
        EXPECT_LE(c.energy, narrow.conformers[0].energy + 0.3);
    EXPECT_LT(narrow.conformers.size(), s.conformers.size());
}

// Neopentane's labelled skeletons come as mirror images that no rotation superposes; only the
// molecule's symmetry shows them to be one conformer. Ethane has one heavy-atom geometry.
TEST_F(Conformers, SymmetricMoleculesHaveOneConformer) {
    for (const char* smiles : {"CC(C)(C)C", "CC"}) {
        SCOPED_TRACE(smiles);
        const KV::Chem::ConformerSearch s = KV::Chem::searchConformers(build(smiles));
        ASSERT_EQ(s.error, "");
        EXPECT_GT(s.embedded, 1u);
        EXPECT_EQ(s.conformers.size(), 1u);
    }
}

TEST_F(Conformers, UntypableMoleculesAreRefused) {
    KV::Fragment empty;
    EXPECT_NE(KV::Chem::searchConformers(empty).error, "");
    // Xenon has no MMFF94 parameters.
    const KV::Fragment xe = build("F[Xe]F");
    EXPECT_NE(KV::Chem::searchConformers(xe).error.find("MMFF94"), std::string::npos);
}

} // namespace
