// The tutorial's step machine over a real model: which molecule moves it on, one step at a
// time, and what closing it does.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/Model.h"
#include "ui/Tutorial.h"

namespace {

// The eight step texts in order: entry i is shown as step i+1, and the tests expect getText() to
// be "[n/8] " followed by entry n-1, so any change to the tutorial's wording has to be made here
// as well.
const char* const STEP_TEXTS[] = {
    "Welcome to Korvane! In this tutorial we will build ethene (C2H4) molecule. Click somewhere "
    "to add your first carbon atom.",
    "Click somewhere else to add second carbon.",
    "Select one of the carbons.",
    "Click another carbon to add your first bond.",
    "Click the same carbon again to make it double bonded.",
    "Rotate the view to see the double bond better. Now select Tools -> Hydrogenate or press H.",
    "Click Shaping or press S, wait some time and then click Shaping again to stop shaping.",
    "Congratulations! You have finished this tutorial! You can close this window now. Have fun :)",
};

// Each test gets a fresh model and a tutorial over it. The tutorial starts inactive and at its
// first step, as InactiveTutorialNeverMoves checks.
class TutorialSteps : public ::testing::Test {
  protected:
    // Declared before model, so it is built first, is handed to the model's constructor and is
    // destroyed after the model.
    KV::Settings settings;
    std::shared_ptr<KV::Model> model;
    std::unique_ptr<KV::Tutorial> tutorial;

    void SetUp() override {
        // Element data comes from the resources folder under KV_SOURCE_DIR; without it
        // findElementByName in add() would have nothing to find.
        model = std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                            settings);
        tutorial = std::make_unique<KV::Tutorial>(model);
    }

    // Places an atom of the named element on the x axis. A failed addAtom is only recorded as a
    // test failure, and the atom is still returned.
    KV::AtomPtr add(const std::string& name, float x = 0.0f) {
        auto atom = KV::Atom::create(model->findElementByName(name), {x, 0.0f, 0.0f});
        EXPECT_TRUE(model->addAtom(atom));
        return atom;
    }

    // The bond is created with its default order; BondsWantBondsBetweenCarbons expects it to still
    // be single until setBondOrder raises it.
    KV::BondPtr bond(const KV::AtomPtr& a, const KV::AtomPtr& b) {
        auto bd = KV::Bond::create(a, b);
        EXPECT_TRUE(model->addBond(bd));
        return bd;
    }

    // Advances once and returns the step shown afterwards (1-based, as the window shows it).
    int advance() {
        tutorial->advance();
        // getCurrent() counts from 0, so the first step reads as 1.
        return tutorial->getCurrent() + 1;
    }

    // Brings the tutorial to `step` (1-based) by building what the earlier steps ask for.
    struct Ethene {
        // Members stay null for steps that buildUpTo did not reach; for example, buildUpTo(4)
        // leaves cc null.
        KV::AtomPtr c1, c2;
        KV::BondPtr cc;
    };
    // Each requirement is built and then advanced once. Because selections persist, buildUpTo(5)
    // ends with both carbons present, c1 still selected and a single C–C bond.
    Ethene buildUpTo(int step) {
        Ethene e;
        // An inactive tutorial never moves, so this must come before the first advance.
        tutorial->setActive(true);
        if (step >= 2) {
            e.c1 = add("C", 0.0f);
            EXPECT_EQ(advance(), 2);
        }
        if (step >= 3) {
            e.c2 = add("C", 1.5f);
            EXPECT_EQ(advance(), 3);
        }
        if (step >= 4) {
            // c1 stays selected through the later steps; no test clears it before going on.
            model->selectAtom(e.c1, true);
            EXPECT_EQ(advance(), 4);
        }
        if (step >= 5) {
            e.cc = bond(e.c1, e.c2);
            EXPECT_EQ(advance(), 5);
        }
        if (step >= 6) {
            EXPECT_TRUE(model->setBondOrder(e.cc, 2));
            EXPECT_EQ(advance(), 6);
        }
        return e;
    }
};

TEST_F(TutorialSteps, TextNamesTheStepOutOfEight) {
    EXPECT_EQ(tutorial->getText(), std::string("[1/8] ") + STEP_TEXTS[0]);
    buildUpTo(6);
    EXPECT_EQ(tutorial->getText(), std::string("[6/8] ") + STEP_TEXTS[5]);
}

// Two carbons would satisfy both of the first steps, so any movement would show up here.
TEST_F(TutorialSteps, InactiveTutorialNeverMoves) {
    add("C");
    add("C");
    tutorial->advance();
    EXPECT_EQ(tutorial->getCurrent(), 0);
    EXPECT_FALSE(tutorial->isActive());
}

// Both carbons exist before activation, yet each call moves only one step. The third call stops
// because the select step needs a selected carbon.
TEST_F(TutorialSteps, TakesAtMostOneStepPerCall) {
    add("C");
    add("C", 2.0f);
    tutorial->setActive(true);
    EXPECT_EQ(advance(), 2);
    EXPECT_EQ(advance(), 3);
    EXPECT_EQ(advance(), 3) << "nothing is selected yet";
}

TEST_F(TutorialSteps, SelectingStepWantsExactlyOneCarbon) {
    Ethene e = buildUpTo(3);
    auto h = add("H", 5.0f);

    model->selectAtom(h, true);
    EXPECT_EQ(advance(), 3) << "a hydrogen is no carbon";
    model->deselectAll();
    model->selectAtom(e.c1, true);
    model->selectAtom(e.c2, true);
    EXPECT_EQ(advance(), 3) << "two carbons are selected";
    model->deselectAll();
    model->selectAtom(e.c2, true);
    EXPECT_EQ(advance(), 4);
}

TEST_F(TutorialSteps, BondStepsWantBondsBetweenCarbons) {
    Ethene e = buildUpTo(4);
    auto o = add("O", 3.0f);
    bond(e.c1, o);
    EXPECT_EQ(advance(), 4) << "a C-O bond does not count";
    e.cc = bond(e.c1, e.c2);
    EXPECT_EQ(advance(), 5);
    EXPECT_EQ(advance(), 5) << "the C-C bond is still single";
    ASSERT_TRUE(model->setBondOrder(e.cc, 2));
    EXPECT_EQ(advance(), 6);
}

// Three hydrogens are not enough: each of the two carbons needs two.
TEST_F(TutorialSteps, HydrogenStepWantsTwoHydrogensOnEachCarbon) {
    Ethene e = buildUpTo(6);
    bond(e.c1, add("H", -1.0f));
    bond(e.c1, add("H", -1.0f));
    bond(e.c2, add("H", 2.5f));
    EXPECT_EQ(advance(), 6) << "the second carbon has one hydrogen only";
    bond(e.c2, add("H", 2.5f));
    EXPECT_EQ(advance(), 7);
}

TEST_F(TutorialSteps, HydrogenateStepFollowsAutomaticHydrogens) {
    buildUpTo(6);
    ASSERT_GT(model->addFrag(model->createHydrogensFrag(), false), 0);
    EXPECT_EQ(advance(), 7);
}

TEST_F(TutorialSteps, ShapingStepMovesOnAnywayAndTheLastStepStays) {
    buildUpTo(6);
    // atoms[0] and atoms[1] are c1 and c2, because buildUpTo added them first.
    for (const KV::AtomPtr& c : {model->atoms[0], model->atoms[1]}) {
        bond(c, add("H"));
        bond(c, add("H"));
    }
    EXPECT_EQ(advance(), 7);
    // Step 7 is passed by a call alone, whatever the model holds, and step 8 is the last one.
    EXPECT_EQ(advance(), 8);
    EXPECT_EQ(advance(), 8);
    EXPECT_EQ(tutorial->getText(), std::string("[8/8] ") + STEP_TEXTS[7]);
}

TEST_F(TutorialSteps, SwitchingOffStartsOverAtTheFirstStep) {
    buildUpTo(5);
    tutorial->setActive(false);
    EXPECT_FALSE(tutorial->isActive());
    EXPECT_EQ(tutorial->getText(), std::string("[1/8] ") + STEP_TEXTS[0]);
    tutorial->setActive(true);
    // The reset keeps the model: the carbons built before are still there, so the first advance
    // moves straight to step 2.
    EXPECT_EQ(advance(), 2) << "the carbons already there satisfy the first step again";
}

} // namespace
