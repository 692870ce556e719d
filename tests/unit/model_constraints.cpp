// Constraints of a molecule: what may be added, how one over the same atoms replaces another,
// how the list follows the atoms in the model, and that shaping leaves fixed atoms in place.
#include <cmath>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>

#include "model/Constraints.h"
#include "model/KvFile.h"
#include "model/Measure.h"
#include "model_fixture.h"
#include "shaping_fixtures.h"

using namespace shaping_test;

namespace {

// Each test gets a fresh model from the test configuration, a four-carbon chain in it, and the
// constraint list reached through that model.
class ConstraintsTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = modelFromConfig(testConfig(), settings);
    // build and constraints both dereference model in their initialisers, and members are
    // initialised in declaration order, so both must stay declared after model.
    Builder build{*model};
    KV::Constraints& constraints = KV::constraintsOf(*model);
    std::vector<KV::AtomPtr> a;

    // Butane's carbons in a zigzag.
    void SetUp() override {
        a = {build.atom("C", {0, 0, 0}), build.atom("C", {1.5f, 0, 0}),
             build.atom("C", {2.0f, 1.4f, 0}), build.atom("C", {3.5f, 1.4f, 0.3f})};
        build.bond(a[0], a[1]);
        build.bond(a[1], a[2]);
        build.bond(a[2], a[3]);
    }
    // Describes the constraints as the model currently shows them, so the atom numbers reflect the
    // atoms' present places in the model's list.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const KV::Constraint& c : constraints.current(*model))
            out.push_back(KV::describe(c, *model));
        return out;
    }
};

TEST_F(ConstraintsTest, AddsWhatIsSoundAndRefusesTheRest) {
    // Made outside the model, so the membership check has an atom to refuse.
    const KV::AtomPtr stranger = KV::Atom::create(model->findElementByName("C"), {});
    struct Case {
        const char* name;
        KV::Constraint constraint;
        const char* refusal; // empty: added
    };
    const std::vector<Case> cases = {
        {"a fixed atom", {{a[0]}, 5}, ""},
        {"a distance", {{a[0], a[1]}, 1.54}, ""},
        {"an angle", {{a[0], a[1], a[2]}, 109.5}, ""},
        {"a dihedral of -180", {{a[0], a[1], a[2], a[3]}, -180}, ""},
        {"no atoms", {{}, 0}, "one to four"},
        {"five atoms", {{a[0], a[1], a[2], a[3], a[0]}, 0}, "one to four"},
        {"an atom twice", {{a[0], a[0]}, 1}, "different"},
        {"an atom of no molecule", {{a[0], stranger}, 1}, "not in the molecule"},
        {"a zero distance", {{a[0], a[2]}, 0}, "between 0 and 100"},
        {"a far distance", {{a[0], a[2]}, 101}, "between 0 and 100"},
        {"an angle over 180", {{a[1], a[2], a[3]}, 181}, "between 0 and 180"},
        {"a dihedral under -180", {{a[3], a[2], a[1], a[0]}, -181}, "between -180 and 180"},
        {"no number", {{a[0], a[3]}, std::nan("")}, "not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = constraints.add(*model, c.constraint);
        // An empty refusal marks a case that must be accepted; otherwise the returned reason must
        // contain that fragment.
        if (*c.refusal == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
    // Only the four accepted cases remain, in the order added; atoms are numbered from 1, and the
    // dihedral given as -180 is listed as 180.00°.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Fix atom 1 (C)", "Distance 1-2 (C-C) 1.540 \u00c5",
                                        "Angle 1-2-3 (C-C-C) 109.50\u00b0",
                                        "Dihedral 1-2-3-4 (C-C-C-C) 180.00\u00b0"}));
}

TEST_F(ConstraintsTest, OneOverTheSameAtomsReplacesItAndTheListFollowsTheModel) {
    ASSERT_EQ(constraints.add(*model, {{a[1], a[2]}, 1.5}), "");
    ASSERT_EQ(constraints.add(*model, {{a[3]}, 0}), "");
    // The same pair in reverse order replaces the first distance in its place: the list keeps two
    // entries, and the entry takes the new value 1.6 and the new atom order, shown as 3-2.
    ASSERT_EQ(constraints.add(*model, {{a[2], a[1]}, 1.6}), "") << "the other direction";
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Distance 3-2 (C-C) 1.600 \u00c5", "Fix atom 4 (C)"}));
    EXPECT_TRUE(constraints.hasFixedAtoms());

    // Deleting an atom hides its constraints; the numbers follow the atoms' new places.
    model->delAtom(a[0]);
    // With a[0] gone, a[2] and a[1] become atoms 2 and 1, and a[3] becomes atom 3.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Distance 2-1 (C-C) 1.600 \u00c5", "Fix atom 3 (C)"}));
    // Removal is by place in the shown list: place 1 holds the fix, so a second removal at place 1
    // finds nothing.
    EXPECT_TRUE(constraints.remove(*model, 1));
    EXPECT_FALSE(constraints.remove(*model, 1));
    EXPECT_FALSE(constraints.hasFixedAtoms());
    EXPECT_EQ(listed().size(), 1u);
    // A constraint over an atom that left is not counted when removing by place.
    model->delAtom(a[1]);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(constraints.remove(*model, 0));
}

TEST_F(ConstraintsTest, MeasuresTheAtomsWhereTheyStand) {
    // a[0] and a[1] stand 1.5 apart on the x axis, so the measure is 1.5 whatever value the
    // constraint holds.
    EXPECT_NEAR(KV::measureConstraint({{a[0], a[1]}, 0}), 1.5, 1e-6);
    EXPECT_NEAR(KV::measureConstraint({{a[1], a[2], a[3]}, 0}),
                KV::angleDegrees(a[1]->position, a[2]->position, a[3]->position), 1e-9);
    // A single fixed atom has no distance or angle to measure and gives 0.
    EXPECT_EQ(KV::measureConstraint({{a[0]}, 0}), 0);
}

TEST_F(ConstraintsTest, ShapingLeavesFixedAtomsInPlace) {
    // Squeezed, so that shaping has work to do on every atom.
    a[1]->position = {0.6f, 0.1f, 0};
    a[2]->position = {0.9f, 0.5f, 0.2f};
    // a[1] is fixed at its squeezed place, far from its bond lengths, so shaping has every reason
    // to move it.
    ASSERT_EQ(constraints.add(*model, {{a[1]}, 0}), "");
    const glm::vec3 fixedAt = a[1]->position;
    const std::vector<glm::vec3> start = KV::Model::extractPositions(model->atoms);
    for (int i = 0; i < 300; ++i)
        model->nextStep(i == 0);
    // Exact equality: a fixed atom must not be nudged at all, not merely kept close.
    EXPECT_EQ(a[1]->position, fixedAt);
    EXPECT_NE(a[2]->position, start[2]) << "the others still move";

    // Taken away, the atom moves again: pulled far from its neighbours, it comes back.
    ASSERT_TRUE(constraints.remove(*model, 0));
    a[1]->position = {1.0f, -3.0f, 0};
    const glm::vec3 pulled = a[1]->position;
    for (int i = 0; i < 300; ++i)
        model->nextStep(i == 0);
    EXPECT_NE(a[1]->position, pulled);
}

// The view marks fixed atoms, and only while they are fixed.
TEST_F(ConstraintsTest, FixedAtomsAreMarkedForTheView) {
    // Reads the fixed flag of each sphere handed to the view, in atom order.
    auto marked = [&] {
        std::vector<bool> out;
        for (const KV::SphereData& s : model->getSphereData())
            out.push_back(s.fixed);
        return out;
    };
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, false, false}));
    ASSERT_EQ(constraints.add(*model, {{a[2]}, 0}), "");
    ASSERT_EQ(constraints.add(*model, {{a[0], a[1]}, 1.5}), "");
    // Only the fixed atom is marked; the distance over a[0] and a[1] marks neither atom.
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, true, false}));
    ASSERT_TRUE(constraints.remove(*model, 0));
    // Place 0 is the fix, added first, so removing it clears the mark.
    EXPECT_EQ(marked(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(ConstraintsTest, KeptInTheFileAfterTheMolecule) {
    ASSERT_EQ(constraints.add(*model, {{a[2]}, 0}), "");
    ASSERT_EQ(constraints.add(*model, {{a[0], a[1]}, 1.54}), "");
    ASSERT_EQ(constraints.add(*model, {{a[3], a[2], a[1], a[0]}, -60}), "");
    const std::string records = KV::constraintRecords(*model);
    // Records name atoms by their 0-based place in the model, unlike the 1-based numbers of
    // describe, and the dihedral keeps the order a[3] to a[0] it was added in.
    EXPECT_EQ(records, "\nFix 2\nHold 0 1 1.540000\nHold 3 2 1 0 -60.0000\n");

    kvtest::TempDir dir;
    const std::string path = dir.path() + "/held.kv";
    ASSERT_TRUE(model->saveMolecule(path));
    // The molecule reads as before; the records are lines the reader passes over.
    std::ifstream in(path, std::ios::binary);
    KV::Fragment read;
    // The ordinary reader must still return all four atoms and three bonds.
    ASSERT_EQ(KV::readKvFile(in, *model, true, &read), KV::FileStatus::Ok);
    ASSERT_EQ(read.first.size(), 4u);
    EXPECT_EQ(read.second.size(), 3u);
    // clear drops the fail and end-of-file flags the first read may have left, since seekg does
    // nothing on a failed stream and the second pass would read nothing.
    in.clear();
    in.seekg(0);
    // Starting at 9 shows that the reader sets the count rather than adding to it.
    size_t skipped = 9;
    const std::vector<KV::Constraint> back = KV::readConstraintRecords(in, read.first, skipped);
    EXPECT_EQ(skipped, 0u);
    ASSERT_EQ(back.size(), 3u);
    // Records map back through the atoms read, by place: Fix 2 names the third atom read.
    EXPECT_EQ(back[0].atoms, KV::AtomVector{read.first[2]});
    EXPECT_EQ(back[1].atoms, (KV::AtomVector{read.first[0], read.first[1]}));
    EXPECT_DOUBLE_EQ(back[1].value, 1.54);
    EXPECT_EQ(back[2].atoms.size(), 4u);
    EXPECT_DOUBLE_EQ(back[2].value, -60);
}

TEST_F(ConstraintsTest, RecordsThatDoNotFitAreLeftOut) {
    struct Case {
        const char* name;
        std::string body;
        // read is the number of constraints returned and skipped the number of records refused.
        size_t read;
        size_t skipped;
    };
    const std::string atoms = "Atom C 0 0 0\nAtom C 1.5 0 0\nAtom C 2 1.4 0\n";
    // A record's atom places count only the Atom lines seen so far, so in the case of a record
    // before its atom, Fix 1 follows one Atom line and is refused even though atom 1 comes later.
    // Bond, Charge and Fixed lines are not records, so they are neither read nor skipped.
    const std::vector<Case> cases = {
        {"good ones", atoms + "Fix 1\nHold 0 2 2.5\n", 2, 0},
        {"an atom beyond the atom lines", atoms + "Fix 3\nHold 0 5 1\n", 0, 2},
        {"a record before its atom", "Atom C 0 0 0\nFix 1\nAtom C 1 0 0\nAtom C 2 0 0\n", 0, 1},
        {"no value", atoms + "Hold 0 1\n", 0, 1},
        {"a word for a value", atoms + "Hold 0 1 far\n", 0, 1},
        {"a sign or a fraction for an atom", atoms + "Fix -1\nFix 1.0\nHold 0 1 2 3 4 5\n", 0, 3},
        {"a fixed atom with a value", atoms + "Fix 1 2.0\n", 0, 1},
        {"other lines pass", atoms + "Bond 0 1 S\nCharge 1 +1\nFixed 1\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every body follows the same header lines and blank line, as in a saved file.
        std::istringstream in("Korvane\nFileFormatVersion 1\n\n" + c.body);
        size_t skipped = 0;
        EXPECT_EQ(KV::readConstraintRecords(in, {a[0], a[1], a[2]}, skipped).size(), c.read);
        EXPECT_EQ(skipped, c.skipped);
    }
    // Atoms the reader left out (an element the configuration lacks) would shift the positions:
    // nothing is read then.
    std::istringstream in("Atom C 0 0 0\nAtom Xx 1 0 0\nAtom C 2 0 0\nFix 2\n");
    size_t skipped = 0;
    // The Xx line is not among the atoms passed in, so Fix 2 cannot be matched to an atom: nothing
    // is returned, and the one record is counted as skipped.
    EXPECT_TRUE(KV::readConstraintRecords(in, {a[0], a[1]}, skipped).empty());
    EXPECT_EQ(skipped, 1u);
}

} // namespace
