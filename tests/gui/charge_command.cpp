// The undoable change of formal charges.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include "gui/support/GuiTest.h"
#include "interaction/ChargeCommand.h"

namespace {

// Fixture with three atoms (N, O, C), all at the origin, added straight to the model and kept out
// of the history. Members are set up in declaration order, so settings and model must stay
// declared before n, o and c, because add() uses the model.
class ChargeCommandTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::shared_ptr<KV::Model> model =
        std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    KV::AtomPtr n = add("N"), o = add("O"), c = add("C");
    wxCommandProcessor history;

    // The model is expected to accept atoms that share a position; each atom starts with a charge
    // of 0.
    KV::AtomPtr add(const char* element) {
        auto atom = KV::Atom::create(model->findElementByName(element), {0, 0, 0});
        EXPECT_TRUE(model->addAtom(atom));
        return atom;
    }
};

// O starts at -1, so undoing the first command has to restore each atom's own earlier charge
// rather than one shared value.
TEST_F(ChargeCommandTest, SetsUndoesAndRedoesEachAtomsCharge) {
    o->charge = -1;
    // release() hands ownership to the wxCommandProcessor, which deletes the command itself,
    // including when Do fails and Submit returns false.
    ASSERT_TRUE(history.Submit(ChargeCommand::setting(model, {n, o}, 1).release()));
    EXPECT_EQ(history.GetCurrentCommand()->GetName(), "Set charge(s)");
    EXPECT_EQ(n->charge, 1);
    EXPECT_EQ(o->charge, 1);
    EXPECT_EQ(c->charge, 0);

    // changingBy is relative to each atom: N goes from 1 to 0 and C from 0 to -1.
    ASSERT_TRUE(history.Submit(ChargeCommand::changingBy(model, {n, c}, -1).release()));
    EXPECT_EQ(n->charge, 0);
    EXPECT_EQ(c->charge, -1);

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(n->charge, 1);
    EXPECT_EQ(c->charge, 0);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(n->charge, 0);
    EXPECT_EQ(o->charge, -1) << "each atom gets back its own charge";
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(o->charge, 1);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(c->charge, -1);
}

// A command that changes no atom makes Do fail, so the processor discards it and nothing can be
// undone.
TEST_F(ChargeCommandTest, StopsAtTheLimitsAndStaysOutOfTheHistoryWhenNothingChanges) {
    n->charge = KV::Atom::MAX_CHARGE;
    o->charge = KV::Atom::MIN_CHARGE;
    // Already at their limits: nothing changes, nothing to undo.
    EXPECT_FALSE(history.Submit(ChargeCommand::changingBy(model, {n}, 1).release()));
    EXPECT_FALSE(history.Submit(ChargeCommand::changingBy(model, {o}, -1).release()));
    // C already has charge 0, so setting it to 0 changes nothing; the empty atom list on the next
    // line fails the same way.
    EXPECT_FALSE(history.Submit(ChargeCommand::setting(model, {c}, 0).release()));
    EXPECT_FALSE(history.Submit(ChargeCommand::setting(model, {}, 1).release()));
    EXPECT_FALSE(history.CanUndo());

    // Values beyond the limits are clamped; one atom that changes is enough.
    ASSERT_TRUE(history.Submit(ChargeCommand::setting(model, {n, c}, 40).release()));
    // N was already at MAX_CHARGE and stays there, but C moves from 0 up to the clamped
    // MAX_CHARGE, so the command counts as a change.
    EXPECT_EQ(n->charge, KV::Atom::MAX_CHARGE);
    EXPECT_EQ(c->charge, KV::Atom::MAX_CHARGE);
    // For O, which already sits at MIN_CHARGE, only C changes: it goes from MAX_CHARGE to
    // MAX_CHARGE-20, which is clamped to MIN_CHARGE.
    ASSERT_TRUE(history.Submit(ChargeCommand::changingBy(model, {o, c}, -20).release()));
    EXPECT_EQ(o->charge, KV::Atom::MIN_CHARGE);
    EXPECT_EQ(c->charge, KV::Atom::MIN_CHARGE);
    // Undo gives C back the value it had before the second command (MAX_CHARGE), not its original
    // 0.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(c->charge, KV::Atom::MAX_CHARGE);
}

} // namespace
