// Clean-up honours the molecule's constraints: fixed atoms keep their place, and held distances,
// angles and dihedrals come out at their values while the rest relaxes.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "chem/Smiles.h"
#include "model/Constraints.h"
#include "model/Measure.h"
#include "model/Model.h"
#include "model/Snapshot.h"

namespace {

class CleanUpConstraints : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::shared_ptr<KV::Model> model =
        std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    KV::Constraints& constraints = KV::constraintsOf(*model);

    // Butane from SMILES: its four carbons come first.
    void SetUp() override {
        KV::Chem::Built built = KV::Chem::smilesTo3D("CCCC", *model);
        ASSERT_TRUE(built.ok()) << built.error;
        model->addFrag(built.fragment, false);
    }
    // Runs a whole clean-up of the model and puts the positions in.
    void cleanUp() {
        auto run = std::make_shared<KV::Chem::ModelCleanUp>(model, false);
        KV::Chem::ChemJob job([run](KV::Chem::ChemJob& j) { run->run(j); });
        job.join();
        ASSERT_FALSE(job.failed()) << job.failure();
        EXPECT_EQ(run->forceField, "MMFF94");
        KV::applyPositions(*model, run->atoms, run->after);
    }
    glm::dvec3 at(size_t i) { return model->atoms[i]->position; }
};

TEST_F(CleanUpConstraints, HeldValuesComeOutAtTheirValues) {
    const auto& c = model->atoms;
    struct Case {
        const char* name;
        KV::Constraint constraint;
    };
    const std::vector<Case> cases = {
        {"a stretched bond", {{c[1], c[2]}, 1.80}},
        {"a wide angle", {{c[0], c[1], c[2]}, 130.0}},
        {"an eclipsed dihedral", {{c[0], c[1], c[2], c[3]}, 0.0}},
        {"a gauche dihedral", {{c[0], c[1], c[2], c[3]}, -60.0}},
        {"an anti dihedral, where the angle wraps", {{c[0], c[1], c[2], c[3]}, 180.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        constraints.clear();
        ASSERT_EQ(constraints.add(*model, k.constraint), "");
        cleanUp();
        const double tolerance = k.constraint.atoms.size() == 2 ? 0.01 : 1.0;
        // Angles are compared round the circle: -179.9° is 0.1° from 180°.
        const double off = KV::measureConstraint(k.constraint) - k.constraint.value;
        EXPECT_LT(std::fabs(tolerance == 1.0 ? std::remainder(off, 360.0) : off), tolerance);
    }
    // Without them the bond relaxes back to its usual length.
    constraints.clear();
    cleanUp();
    EXPECT_NEAR(KV::distance(at(1), at(2)), 1.53, 0.03);
}

TEST_F(CleanUpConstraints, FixedAtomsKeepTheirPlace) {
    // Pulled out of place first, so that the clean-up wants to move it.
    model->atoms[3]->position += glm::vec3(0.4f, -0.3f, 0.2f);
    const glm::vec3 pulled = model->atoms[3]->position;
    const glm::vec3 other = model->atoms[1]->position;
    ASSERT_EQ(constraints.add(*model, {{model->atoms[3]}, 0}), "");
    cleanUp();
    EXPECT_EQ(model->atoms[3]->position, pulled);
    EXPECT_NE(model->atoms[1]->position, other) << "the rest relaxes";
}

} // namespace
