// The coordinate editor: a table that follows the molecule, cell edits that are one undo step
// each, and blocks of "element x y z" lines pasted over the coordinates or refused with the
// line that is wrong.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include "gui/support/GuiTest.h"
#include "ui/CoordinateEditor.h"

using namespace kvtest;
using Column = CoordinateEditor::Column;

namespace {

// Collects each atom's position in model order, so comparing two results with == catches a move of
// any atom and also a change in the order of atoms.
std::vector<glm::vec3> positions(const KV::Model& model) {
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms)
        out.push_back(atom->position);
    return out;
}

// ASSERT_TRUE in a void helper only returns from this helper when the clipboard cannot be opened,
// so the calling test goes on. SetData takes ownership of the new wxTextDataObject, so the helper
// never deletes it.
void toClipboard(const std::string& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

} // namespace

// Columns come and go as atoms gain charges or residues, so the helpers look a column up by its
// Column value in the editor's current list rather than by a fixed index.
class CoordinateEditorTest : public FrameTest {
  protected:
    // Stays null until SetUp finds the editor that the Edit menu command opened.
    CoordinateEditor* editor = nullptr;

    // Water, O first, built outside the history, and the editor opened from the Edit menu.
    void SetUp() override {
        FrameTest::SetUp();
        KV::Model& m = *f->model;
        const KV::AtomPtr o = KV::Atom::create(m.findAnyElement("O"), {0, 0, 0.1173f});
        const KV::AtomPtr h1 = KV::Atom::create(m.findAnyElement("H"), {0, 0.7572f, -0.4692f});
        const KV::AtomPtr h2 = KV::Atom::create(m.findAnyElement("H"), {0, -0.7572f, -0.4692f});
        // An ASSERT failure in SetUp ends the setup there, and the test body is not run.
        for (const auto& atom : {o, h1, h2})
            ASSERT_TRUE(m.addAtom(atom));
        ASSERT_TRUE(m.addBond(o, h1));
        ASSERT_TRUE(m.addBond(o, h2));
        // The editor is opened through its menu command and then looked up from the frame, so the
        // tests use the same path as a user.
        command(CoordinateEditor::ID_EDIT_COORDINATES);
        editor = CoordinateEditor::of(f);
        ASSERT_NE(editor, nullptr);
        // The table is filled after the command returns, so this wait is needed. Every test starts
        // with three rows in the order O, H, H.
        ASSERT_TRUE(eventually([&] { return editor->grid->GetNumberRows() == 3; },
                               "the table shows the three atoms"));
    }
    int col(Column c) {
        const auto& cols = editor->columns();
        return int(std::find(cols.begin(), cols.end(), c) - cols.begin());
    }
    // Reads the text the grid shows, not the model's value. So a refused edit can be seen to leave
    // the old value displayed.
    std::string cell(int row, Column c) {
        return editor->grid->GetCellValue(row, col(c)).utf8_string();
    }
    // Types into a cell as the grid reports a finished cell edit.
    void type(int row, Column c, const std::string& text) {
        // Sends a CELL_CHANGING event that carries the typed text in its string. This is the point
        // where the grid offers a committed edit to its handlers, so the editor sees the text
        // before the cell shows it.
        wxGridEvent event(editor->grid->GetId(), wxEVT_GRID_CELL_CHANGING, editor->grid, row,
                          col(c));
        event.SetString(wxString::FromUTF8(text));
        editor->grid->ProcessWindowEvent(event);
        pump();
    }
    void clickPaste() {
        // The event object is set to the button, so handlers that check the sender see the paste
        // button.
        wxCommandEvent click(wxEVT_BUTTON, editor->pasteButton->GetId());
        click.SetEventObject(editor->pasteButton);
        editor->pasteButton->ProcessWindowEvent(click);
        pump();
    }
    // Counts the commands in the processor's list. Undone commands stay in it until a new command
    // is submitted and drops them, so the count says how many steps exist, not where the undo
    // point is.
    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
    std::string said() { return editor->message->GetLabel().utf8_string(); }
};

TEST_F(CoordinateEditorTest, ShowsTheAtomsAndFollowsTheMolecule) {
    EXPECT_EQ(editor->columns(),
              (std::vector<Column>{Column::Element, Column::X, Column::Y, Column::Z}))
        << "no charge or residue columns for a neutral plain molecule";
    EXPECT_EQ(cell(0, Column::Element), "O");
    EXPECT_EQ(cell(1, Column::Y), "0.7572");
    EXPECT_EQ(cell(2, Column::Z), "-0.4692");

    // Edits made elsewhere reach the table: a move, a new atom, a charge, a deletion.
    f->model->moveAtom(f->model->atoms[0], {1, 0, 0});
    EXPECT_TRUE(eventually([&] { return cell(0, Column::X) == "1.0000"; }, "the move is shown"));
    f->model->addAtom(f->model->findAnyElement("Na"), {5, 5, 5});
    EXPECT_TRUE(eventually([&] { return editor->grid->GetNumberRows() == 4; }, "a fourth row"));
    EXPECT_EQ(cell(3, Column::Element), "Na");
    f->model->setCharges({f->model->atoms[3]}, {1});
    ASSERT_TRUE(eventually([&] { return col(Column::Charge) < editor->grid->GetNumberCols(); },
                           "a charge column once an atom is charged"));
    // A positive charge is shown with a sign, and zero without one.
    EXPECT_EQ(cell(3, Column::Charge), "+1");
    EXPECT_EQ(cell(0, Column::Charge), "0");
    // An atom of a biopolymer brings the residue columns, which are read-only.
    auto residue = std::make_shared<KV::Residue>();
    residue->atomName = "OW";
    residue->residueName = "HOH";
    residue->residueNumber = 12;
    residue->chain = "B";
    {
        // The residue is written straight into the atom rather than through a model call, so the
        // write holds the model's mutex.
        std::lock_guard lock(f->model->mutex);
        f->model->atoms[0]->residue = residue;
    }
    // Seven columns are expected: Element, X, Y, Z, Charge, AtomName and Residue.
    ASSERT_TRUE(eventually([&] { return editor->columns().size() == 7; }, "residue columns"));
    EXPECT_EQ(cell(0, Column::AtomName), "OW");
    // The residue name, number and chain are joined with spaces. An atom without a residue shows
    // an empty cell.
    EXPECT_EQ(cell(0, Column::Residue), "HOH 12 B");
    EXPECT_EQ(cell(1, Column::Residue), "");
    EXPECT_TRUE(editor->grid->IsReadOnly(0, col(Column::Residue)));
    EXPECT_FALSE(editor->grid->IsReadOnly(0, col(Column::X)));
    // editCell returns the refusal text, and an empty string means it was accepted. Even a direct
    // call refuses the read-only residue column.
    EXPECT_NE(editor->editCell(0, Column::Residue, "ALA 1"), "");

    // Deleting the only charged atom removes the Charge column, which leaves 7 - 1 = 6 columns.
    f->model->delAtom(f->model->atoms[3]);
    EXPECT_TRUE(eventually([&] { return editor->grid->GetNumberRows() == 3; }, "back to three"));
    EXPECT_TRUE(eventually([&] { return editor->grid->GetNumberCols() == 6; },
                           "the charges are gone, the residues stay"));
}

TEST_F(CoordinateEditorTest, EachCellEditIsOneUndoStep) {
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();

    type(1, Column::X, "1.25");
    EXPECT_EQ(f->model->atoms[1]->position, glm::vec3(1.25f, 0.7572f, -0.4692f));
    EXPECT_EQ(positions(*f->model)[0], start[0]) << "only the edited atom moves";
    EXPECT_EQ(entries(), before + 1);
    EXPECT_TRUE(eventually([&] { return cell(1, Column::X) == "1.2500"; }, "the table follows"));
    // The same value again changes nothing and adds no step.
    type(1, Column::X, " 1,25 ");
    EXPECT_EQ(entries(), before + 1);

    f->commandProcessor->Undo();
    EXPECT_EQ(positions(*f->model), start);

    // The element goes through the element command, which puts a new atom of that element in
    // the old one's place (and so at the end of the list); undo brings the oxygen back.
    type(0, Column::Element, "s");
    ASSERT_EQ(f->model->atoms.size(), 3u);
    EXPECT_EQ(f->model->atoms[2]->element->name, "S");
    EXPECT_EQ(f->model->atoms[2]->position, start[0]);
    // Submitting the element change drops the undone move from the list. That is why the count is
    // still before + 1 and not before + 2.
    EXPECT_EQ(entries(), before + 1) << "the undone move gave way to the element change";
    EXPECT_TRUE(eventually([&] { return cell(2, Column::Element) == "S"; }, "the table follows"));
    f->commandProcessor->Undo();
    // Exactly one oxygen must stand at the old place after undo, not none and not two.
    size_t oxygens = 0;
    for (const auto& atom : f->model->atoms)
        oxygens += atom->element->name == "O" && atom->position == start[0];
    EXPECT_EQ(oxygens, 1u);
}

TEST_F(CoordinateEditorTest, RefusesWhatIsNoValueAndLeavesTheMoleculeAlone) {
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();
    struct Case {
        int row;
        Column column;
        const char* text;
        const char* said;
    };
    // "1e9" parses as a number but is refused like text. Empty and "nan" are refused too, and an
    // unknown or empty symbol is reported as no element.
    const std::vector<Case> cases = {
        {0, Column::X, "abc", "not a coordinate"}, {0, Column::Y, "", "not a coordinate"},
        {1, Column::Z, "1e9", "not a coordinate"}, {2, Column::X, "nan", "not a coordinate"},
        {0, Column::Element, "Xx", "no element"},  {0, Column::Element, "", "no element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        type(c.row, c.column, c.text);
        EXPECT_NE(said().find(c.said), std::string::npos) << said();
        EXPECT_EQ(statusText(), "Did not change the atom");
    }
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(f->model->atoms[0]->element->name, "O");
    EXPECT_EQ(entries(), before);
    // X of atom 0 was 0, so the refused edits left "0.0000" in the cell.
    EXPECT_EQ(cell(0, Column::X), "0.0000") << "the cell shows the molecule, not the typing";

    // One charged atom adds only the Charge column, giving 4 + 1 = 5 columns.
    f->model->setCharges({f->model->atoms[0]}, {-1});
    ASSERT_TRUE(eventually([&] { return editor->columns().size() == 5; }, "a charge column"));
    EXPECT_NE(editor->editCell(0, Column::Charge, "9").find("between -8 and +8"),
              std::string::npos);
    // A fractional charge is refused. "+2" is then accepted with its sign and sets the charge to
    // 2.
    EXPECT_NE(editor->editCell(0, Column::Charge, "0.5"), "");
    EXPECT_EQ(editor->editCell(0, Column::Charge, "+2"), "");
    EXPECT_EQ(f->model->atoms[0]->charge, 2);
}

TEST_F(CoordinateEditorTest, APastedBlockReplacesEveryCoordinateInOneStep) {
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();

    // The lines follow the atoms' order and elements (O, H, H). Each line moves the matching atom.
    toClipboard("O 1 2 3\nH 1 2.9572 2.4135\nH 1 1.0428 2.4135\n");
    clickPaste();
    pump();
    // The new positions keep the molecule's shape, shifted by (1, 2, 2.8827). For example, the
    // first hydrogen's y goes from 0.7572 to 2.9572.
    const std::vector<glm::vec3> placed = {{1, 2, 3}, {1, 2.9572f, 2.4135f}, {1, 1.0428f, 2.4135f}};
    EXPECT_EQ(positions(*f->model), placed);
    // Three atoms move, but that is a single command, so one undo restores all of them.
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(cell(0, Column::Z), "3.0000");
    EXPECT_TRUE(seenDialogs().empty());

    f->commandProcessor->Undo();
    EXPECT_EQ(positions(*f->model), start);

    // A block for another molecule is refused in a box that names the line.
    clearDialogs();
    toClipboard("O 1 2 3\nC 1 2.9572 2.4135\nH 1 1.0428 2.4135\n");
    clickPaste();
    pump();
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_NE(seenDialogs()[0].message.find("Line 2"), std::string::npos)
        << seenDialogs()[0].message;
    EXPECT_NE(seenDialogs()[0].message.find("atom 2 is H, not C"), std::string::npos);
    EXPECT_EQ(positions(*f->model), start);
    // The refused paste submits nothing. So the earlier undone paste stays in the list and the
    // count does not change.
    EXPECT_EQ(entries(), before + 1) << "the undone paste stays redoable; nothing new";
    EXPECT_EQ(statusText(), "Did not paste the coordinates");

    // Ctrl+V in the table pastes as the button does.
    toClipboard("O 1 2 3\nH 1 2.9572 2.4135\nH 1 1.0428 2.4135\n");
    // Ctrl+V arrives as a char-hook event at the grid's inner window, which is where the table
    // gets keys.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'V';
    key.m_controlDown = true;
    key.SetEventObject(editor->grid);
    editor->grid->GetGridWindow()->ProcessWindowEvent(key);
    pump();
    EXPECT_EQ(positions(*f->model), placed);
    // The undo restores the starting positions that the copy round trip below compares against.
    f->commandProcessor->Undo();

    // What Copy Coordinates gives pastes back unchanged.
    EXPECT_EQ(editor->pasteText(editor->copyText()), "");
    EXPECT_EQ(positions(*f->model), start);
}
