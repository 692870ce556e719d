// Keys of the main window: every key and mouse control is listed in the controls window, and
// Redo has a second key.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"
#include "interaction/VulkanCanvas.h"
#include "ui/ControlsWindow.h"

using namespace kvtest;

namespace {

struct Row {
    std::string action;
    std::string control;
};

std::vector<Row> controlsRows(Frame* f) {
    f->showWindow(ID_WINDOW_CONTROLS, true);
    auto* window = dynamic_cast<ControlsWindow*>(f->getWindow(ID_WINDOW_CONTROLS));
    std::vector<Row> rows;
    if (!window) {
        return rows;
    }
    wxGrid* grid = window->getGrid();
    for (int r = 0; r < grid->GetNumberRows(); ++r) {
        rows.push_back(
            {grid->GetCellValue(r, 0).utf8_string(), grid->GetCellValue(r, 1).utf8_string()});
    }
    return rows;
}

// Every item of the menu, submenus included.
void collectItems(wxMenu* menu, std::vector<wxMenuItem*>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->GetSubMenu()) {
            collectItems(item->GetSubMenu(), out);
        } else if (!item->IsSeparator()) {
            out.push_back(item);
        }
    }
}

// The keys a cell names: the whole cell, its first line, and what follows "(or ".
std::vector<std::string> keysIn(const std::string& cell) {
    std::vector<std::string> keys = {cell, cell.substr(0, cell.find('\n'))};
    const size_t or_ = cell.find("(or ");
    if (or_ != std::string::npos) {
        keys.push_back(cell.substr(or_ + 4, cell.find(')', or_) - or_ - 4));
    }
    return keys;
}

// A key as the toolkit writes it ("Del" and "Delete" are one key).
std::string normalised(const std::string& key) {
    wxAcceleratorEntry entry;
    return entry.FromString("x\t" + wxString::FromUTF8(key)) ? entry.ToString().utf8_string() : key;
}

std::string rowsText(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        text += "\n" + row.action + " | " + row.control;
    }
    return text;
}

class FrameKeys : public FrameTest {};

} // namespace

TEST_F(FrameKeys, ControlsWindowListsEveryKeyOfTheMenus) {
    const std::vector<Row> rows = controlsRows(f);
    ASSERT_FALSE(rows.empty());
    // Read from the real menus, so a key added to any menu and left out of the list is caught.
    std::vector<wxMenuItem*> items;
    for (size_t m = 0; m < f->GetMenuBar()->GetMenuCount(); ++m) {
        collectItems(f->GetMenuBar()->GetMenu(m), items);
    }
    int keys = 0;
    for (wxMenuItem* item : items) {
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (!accel) {
            continue;
        }
        ++keys;
        const std::string key = accel->ToString().utf8_string();
        bool listed = false;
        for (const Row& row : rows) {
            for (const std::string& written : keysIn(row.control)) {
                listed = listed || normalised(written) == key;
            }
        }
        EXPECT_TRUE(listed) << item->GetItemLabelText().utf8_string() << " " << key << " "
                            << rowsText(rows);
    }
    EXPECT_GT(keys, 20);
    // The mouse beyond the long-standing rows, and the second key of Redo.
    std::set<std::string> controls;
    for (const Row& row : rows) {
        controls.insert(row.control);
    }
    for (const char* gesture :
         {"Ctrl+LMB click", "Shift+LMB drag", "Ctrl+LMB drag", "RMB click in Elements"}) {
        EXPECT_TRUE(controls.count(gesture)) << gesture;
    }
    bool redo = false;
    for (const Row& row : rows) {
        redo = redo || (row.action == Frame::LABEL_EDIT_REDO &&
                        row.control.find("Ctrl+Shift+Z") != std::string::npos);
    }
    EXPECT_TRUE(redo);
}

TEST_F(FrameKeys, CtrlShiftZRedoesAsCtrlYDoes) {
    KV::AtomPtr atom = KV::Atom::create(f->model->findElementByName("C"), glm::vec3(0));
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, atom), true));
    command(wxID_UNDO);
    ASSERT_TRUE(f->model->atoms.empty());

    f->Raise();
    f->canvas->SetFocus();
    wxUIActionSimulator sim;
    movePointer(sim, f->canvas->GetScreenRect().GetPosition() + wxPoint(40, 40));
    pump();
    sim.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(eventually([&] { return f->model->atoms.size() == 1u; }, "Ctrl+Shift+Z to redo"));
    EXPECT_EQ(statusText(), "Redid Add atom");
    // Nothing left to redo: the key does nothing more.
    sim.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    pumpFor(200);
    EXPECT_EQ(f->model->atoms.size(), 1u);
}
