// Undo and redo, the clipboard and deleting from the main window's Edit menu.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"

using namespace kvtest;

namespace {

// Each axis is compared within 1e-5, so positions that went through float arithmetic, such as a
// paste shift, still match.
void expectNear(glm::vec3 actual, glm::vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Positions of atoms [from, from + count), sorted, so that copies compare whatever their order.
std::vector<glm::vec3> sortedPositions(const KV::AtomVector& atoms, size_t from, size_t count,
                                       glm::vec3 shift = glm::vec3(0.0f)) {
    // Every index from `from` to `from + count - 1` must exist in `atoms`, and `shift` is added to
    // each position before sorting.
    std::vector<glm::vec3> out;
    for (size_t i = from; i < from + count; ++i) {
        out.push_back(atoms[i]->position + shift);
    }
    // Positions are ordered by x, then y, then z. Two sets holding the same points then line up
    // element by element, whatever order the atoms were stored in.
    std::sort(out.begin(), out.end(), [](glm::vec3 a, glm::vec3 b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    return out;
}

// Checks that the block of n atoms starting at index n * copy equals the first n atoms moved by
// `shift` on all three axes. For example, n = 9 and copy = 2 compares atoms 18 to 26 with atoms 0
// to 8 plus (2, 2, 2). `atoms` must hold at least n * (copy + 1) entries.
void expectShiftedCopy(const KV::AtomVector& atoms, size_t n, size_t copy, float shift) {
    const std::vector<glm::vec3> original = sortedPositions(atoms, 0, n, glm::vec3(shift));
    const std::vector<glm::vec3> pasted = sortedPositions(atoms, n * copy, n);
    ASSERT_EQ(pasted.size(), original.size());
    for (size_t i = 0; i < n; ++i) {
        expectNear(pasted[i], original[i]);
    }
}

// Puts a data object on the clipboard as another program would.
void putOnClipboard(wxDataObject* object) {
    // The clipboard must open before SetData, and SetData passes ownership of `object` to
    // wxWidgets. Close releases the clipboard so that the frame's Paste can open it in turn.
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(object);
    wxTheClipboard->Close();
}

} // namespace

class FrameEdit : public FrameTest {
  protected:
    // Two carbons joined by a double bond, built through the undo history.
    void buildEthene() {
        // Each step goes through its own submit, so the history holds four entries in this order:
        // Add atom, Add atom, Add bond, Change bond order. The undo walk in the first test relies
        // on that order.
        KV::ElementPtr carbon = f->model->findElementByName("C");
        auto a = KV::Atom::create(carbon, glm::vec3(-0.67f, 0.0f, 0.0f));
        auto b = KV::Atom::create(carbon, glm::vec3(0.67f, 0.0f, 0.0f));
        ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, a), true));
        ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, b), true));
        // The bond is created only once both of its atoms are in the model.
        auto bond = KV::Bond::create(a, b);
        ASSERT_TRUE(f->submit(new AddBondCommand(f->model, bond), true));
        ASSERT_TRUE(f->submit(new ChangeOrderCommand(f->model, bond, 2), true));
    }
};

TEST_F(FrameEdit, UndoAndRedoNameTheCommandInStatusAndMenu) {
    // Nothing to undo or redo: no message.
    command(wxID_UNDO);
    command(wxID_REDO);
    // Neither Undo nor Redo changes the status when the history is empty, so the start text is
    // still shown.
    EXPECT_EQ(statusText(), "Ready to build");

    buildEthene();
    // Ethene's two carbons with a double bond take two hydrogens each: 2 + 4 = 6 atoms.
    command(ID_TOOL_HYDROGENATE);
    EXPECT_EQ(statusText(), "Added 4 hydrogens");
    EXPECT_EQ(f->model->atoms.size(), 6u);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Add hydrogens"), std::string::npos)
        << menuLabel(wxID_UNDO);

    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Add hydrogens");
    EXPECT_EQ(f->model->atoms.size(), 2u);
    // The summary fields describe the molecule after the undo.
    EXPECT_EQ(statusFields()[3], f->model->getInfo()[2]);
    EXPECT_NE(menuLabel(wxID_REDO).find("Redo Add hydrogens"), std::string::npos)
        << menuLabel(wxID_REDO);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Change bond order"), std::string::npos)
        << menuLabel(wxID_UNDO);

    command(wxID_REDO);
    EXPECT_EQ(statusText(), "Redid Add hydrogens");
    EXPECT_EQ(f->model->atoms.size(), 6u);
    EXPECT_EQ(statusFields()[3], f->model->getInfo()[2]);

    // Walk the whole history back and forth.
    for (const char* name : {"Add hydrogens", "Change bond order", "Add bond", "Add atom"}) {
        command(wxID_UNDO);
        EXPECT_EQ(statusText(), std::string("Undid ") + name);
    }
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Add atom");
    EXPECT_TRUE(f->model->atoms.empty());
    // Redo replays only four of the five entries, so the hydrogens stay undone, and the result is
    // the two carbons with their double bond.
    for (const char* name : {"Add atom", "Add atom", "Add bond", "Change bond order"}) {
        command(wxID_REDO);
        EXPECT_EQ(statusText(), std::string("Redid ") + name);
    }
    ASSERT_EQ(f->model->bonds.size(), 1u);
    EXPECT_EQ(f->model->bonds[0]->order, 2);

    // Hydrogenating a saturated molecule makes no history entry.
    command(ID_TOOL_HYDROGENATE);
    command(ID_TOOL_HYDROGENATE);
    EXPECT_EQ(statusText(), "Did not add any hydrogens");
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Add hydrogens");
}

TEST_F(FrameEdit, EachPasteLandsOneUnitFurther) {
    f->loadFile(fixture("ethanol.kv"), true);
    const size_t n = f->model->atoms.size();
    command(wxID_SELECTALL);
    command(wxID_COPY);
    EXPECT_EQ(statusText(), "Copied " + std::to_string(n) + " atom(s)");

    // Ethanol has n = 9 atoms and 8 bonds. After k pastes the model holds 9 * (k + 1) atoms, and
    // paste k fills indices 9k to 9k + 8, shifted by k on each axis. For example, after k = 2
    // there are 27 atoms, and atoms 18 to 26 are shifted by (2, 2, 2).
    for (int k = 1; k <= 3; ++k) {
        command(wxID_PASTE);
        EXPECT_EQ(statusText(), "Pasted " + std::to_string(n) + " atom(s)");
        ASSERT_EQ(f->model->atoms.size(), n * (k + 1));
        EXPECT_EQ(f->model->getSelectedCount(), n); // the pasted atoms are selected
        expectShiftedCopy(f->model->atoms, n, k, float(k));
        EXPECT_EQ(f->model->bonds.size(), 8u * (k + 1));
    }

    // Undoing the third paste and pasting again puts the copy where the undone one was.
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Paste atom(s)");
    command(wxID_PASTE);
    ASSERT_EQ(f->model->atoms.size(), n * 4);
    // The expected shift is 3 here, not 4.
    expectShiftedCopy(f->model->atoms, n, 3, 3.0f);
}

TEST_F(FrameEdit, CutRemovesTheSelectionAndPastesItBackShifted) {
    f->loadFile(fixture("ethanol.kv"), true);
    // This picks atoms by their place in the ethanol fixture: index 2 is the oxygen and index 8 is
    // its hydrogen.
    KV::AtomPtr oxygen = f->model->atoms[2];
    KV::AtomPtr hydroxyl = f->model->atoms[8];
    const glm::vec3 where = oxygen->position;
    f->model->selectAtom(oxygen, true);
    f->model->selectAtom(hydroxyl, true);
    command(wxID_CUT);
    EXPECT_EQ(statusText(), "Cut 2 atom(s)");
    EXPECT_EQ(f->model->atoms.size(), 7u);
    EXPECT_EQ(f->model->getSelectedCount(), 0u);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Cut atom(s)"), std::string::npos);

    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Pasted 2 atom(s)");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    // After the cut, the only oxygen left is the pasted one. The flag makes sure the loop found
    // it, rather than passing because no atom matched.
    bool shiftedOxygen = false;
    for (const auto& atom : f->model->atoms) {
        if (atom->element->name == "O") {
            expectNear(atom->position, where + glm::vec3(1.0f));
            shiftedOxygen = true;
        }
    }
    EXPECT_TRUE(shiftedOxygen);
}

TEST_F(FrameEdit, NothingSelectedGivesZeroCounts) {
    f->loadFile(fixture("ethanol.kv"), true);
    struct Case {
        int id;
        std::string status;
    };
    for (const Case& c : std::vector<Case>{{wxID_COPY, "Copied 0 atom(s)"},
                                           {wxID_CUT, "Cut 0 atom(s)"},
                                           {ID_EDIT_DELETE, "Deleted 0 atom(s)"}}) {
        // With nothing selected after the load, each command reports zero and all 9 atoms stay.
        command(c.id);
        EXPECT_EQ(statusText(), c.status);
        EXPECT_EQ(f->model->atoms.size(), 9u);
    }
    // An empty copy pastes nothing.
    command(wxID_COPY);
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Did not paste anything");
}

TEST_F(FrameEdit, DeleteRemovesTheSelectedAtomsWithTheirBonds) {
    f->loadFile(fixture("ethanol.kv"), true);
    f->model->selectAtom(f->model->atoms[0], true);
    f->model->selectAtom(f->model->atoms[3], true);
    command(ID_EDIT_DELETE);
    EXPECT_EQ(statusText(), "Deleted 2 atom(s)");
    EXPECT_EQ(f->model->atoms.size(), 7u);
    // Deleting atoms 0 and 3 takes their bonds along, 8 down to 4. Undo has to bring back both the
    // atoms and the bonds.
    EXPECT_EQ(f->model->bonds.size(), 4u);
    EXPECT_EQ(f->model->getSelectedCount(), 0u);
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Delete atom(s)");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(f->model->bonds.size(), 8u);
}

TEST_F(FrameEdit, ClipboardContentsOfOtherKindsAreNotPasted) {
    f->loadFile(fixture("ethanol.kv"), true);
    command(ID_TOOL_CENTER);

    // Text of another program that is neither a SMILES string nor a MOL block: refused.
    putOnClipboard(new wxTextDataObject("Atom C 0 0 0"));
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Did not paste anything");
    EXPECT_EQ(f->model->atoms.size(), 9u);

    // Our format with bytes that are no packed fragment: refused, reported.
    for (const std::string& bytes :
         {std::string("junk"), std::string(64, '\xff'), std::string(3, '\0')}) {
        // The data is offered under the frame's own format name, so the paste decodes it as a
        // packed fragment instead of trying it as text.
        auto* object =
            new wxCustomDataObject(wxDataFormat(wxString::FromUTF8(Frame::KV_DATA_FORMAT)));
        object->SetData(bytes.size(), bytes.data());
        putOnClipboard(object);
        command(wxID_PASTE);
        EXPECT_EQ(statusText(), "Did not paste anything");
        EXPECT_EQ(f->model->atoms.size(), 9u);
    }
    // The top undo entry still names the load, so none of the refused pastes entered the history.
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Load"), std::string::npos);
}
