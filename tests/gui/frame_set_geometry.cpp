// Setting a distance, angle or dihedral from the Edit menu: the dialog offers the present value,
// the change is one undo step, and what cannot be set is refused with a message, the molecule
// left as it was.
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/textdlg.h>

#include "chem/ChemJob.h"
#include "gui/support/GuiTest.h"
#include "model/Measure.h"
#include "ui/FrameChemistry.h"
#include "ui/SetGeometryDialog.h"

using namespace kvtest;

namespace {

// Copies atom positions in the model's own order, narrowed to single precision, so a whole
// snapshot can be compared with == and entry i always belongs to f->model->atoms[i].
std::vector<glm::vec3> positions(const KV::Model& model) {
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms)
        out.push_back(atom->position);
    return out;
}

} // namespace

class FrameSetGeometryTest : public FrameTest {
  protected:
    // Queues an answer that types the SMILES into the next text dialog, runs the insert command,
    // waits up to 60000 ms for the chemistry job to finish, then clears the selection so later
    // select calls start from nothing; a failed ASSERT here leaves only this helper, not the test.
    void insert(const std::string& smiles) {
        answerNext([smiles](wxDialog& dialog) {
            static_cast<wxTextEntryDialog&>(dialog).SetValue(wxString::FromUTF8(smiles));
            return int(wxID_OK);
        });
        command(ID_EDIT_INSERT_SMILES);
        ASSERT_TRUE(
            eventually([&] { return !f->chemistry->isBusy(); }, "the molecule is built", 60000));
        f->model->deselectAll();
    }
    // Deselects first, so the selection is exactly the listed indices, taken in model atom order.
    void select(const std::vector<size_t>& indices) {
        f->model->deselectAll();
        for (size_t i : indices)
            f->model->selectAtom(f->model->atoms[i], true);
    }
    // Chooses the menu item and types `value`; returns the value the dialog offered.
    std::string setTo(const std::string& value) {
        std::string offered;
        // The answer reads the dialog's prefilled text before overwriting it, which is how the
        // offered value is caught; if no dialog appears, the returned string stays empty.
        answerNext([&offered, value](wxDialog& dialog) {
            auto& box = static_cast<wxTextEntryDialog&>(dialog);
            offered = box.GetValue().utf8_string();
            box.SetValue(wxString::FromUTF8(value));
            return int(wxID_OK);
        });
        command(SetGeometryDialog::ID_EDIT_SET_GEOMETRY);
        return offered;
    }
    glm::dvec3 at(size_t i) { return f->model->atoms[i]->position; }
    // Counts the commands held by the command processor; each accepted change must add exactly
    // one.
    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
};

// Butane's carbons come first: a bond length, an angle and the dihedral, each one undo step.
TEST_F(FrameSetGeometryTest, SetsEachMeasurementAsOneUndoStep) {
    insert("CCCC");
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();

    select({1, 2});
    const std::string offered = setTo("1.8");
    // The offered text is compared only to 1e-3 because the dialog shows a rounded number, not the
    // full distance.
    EXPECT_NEAR(std::stod(offered), KV::distance(start[1], start[2]), 1e-3);
    EXPECT_NEAR(KV::distance(at(1), at(2)), 1.8, 1e-4);
    // Exact equality: atom 0, on atom 1's side of the 1-2 bond, must not move at all when the
    // distance changes.
    EXPECT_EQ(glm::vec3(at(0)), start[0]) << "the first atom's side stays";
    EXPECT_EQ(statusText(), "Set the distance to 1.800 \u00c5");

    select({0, 1, 2});
    setTo("125");
    EXPECT_NEAR(KV::angleDegrees(at(0), at(1), at(2)), 125, 1e-3);

    select({0, 1, 2, 3});
    setTo("-75.5");
    EXPECT_NEAR(KV::dihedralDegrees(at(0), at(1), at(2), at(3)), -75.5, 1e-3);
    EXPECT_EQ(entries(), before + 3);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Set dihedral"), std::string::npos) << menuLabel(wxID_UNDO);

    // Three undos revert dihedral, angle and distance in reverse order; every atom must come back
    // within 1e-5 of where it started.
    for (int i = 0; i < 3; ++i)
        command(wxID_UNDO);
    const std::vector<glm::vec3> undone = positions(*f->model);
    for (size_t i = 0; i < start.size(); ++i)
        EXPECT_LT(glm::length(undone[i] - start[i]), 1e-5) << "atom " << i;
    // One redo reapplies only the oldest undone step, the distance.
    command(wxID_REDO);
    EXPECT_NEAR(KV::distance(at(1), at(2)), 1.8, 1e-4);
}

TEST_F(FrameSetGeometryTest, RefusalsLeaveTheMoleculeAsItWas) {
    // Atoms 0 to 5 form the ring and atom 6 is the methyl on atom 5, so {5, 6} is the one bond
    // outside the ring.
    insert("C1CCCCC1C");
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();
    struct Case {
        const char* name;
        std::vector<size_t> selected;
        const char* typed; // "" when no dialog should be asked
        const char* message;
    } cases[] = {
        {"a ring bond", {0, 1}, "", "is in a ring"},
        {"not a chain", {0, 2, 4}, "", "do not form a bonded chain"},
        {"one atom", {0}, "", "Select two, three or four atoms"},
        {"not a number", {5, 6}, "1.5x", "\"1.5x\" is not a number"},
        {"no length", {5, 6}, "0", "above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        // Emptied per case so the last seen dialog belongs to this case only.
        clearDialogs();
        // An empty typed text means the refusal must come before any value is asked, so no answer
        // is queued; otherwise the value dialog is answered and the refusal follows it.
        if (*c.typed)
            setTo(c.typed);
        else
            command(SetGeometryDialog::ID_EDIT_SET_GEOMETRY);
        ASSERT_FALSE(seenDialogs().empty());
        const SeenDialog& told = seenDialogs().back();
        EXPECT_EQ(told.kind, "message");
        EXPECT_EQ(told.title, SetGeometryDialog::CAPTION);
        EXPECT_NE(told.message.find(c.message), std::string::npos) << told.message;
        // Exact position equality and an unchanged command count prove a refusal neither moves
        // atoms nor records an undo step.
        EXPECT_EQ(positions(*f->model), start);
        EXPECT_EQ(entries(), before);
    }
    // Cancelled: nothing changes either.
    select({5, 6});
    // The next dialog, the value prompt for the methyl bond, is cancelled instead of answered.
    answerCancel();
    command(SetGeometryDialog::ID_EDIT_SET_GEOMETRY);
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(entries(), before);
}

// Accepted: surrounding spaces, a comma as decimal point, and a trailing Å or ° unit; refused:
// empty text, letters, two points, a value overflowing double (1e999) and nan.
TEST(SetGeometryValue, TypedNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"1.5", true, 1.5},
                 {" -60 ", true, -60},
                 {"1,25", true, 1.25},
                 {"1.54 \u00c5", true, 1.54},
                 {"109.5\u00b0", true, 109.5},
                 {"", false, 0},
                 {"abc", false, 0},
                 {"1.2.3", false, 0},
                 {"1e999", false, 0},
                 {"nan", false, 0}};
    for (const Case& c : cases) {
        const auto v = SetGeometryDialog::parseValue(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // The value is compared only when a number was both expected and returned.
        if (v && c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
}
