// Moving atoms as an undoable step: what undo and redo put where, and atoms that are no longer in
// the model when the step is undone or redone.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include "interaction/Commands.h"
#include "interaction/MoveCommand.h"
#include "model/Model.h"

namespace {

class MoveCommandTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::shared_ptr<KV::Model> model;
    wxCommandProcessor history;
    KV::AtomPtr a, b, c;

    void SetUp() override {
        model = std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                            settings);
        a = add({0, 0, 0});
        b = add({1.5f, 0, 0});
        c = add({0, 1.5f, 0});
        ASSERT_TRUE(history.Submit(new AddBondCommand(model, KV::Bond::create(a, b))));
    }

    KV::AtomPtr add(glm::vec3 position) {
        KV::AtomPtr atom = KV::Atom::create(model->findElementByName("C"), position);
        EXPECT_TRUE(history.Submit(new AddAtomCommand(model, atom)));
        return atom;
    }

    size_t entries() const { return history.GetCommands().GetCount(); }
};

// The drag has already put the atoms where they go; the step records it, undo puts them back
// exactly and redo moves them again, leaving every other atom and the bonds alone.
TEST_F(MoveCommandTest, UndoAndRedoPutTheAtomsBackAndAgain) {
    const glm::vec3 a1(0.25f, -1.0f, 3.0f), b1(1.75f, -1.0f, 3.0f);
    a->position = a1;
    b->position = b1;
    ASSERT_TRUE(
        history.Submit(new MoveCommand(model, {{a, {0, 0, 0}, a1}, {b, {1.5f, 0, 0}, b1}})));
    EXPECT_EQ(entries(), 5u);
    EXPECT_EQ(history.GetCurrentCommand()->GetName(), "Move atom(s)");
    EXPECT_EQ(a->position, a1);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(a->position, glm::vec3(0, 0, 0));
        EXPECT_EQ(b->position, glm::vec3(1.5f, 0, 0));
        EXPECT_EQ(c->position, glm::vec3(0, 1.5f, 0));
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(a->position, a1);
        EXPECT_EQ(b->position, b1);
        EXPECT_EQ(c->position, glm::vec3(0, 1.5f, 0));
    }
    EXPECT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->atoms.size(), 3u);
}

TEST_F(MoveCommandTest, MovingNothingMakesNoEntry) {
    EXPECT_FALSE(history.Submit(new MoveCommand(model, {})));
    EXPECT_EQ(entries(), 4u);
}

// An atom that has left the model keeps whatever position it has; once it is back (the very same
// object), undo and redo move it again.
TEST_F(MoveCommandTest, AtomsOutsideTheModelAreLeftAlone) {
    MoveCommand move(model, {{a, {0, 0, 0}, {5, 5, 5}}, {c, {0, 1.5f, 0}, {7, 7, 7}}});
    ASSERT_TRUE(move.Do());
    EXPECT_EQ(a->position, glm::vec3(5, 5, 5));

    KV::Fragment removed = model->delAtom(a);
    ASSERT_EQ(removed.first.size(), 1u);
    a->position = {9, 9, 9};
    ASSERT_TRUE(move.Undo());
    EXPECT_EQ(a->position, glm::vec3(9, 9, 9));
    EXPECT_EQ(c->position, glm::vec3(0, 1.5f, 0));
    ASSERT_TRUE(move.Do());
    EXPECT_EQ(a->position, glm::vec3(9, 9, 9));
    EXPECT_EQ(c->position, glm::vec3(7, 7, 7));

    model->addFrag(removed, false);
    ASSERT_TRUE(move.Undo());
    EXPECT_EQ(a->position, glm::vec3(0, 0, 0));
    EXPECT_EQ(model->findBond(a, b), removed.second.at(0));
}

// A deletion after the move, undone and redone around the move's own undo and redo, keeps
// everything consistent: the step always finds the same atom objects.
TEST_F(MoveCommandTest, HistoryAcrossADeletion) {
    a->position = {2, 2, 2};
    ASSERT_TRUE(history.Submit(new MoveCommand(model, {{a, {0, 0, 0}, {2, 2, 2}}})));
    ASSERT_TRUE(history.Submit(new DelAtomsCommand(model, {a})));
    EXPECT_EQ(model->atoms.size(), 2u);
    ASSERT_TRUE(history.Undo()); // the atom is back, where the move left it
    EXPECT_EQ(a->position, glm::vec3(2, 2, 2));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(a->position, glm::vec3(0, 0, 0));
    ASSERT_TRUE(history.Redo());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(model->atoms.size(), 2u);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(a->position, glm::vec3(2, 2, 2));
    EXPECT_TRUE(model->findBond(a, b));
}

} // namespace
