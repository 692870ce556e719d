// The constraints window: fixing the selected atoms, holding a measurement at its value or a
// typed one, the list following the molecule, removing, and choosing a row selecting its atoms.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "gui/support/GuiTest.h"
#include "model/Constraints.h"
#include "ui/ConstraintsWindow.h"

using namespace kvtest;

// Fixture: a chain of four carbons with three bonds, added directly to the model, and the
// constraints window opened through its menu command.
class ConstraintsWindowTest : public FrameTest {
  protected:
    ConstraintsWindow* window = nullptr;
    KV::AtomVector a;

    // A chain of four carbons, built outside the history, and the window from the Edit menu.
    void SetUp() override {
        FrameTest::SetUp();
        KV::Model& m = *f->model;
        const std::vector<glm::vec3> at = {
            {0, 0, 0}, {1.5f, 0, 0}, {2, 1.4f, 0}, {3.5f, 1.4f, 0.5f}};
        for (const glm::vec3& p : at) {
            a.push_back(KV::Atom::create(m.findAnyElement("C"), p));
            ASSERT_TRUE(m.addAtom(a.back()));
        }
        for (size_t i = 0; i + 1 < a.size(); ++i)
            ASSERT_TRUE(m.addBond(a[i], a[i + 1]));
        command(ConstraintsWindow::ID_EDIT_CONSTRAINTS);
        window = ConstraintsWindow::of(f);
        ASSERT_NE(window, nullptr);
    }
    // Atoms are selected one at a time, in the given order. holdSelected needs that order, and
    // refuses atoms selected in one call.
    void pick(const std::vector<size_t>& atoms) {
        f->model->deselectAll();
        for (size_t i : atoms)
            f->model->selectAtom(a[i], true);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const wxString& row : window->list->GetStrings())
            out.push_back(row.utf8_string());
        return out;
    }
    // The window's actions return an empty string on success and the refusal text otherwise;
    // message shows the same text.
    std::string said() { return window->message->GetLabel().utf8_string(); }
};

TEST_F(ConstraintsWindowTest, AddsFromTheSelectionAndListsThem) {
    // With nothing selected, both actions give a refusal text.
    EXPECT_NE(window->fixSelected(), "") << "nothing selected";
    EXPECT_NE(window->holdSelected(), "") << "nothing selected";

    pick({0, 3});
    EXPECT_EQ(window->fixSelected(), "");
    pick({1, 2});
    EXPECT_EQ(window->holdSelected(), "");
    pick({0, 1, 2, 3});
    EXPECT_EQ(window->holdSelected(-65.0), "");
    // Two fixed atoms give two rows, and holding 2, 3 or 4 atoms gives a distance, an angle or a
    // dihedral. Rows number atoms from 1. For example, atoms 2-3 at (1.5,0,0) and (2,1.4,0) are
    // sqrt(0.25+1.96) ≈ 1.487 Å apart.
    EXPECT_EQ(rows(), (std::vector<std::string>{"Fix atom 1 (C)", "Fix atom 4 (C)",
                                                "Distance 2-3 (C-C) 1.487 \u00c5",
                                                "Dihedral 1-2-3-4 (C-C-C-C) -65.00\u00b0"}));
    EXPECT_EQ(statusText(), said());

    // Refusals keep the list as it was.
    pick({0, 1, 2});
    // An angle outside 0 to 180 degrees is refused.
    EXPECT_NE(window->holdSelected(200.0).find("between 0 and 180"), std::string::npos);
    f->model->deselectAll();
    f->model->selectAtoms({a[0], a[1], a[2]}, true);
    EXPECT_NE(window->holdSelected().find("one at a time"), std::string::npos)
        << "atoms selected in one go say nothing about the angle's order";
    EXPECT_EQ(rows().size(), 4u);
}

// Pressing the button asks for a value. The dialog is offered the angle as it stands now, and the
// answer "120,5" is read with the comma as the decimal separator, giving 120.50°.
TEST_F(ConstraintsWindowTest, HoldAtAsksForTheValueOfferingThePresentOne) {
    pick({0, 1, 2});
    std::string offered;
    answerNext([&offered](wxDialog& dialog) {
        auto& box = static_cast<wxTextEntryDialog&>(dialog);
        offered = box.GetValue().utf8_string();
        box.SetValue("120,5");
        return int(wxID_OK);
    });
    wxCommandEvent click(wxEVT_BUTTON, window->holdAtButton->GetId());
    click.SetEventObject(window->holdAtButton);
    window->holdAtButton->ProcessWindowEvent(click);
    pump();
    // The offered text must agree to within 0.01 with the measured angle.
    EXPECT_NEAR(std::stod(offered), KV::measureConstraint({{a[0], a[1], a[2]}, 0}), 0.01);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Angle 1-2-3 (C-C-C) 120.50\u00b0"}));
}

// Fixing atom index 2 and then holding the distance 0-1 gives two rows, in that order.
TEST_F(ConstraintsWindowTest, FollowsTheMoleculeRemovesAndSelects) {
    pick({2});
    ASSERT_EQ(window->fixSelected(), "");
    pick({0, 1});
    ASSERT_EQ(window->holdSelected(), "");
    ASSERT_EQ(rows().size(), 2u);

    // Choosing a row selects its atoms.
    window->list->SetSelection(1);
    wxCommandEvent choose(wxEVT_LISTBOX, window->list->GetId());
    choose.SetEventObject(window->list);
    choose.SetInt(1);
    window->list->ProcessWindowEvent(choose);
    EXPECT_EQ(f->model->getSelectedCount(), 2u);
    EXPECT_TRUE(f->model->isSelected(a[0]) && f->model->isSelected(a[1]));

    // An atom that leaves the molecule takes its constraints from the list.
    f->model->delAtom(a[0]);
    EXPECT_TRUE(eventually([&] { return rows().size() == 1; }, "the distance goes"));
    EXPECT_EQ(rows()[0], "Fix atom 2 (C)") << "numbered by the atom's new place";

    // With no row chosen, removeChosen reports false and removes nothing.
    window->list->SetSelection(wxNOT_FOUND);
    EXPECT_FALSE(window->removeChosen());
    window->list->SetSelection(0);
    EXPECT_TRUE(window->removeChosen());
    EXPECT_TRUE(rows().empty());
    // Removing the only fix leaves the model with no fixed atoms.
    EXPECT_FALSE(KV::constraintsOf(*f->model).hasFixedAtoms());

    pick({1, 2});
    ASSERT_EQ(window->fixSelected(), "");
    // removeAll clears every constraint, whatever is chosen.
    window->removeAll();
    EXPECT_TRUE(KV::constraintsOf(*f->model).empty());
}

// The constraints are saved with the molecule. removeAll runs before the reload, so the rows that
// come back can only have come from the file.
TEST_F(ConstraintsWindowTest, KeptWithTheFileAndBroughtBackWithIt) {
    pick({3});
    ASSERT_EQ(window->fixSelected(), "");
    pick({0, 1, 2});
    ASSERT_EQ(window->holdSelected(100.0), "");
    const std::string path = tempDir() + "/held.kv";
    ASSERT_TRUE(f->model->saveMolecule(path));

    window->removeAll();
    f->loadFile(path, true);
    ASSERT_EQ(f->model->atoms.size(), 4u);
    EXPECT_TRUE(eventually(
        [&] {
            return rows() ==
                   std::vector<std::string>{"Fix atom 4 (C)", "Angle 1-2-3 (C-C-C) 100.00\u00b0"};
        },
        "the file's constraints are listed"));
    // The loaded constraint refers to the new atom objects from the file, here atoms[3], not to
    // the atoms from before the load.
    EXPECT_TRUE(KV::constraintsOf(*f->model).current(*f->model)[0].atoms[0] == f->model->atoms[3])
        << "on the loaded atoms";

    // A file whose records do not fit loads its molecule and says what it left out.
    writeFile(path, readFile(path) + "Hold 0 9 1.5\n");
    // The file now has an extra Hold record that the molecule cannot satisfy. The molecule still
    // loads, and the status bar says how many constraints were left out.
    f->loadFile(path, true);
    EXPECT_EQ(f->model->atoms.size(), 4u);
    EXPECT_EQ(statusText(), "Left out 1 constraint of the file that did not fit the molecule");
}
