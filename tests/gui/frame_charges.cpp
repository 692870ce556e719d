// Formal charges from the main window: the Edit menu's keys raise and lower the charges of the
// selected atoms as one undoable command; and the keys of all actions stay distinct.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/menu.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"
#include "ui/Actions.h"
#include "ui/ConstraintsWindow.h"
#include "ui/CoordinateEditor.h"
#include "ui/SetGeometryDialog.h"

using namespace kvtest;

namespace {

class FrameCharges : public FrameTest {
  protected:
    // Three carbons, the first two selected.
    void SetUp() override {
        FrameTest::SetUp();
        KV::ElementPtr carbon = f->model->findElementByName("C");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(f->submit(
                new AddAtomCommand(f->model, KV::Atom::create(carbon, glm::vec3(1.5f * i, 0, 0))),
                true));
        }
        f->model->selectAtom(f->model->atoms[0], true);
        f->model->selectAtom(f->model->atoms[1], true);
    }

    std::vector<int> charges() const {
        std::vector<int> out;
        for (const KV::AtomPtr& atom : f->model->atoms) {
            out.push_back(atom->charge);
        }
        return out;
    }

    bool enabled(int id) const {
        pump(); // the enabled states follow the document when the window is idle
        wxMenuItem* item = f->GetMenuBar()->FindItem(id);
        return item && item->IsEnabled();
    }
};

} // namespace

TEST_F(FrameCharges, KeysChangeTheSelectedAtomsAndUndoPutsThemBack) {
    command(ID_EDIT_CHARGE_UP);
    EXPECT_EQ(statusText(), "Increased the charge of 2 atom(s)");
    EXPECT_EQ(charges(), (std::vector<int>{1, 1, 0}));
    // The atoms stay selected, so the key can be pressed again.
    command(ID_EDIT_CHARGE_UP);
    EXPECT_EQ(charges(), (std::vector<int>{2, 2, 0}));
    command(ID_EDIT_CHARGE_DOWN);
    EXPECT_EQ(statusText(), "Decreased the charge of 2 atom(s)");
    EXPECT_EQ(charges(), (std::vector<int>{1, 1, 0}));

    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Set charge(s)");
    EXPECT_EQ(charges(), (std::vector<int>{2, 2, 0}));
    command(wxID_UNDO);
    command(wxID_UNDO);
    EXPECT_EQ(charges(), (std::vector<int>{0, 0, 0}));
    command(wxID_REDO);
    EXPECT_EQ(statusText(), "Redid Set charge(s)");
    EXPECT_EQ(charges(), (std::vector<int>{1, 1, 0}));
}

TEST_F(FrameCharges, NothingChangesAtTheLimitOrWithoutASelection) {
    // At the limit the charge stays and no command enters the history.
    for (int i = 0; i < KV::Atom::MAX_CHARGE; ++i) {
        command(ID_EDIT_CHARGE_UP);
    }
    EXPECT_EQ(charges(), (std::vector<int>{KV::Atom::MAX_CHARGE, KV::Atom::MAX_CHARGE, 0}));
    command(ID_EDIT_CHARGE_UP);
    EXPECT_EQ(statusText(), "Cannot change the charge");
    EXPECT_EQ(charges(), (std::vector<int>{KV::Atom::MAX_CHARGE, KV::Atom::MAX_CHARGE, 0}));
    command(wxID_UNDO);
    EXPECT_EQ(charges(), (std::vector<int>{KV::Atom::MAX_CHARGE - 1, KV::Atom::MAX_CHARGE - 1, 0}));

    // Without a selection the items are disabled, and a command that comes anyway says so.
    EXPECT_TRUE(enabled(ID_EDIT_CHARGE_UP));
    command(ID_SELECT_ALL_DE);
    EXPECT_FALSE(enabled(ID_EDIT_CHARGE_UP));
    EXPECT_FALSE(enabled(ID_EDIT_CHARGE_DOWN));
    const std::string undo = f->commandProcessor->GetUndoMenuLabel().utf8_string();
    command(ID_EDIT_CHARGE_DOWN);
    EXPECT_EQ(statusText(), "No atoms selected");
    EXPECT_EQ(f->commandProcessor->GetUndoMenuLabel().utf8_string(), undo);
    command(wxID_SELECTALL);
    EXPECT_TRUE(enabled(ID_EDIT_CHARGE_DOWN));
}

TEST_F(FrameCharges, ChargeItemsFollowTheEditMenusLongStandingItems) {
    wxMenu* edit = f->GetMenuBar()->GetMenu(1);
    std::vector<int> ids;
    for (wxMenuItem* item : edit->GetMenuItems()) {
        if (!item->IsSeparator()) {
            ids.push_back(item->GetId());
        }
    }
    ASSERT_GE(ids.size(), 8u);
    EXPECT_EQ(
        std::vector<int>(ids.begin(), ids.begin() + 6),
        (std::vector<int>{wxID_UNDO, wxID_REDO, wxID_CUT, wxID_COPY, wxID_PASTE, ID_EDIT_DELETE}));
    // After them and the chemistry items, before the geometry items that came later.
    EXPECT_EQ(std::vector<int>(ids.end() - 5, ids.end()),
              (std::vector<int>{
                  ID_EDIT_CHARGE_UP, ID_EDIT_CHARGE_DOWN, SetGeometryDialog::ID_EDIT_SET_GEOMETRY,
                  CoordinateEditor::ID_EDIT_COORDINATES, ConstraintsWindow::ID_EDIT_CONSTRAINTS}));
    EXPECT_EQ(menuLabel(ID_EDIT_CHARGE_UP), "Increase Charge\t]");
    EXPECT_EQ(menuLabel(ID_EDIT_CHARGE_DOWN), "Decrease Charge\t[");
}

// Two menu items sharing a key would leave one of them out of reach.
TEST_F(FrameTest, EveryMenuKeyChoosesOneItem) {
    std::map<std::pair<int, int>, int> owners;
    std::vector<wxMenu*> menus;
    for (size_t i = 0; i < f->GetMenuBar()->GetMenuCount(); ++i) {
        menus.push_back(f->GetMenuBar()->GetMenu(i));
    }
    size_t keys = 0;
    while (!menus.empty()) {
        wxMenu* menu = menus.back();
        menus.pop_back();
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->GetSubMenu()) {
                menus.push_back(item->GetSubMenu());
            }
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (!accel) {
                continue;
            }
            ++keys;
            const auto key = std::make_pair(accel->GetKeyCode(), accel->GetFlags());
            const auto [it, added] = owners.emplace(key, item->GetId());
            EXPECT_TRUE(added) << item->GetItemLabel().utf8_string() << " has the key of item "
                               << it->second;
        }
    }
    // The table's keys all reach a menu item.
    size_t tableKeys = 0;
    for (const Action& action : actions()) {
        tableKeys += action.key.empty() ? 0 : 1;
    }
    EXPECT_GE(keys, tableKeys);
}
