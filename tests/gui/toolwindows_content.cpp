// What the tool windows show and send: the elements grid, the insert slots, the controls
// table and the shaping controls, each against the real main window.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "gui/support/GuiTest.h"
#include "io/Registry.h"
#include "shaping/Shaping.h"
#include "ui/ControlsWindow.h"
#include "ui/ElementsWindow.h"
#include "ui/InsertWindow.h"
#include "ui/ShapingWindow.h"

namespace {

// Shows the window through the frame, pumps so the window's creation has run, then looks it up by
// id and casts it to W. EXPECT_NE only records a failure and still returns null, so each caller
// follows with ASSERT_NE before using the pointer.
template <typename W> W* open(Frame* f, int id) {
    f->showWindow(id, true);
    kvtest::pump();
    auto* window = dynamic_cast<W*>(f->getWindow(id));
    EXPECT_NE(window, nullptr);
    return window;
}

// Builds the button's command event and sends it straight through the button's own handler chain
// rather than through simulated pointer input. The pump afterwards runs anything the handler
// queued, so effects of queued calls are visible when this returns.
void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
    kvtest::pump();
}

// ---- elements ----

// Row and column of an element's cell: three to a row in the model's order.
std::pair<int, int> cellOf(Frame* f, const std::string& name) {
    // Index i in the model's element list maps to row i / 3 and column i % 3; for example, index 7
    // gives row 2, column 1. A name not in the list records a failure and falls back to cell (0,
    // 0).
    const auto& elements = f->model->elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i]->name == name) {
            return {static_cast<int>(i / 3), static_cast<int>(i % 3)};
        }
    }
    ADD_FAILURE() << "no element " << name;
    return {0, 0};
}

// wxKeyboardState(ctrl) gives an event whose Control key is down only when ctrl is true. The pixel
// position is -1, -1 because only the row and column are passed on.
void clickCell(ElementsWindow* w, int row, int col, bool ctrl) {
    wxKeyboardState keys(ctrl);
    wxGridEvent event(w->getGrid()->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, w->getGrid(), row, col, -1,
                      -1, false, keys);
    w->getGrid()->ProcessWindowEvent(event);
    kvtest::pump();
}

using ElementsWindowTest = kvtest::FrameTest;

// The expected row count rounds up: 10 elements give (10 - 1) / 3 + 1 = 4 rows. Each colour
// channel is expected as 255 times the element's float component, truncated, so r = 0.5 gives 127.
TEST_F(ElementsWindowTest, GridHoldsTheElementsThreeARowInTheirColours) {
    auto* w = open<ElementsWindow>(f, ID_WINDOW_ELEMENTS);
    ASSERT_NE(w, nullptr);
    wxGrid* grid = w->getGrid();
    const auto& elements = f->model->elements;
    EXPECT_EQ(grid->GetNumberCols(), 3);
    EXPECT_EQ(grid->GetNumberRows(), static_cast<int>((elements.size() - 1) / 3 + 1));
    for (size_t i = 0; i < elements.size(); ++i) {
        const int row = static_cast<int>(i / 3);
        const int col = static_cast<int>(i % 3);
        EXPECT_EQ(grid->GetCellValue(row, col).utf8_string(), elements[i]->name);
        const wxColour bg = grid->GetCellBackgroundColour(row, col);
        EXPECT_EQ(bg.Red(), static_cast<int>(255.0f * elements[i]->color.r));
        EXPECT_EQ(bg.Green(), static_cast<int>(255.0f * elements[i]->color.g));
        EXPECT_EQ(bg.Blue(), static_cast<int>(255.0f * elements[i]->color.b));
    }
    // The current element is marked with a larger bold font.
    const int current = static_cast<int>(
        std::find(elements.begin(), elements.end(), f->model->currentElement) - elements.begin());
    // The marked cell is found from the index of the model's current element, with the same
    // three-to-a-row layout as cellOf.
    EXPECT_EQ(w->getSelectedRow(), current / 3);
    EXPECT_EQ(w->getSelectedCol(), current % 3);
    EXPECT_EQ(grid->GetCellFont(current / 3, current % 3).GetWeight(), wxFONTWEIGHT_BOLD);
}

TEST_F(ElementsWindowTest, PlainClickChoosesTheElementForNewAtoms) {
    auto* w = open<ElementsWindow>(f, ID_WINDOW_ELEMENTS);
    ASSERT_NE(w, nullptr);
    auto atom = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    f->model->addAtom(atom);
    f->model->selectAtom(atom, true);

    // Both cells are looked up before the click, because the click replaces currentElement and the
    // old cell could no longer be found from it.
    const auto [row, col] = cellOf(f, "N");
    const auto [oldRow, oldCol] = cellOf(f, f->model->currentElement->name);
    clickCell(w, row, col, false);
    EXPECT_EQ(f->model->currentElement->name, "N");
    EXPECT_EQ(kvtest::statusText(), "Selected N");
    // A plain click empties the selection but leaves the selected atom's element alone, as the
    // next check shows.
    EXPECT_EQ(f->model->getSelectedCount(), 0u);
    EXPECT_EQ(atom->element->name, "C");
    EXPECT_EQ(w->getSelectedRow(), row);
    EXPECT_EQ(w->getSelectedCol(), col);
    const wxFont normal = w->getGrid()->GetDefaultCellFont();
    // The old cell must fall back to the grid's default font, not merely lose its bold weight.
    EXPECT_EQ(w->getGrid()->GetCellFont(oldRow, oldCol), normal) << "the old mark is gone";
    EXPECT_TRUE(w->getGrid()->GetCellFont(row, col).GetWeight() == wxFONTWEIGHT_BOLD);
    EXPECT_GT(w->getGrid()->GetCellFont(row, col).GetFractionalPointSize(),
              normal.GetFractionalPointSize());
}

// With Ctrl down, the click rewrites the element of every selected atom and also makes it the
// element for new atoms. The change goes through the command processor, which is why an undo
// becomes possible.
TEST_F(ElementsWindowTest, CtrlClickChangesTheSelectedAtoms) {
    auto* w = open<ElementsWindow>(f, ID_WINDOW_ELEMENTS);
    ASSERT_NE(w, nullptr);
    auto atom = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    f->model->addAtom(atom);
    f->model->selectAtom(atom, true);

    const auto [row, col] = cellOf(f, "O");
    clickCell(w, row, col, true);
    ASSERT_EQ(f->model->atoms.size(), 1u);
    EXPECT_EQ(f->model->atoms[0]->element->name, "O") << "the selected carbon became oxygen";
    EXPECT_EQ(f->model->currentElement->name, "O");
    EXPECT_EQ(kvtest::statusText(), "Changed selected atoms to O");
    EXPECT_TRUE(f->commandProcessor->CanUndo());
    EXPECT_EQ(w->getSelectedRow(), row);
    EXPECT_EQ(w->getSelectedCol(), col);
}

// Hovering a cell tells what a click and a Ctrl+click on it do; empty cells tell nothing.
TEST(ElementsWindowAlone, CellsTellWhatAClickAndACtrlClickDo) {
    // The window is built here with its own parent frame and no model, so only what the window
    // itself does is under test.
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    std::vector<wxString> names = {"C", "H", "N", "O"};
    std::vector<wxColour> colours(names.size(), wxColour(200, 10, 10));
    wxString current = "C";
    auto* w = new ElementsWindow(parent, wxID_ANY, "Elements", names, colours, current);
    w->Show();
    kvtest::pump();
    wxWindow* cells = w->getGrid()->GetGridWindow();
    // Converts the cell's rectangle to the grid window's scrolled coordinates and moves 20 pixels
    // into it. It then sends a motion event there and reads the tooltip the window has set in
    // response.
    auto hover = [&](int row, int col) {
        const wxRect rect = w->getGrid()->CellToRect(row, col);
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(w->getGrid()->CalcScrolledPosition(rect.GetPosition()) +
                           wxPoint(20, 20));
        motion.SetEventObject(cells);
        cells->ProcessWindowEvent(motion);
        return cells->GetToolTipText().utf8_string();
    };
    // Four names in three columns fill (0,0), (0,1), (0,2) and (1,0).
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string tip = hover(static_cast<int>(i / 3), static_cast<int>(i % 3));
        const std::string name = names[i].utf8_string();
        EXPECT_EQ(tip, "Click: new atoms are " + name +
                           "\nCtrl+click: also change the selected atoms to " + name);
    }
    // Cell (1,2) would be index 5, past the four names. Hovering back over an element afterwards
    // shows that an empty tooltip does not stick.
    EXPECT_EQ(hover(1, 2), "") << "an empty cell";
    EXPECT_NE(hover(0, 1), "") << "back on an element";
    parent->Destroy();
    kvtest::pump();
}

TEST(ElementsWindowAlone, EmptyCellsSendNothingAndAreNeverMarked) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    // Ten names fill four rows; the last row holds only index 9, "I", in column 0, so (3,1) and
    // (3,2) are empty.
    std::vector<wxString> names = {"C", "H", "N", "O", "F", "P", "S", "Cl", "Br", "I"};
    std::vector<wxColour> colours(names.size(), wxColour(200, 10, 10));
    wxString current = "Xx"; // not among the names: the first cell is marked
    auto* w = new ElementsWindow(parent, wxID_ANY, "Elements", names, colours, current);
    EXPECT_EQ(w->getGrid()->GetNumberRows(), 4);
    // 120 by 160 is what three columns and four rows of 40 pixels each add up to.
    EXPECT_EQ(w->GetClientSize(), wxSize(120, 160));
    EXPECT_EQ(w->getSelectedRow(), 0);
    EXPECT_EQ(w->getSelectedCol(), 0);

    std::vector<std::string> sent;
    // Each element event is recorded as its name, with "+ctrl" appended when the event's extra
    // long value is non-zero.
    w->Bind(EVT_ELEMENT, [&](wxCommandEvent& e) {
        sent.push_back(e.GetString().utf8_string() + (e.GetExtraLong() ? "+ctrl" : ""));
    });
    // Clicks on empty cells, with and without Ctrl, must send no event and must leave the mark on
    // cell (0, 0).
    clickCell(w, 3, 1, false);
    clickCell(w, 3, 2, true);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(w->getSelectedRow(), 0);
    clickCell(w, 3, 0, false);
    // Cell (2,1) is index 7, "Cl", and this click has Ctrl down.
    clickCell(w, 2, 1, true);
    EXPECT_EQ(sent, (std::vector<std::string>{"I", "Cl+ctrl"}));

    // A cell drawn as selected still shows its own colour.
    w->getGrid()->SelectBlock(0, 0, 3, 2);
    wxBitmap bitmap(40, 40);
    wxMemoryDC dc(bitmap);
    // GetOrCreateCellAttr hands back a reference-counted attribute, which is released with DecRef
    // once it has been drawn.
    wxGridCellAttr* attr = w->getGrid()->GetOrCreateCellAttr(0, 1);
    // The final true asks the renderer to draw the cell as selected, into a 40-pixel square of the
    // bitmap.
    GridCellRenderer().Draw(*w->getGrid(), *attr, dc, wxRect(0, 0, 40, 40), 0, 1, true);
    attr->DecRef();
    wxColour pixel;
    dc.GetPixel(2, 2, &pixel);
    EXPECT_EQ(pixel, wxColour(200, 10, 10));
    // Deselecting the bitmap ends the memory DC's hold on it before the window is destroyed.
    dc.SelectObject(wxNullBitmap);
    parent->Destroy();
    kvtest::pump();
}

// ---- insert ----

using InsertWindowTest = kvtest::FrameTest;

TEST_F(InsertWindowTest, SlotsInsertTheirFilesAndEmptySlotsResetTheOffset) {
    // A one-atom molecule is saved and the model then cleared, so that the atom count after an
    // insert shows exactly what the slot added.
    auto c = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(f->model->addAtom(c));
    const std::string path = kvtest::tempDir() + "/methane.kv";
    ASSERT_TRUE(f->model->saveMolecule(path));
    f->model->clear();

    auto* w = open<InsertWindow>(f, ID_WINDOW_INSERT);
    ASSERT_NE(w, nullptr);
    for (int slot = 0; slot < InsertWindow::SLOTS; ++slot) {
        EXPECT_EQ(w->getLabel(slot)->GetLabel(), "None");
    }

    // The browse button asks for a molecule file; cancelling leaves the slot as it was.
    std::string message;
    std::string wildcard;
    // The hook captures the file dialog's message and wildcard, then cancels, so the slot must
    // keep its "None" label and empty path.
    kvtest::answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        message = files.GetMessage().utf8_string();
        wildcard = files.GetWildcard().utf8_string();
        return wxID_CANCEL;
    });
    click(wxWindow::FindWindowById(w->getBrowseId(2), w));
    EXPECT_EQ(message, "Open");
    // Every readable format, the same list as File > Open.
    EXPECT_EQ(wildcard, KV::IO::readFilter());
    EXPECT_NE(wildcard.find("Korvane (*.kv)|*.kv"), std::string::npos);
    EXPECT_EQ(w->getLabel(2)->GetLabel(), "None");
    EXPECT_TRUE(w->getPath(2).empty());

    // An open dialog that was never shown has no path to give, so the choice goes in directly.
    w->setSlot(2, wxString::FromUTF8(path));
    EXPECT_EQ(w->getLabel(2)->GetLabel(), "methane.kv");
    EXPECT_EQ(w->getPath(2).utf8_string(), path);

    click(wxWindow::FindWindowById(w->getInsertId(2), w));
    EXPECT_EQ(f->model->atoms.size(), 1u);
    EXPECT_EQ(kvtest::statusText(), "Inserted methane.kv");

    // Slots 0 and 4 were never filled. Each click must reset the paste offset, leave the "before"
    // status untouched and add no atoms.
    for (int id : {w->getInsertId(0), w->getInsertId(4)}) {
        f->model->pasteOffset = {1.0f, 1.0f, 1.0f};
        f->setStatus("before");
        click(wxWindow::FindWindowById(id, w));
        EXPECT_EQ(f->model->pasteOffset, glm::vec3(0.0f)) << "an empty slot resets the offset";
        EXPECT_EQ(kvtest::statusText(), "before");
        EXPECT_EQ(f->model->atoms.size(), 1u);
    }
}

TEST_F(InsertWindowTest, ResetOffsetButton) {
    auto* w = open<InsertWindow>(f, ID_WINDOW_INSERT);
    ASSERT_NE(w, nullptr);
    wxButton* reset = nullptr;
    // The button is found by its label among the window's direct children; if several matched, the
    // last would be used.
    for (wxWindow* child : w->GetChildren()) {
        if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel() == "Reset offset") {
            reset = b;
        }
    }
    ASSERT_NE(reset, nullptr);
    f->model->pasteOffset = {2.0f, 2.0f, 2.0f};
    click(reset);
    EXPECT_EQ(f->model->pasteOffset, glm::vec3(0.0f));
}

// ---- controls ----

TEST(ControlsWindowAlone, ListsTheTwelveControlsInOrder) {
    auto* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    auto* w = new ControlsWindow(parent, wxID_ANY, "Controls");
    wxGrid* grid = w->getGrid();
    const std::vector<std::string> actions = {
        "Add/Select",    "Delete",    "Selection",   "Rotate",     "Pan",    "Zoom",
        "Select bonded", "Free-form", "Hydrogenate", "Screenshot", "Center", "Shaping"};
    // The twelve long-standing rows come first; the charge keys follow them, then the rest.
    ASSERT_GT(grid->GetNumberRows(), 14);
    ASSERT_EQ(grid->GetNumberCols(), 2);
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(grid->GetCellValue(row, 0).utf8_string(), actions[row]);
    }
    EXPECT_EQ(grid->GetCellValue(1, 1), "RMB click\n(or Del)");
    EXPECT_EQ(grid->GetCellValue(11, 1), "S");
    EXPECT_EQ(grid->GetCellValue(12, 0), "Increase Charge");
    EXPECT_EQ(grid->GetCellValue(12, 1), "]");
    EXPECT_EQ(grid->GetCellValue(13, 0), "Decrease Charge");
    EXPECT_EQ(grid->GetCellValue(13, 1), "[");
    // The rows with a line break are taller than the others.
    for (int row : {1, 3}) {
        EXPECT_GT(grid->GetRowSize(row), grid->GetRowSize(0)) << row;
    }
    EXPECT_EQ(grid->GetRowSize(2), grid->GetRowSize(0));
    parent->Destroy();
    kvtest::pump();
}

// ---- shaping ----

class ShapingWindowTest : public kvtest::FrameTest {
  protected:
    // A worker that is still running is stopped before the frame is closed.
    void TearDown() override {
        if (f && f->shaping->isRunning()) {
            f->shaping->stop();
        }
        kvtest::FrameTest::TearDown();
    }

    // Looked up again on each call, because the window can be closed and recreated during a test.
    // The result is null while no shaping window exists.
    ShapingWindow* window() {
        return dynamic_cast<ShapingWindow*>(f->getWindow(ID_WINDOW_SHAPING));
    }

    void addEthene() {
        auto c1 = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
        auto c2 = KV::Atom::create(f->model->findElementByName("C"), {1.4f, 0.2f, 0.0f});
        f->model->addAtom(c1);
        f->model->addAtom(c2);
        // The two carbons get a bond of order 2, so shaping has a bonded pair to move.
        f->model->addBond(c1, c2, 2);
    }

    void drag(int position) {
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, window()->fluctSlider->GetId(), position,
                            wxHORIZONTAL);
        event.SetEventObject(window()->fluctSlider);
        // The slider's value is set before its thumb-track event is sent, so the slider and the
        // event carry the same position.
        window()->fluctSlider->SetValue(position);
        window()->fluctSlider->ProcessWindowEvent(event);
    }

    void tick(bool on) {
        // The check box's value and the event's int are set to the same state, as a real click
        // would leave them.
        window()->autoCheckBox->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, window()->autoCheckBox->GetId());
        event.SetEventObject(window()->autoCheckBox);
        event.SetInt(on ? 1 : 0);
        window()->autoCheckBox->ProcessWindowEvent(event);
    }
};

TEST_F(ShapingWindowTest, FreshWindowIsStoppedAndAutomatic) {
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->shapingButton->GetLabel(), "Start");
    EXPECT_EQ(w->energyText->GetLabel(), "--");
    EXPECT_EQ(w->fluctText->GetLabel(), "--");
    EXPECT_TRUE(w->autoCheckBox->GetValue());
    EXPECT_FALSE(w->fluctSlider->IsEnabled());
    // In automatic mode the slider is disabled and sits at 50, the middle of its 0 to 100 range.
    EXPECT_EQ(w->fluctSlider->GetValue(), 50);
}

TEST_F(ShapingWindowTest, EachControlStartsAndStopsAndTheWindowShowsProgress) {
    addEthene();
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);

    // The window's own button.
    click(w->shapingButton);
    EXPECT_TRUE(f->shaping->isRunning());
    EXPECT_EQ(w->shapingButton->GetLabel(), "Stop");
    EXPECT_TRUE(kvtest::menuChecked(ID_TOOL_SHAPING));
    EXPECT_TRUE(kvtest::toolToggled(ID_TOOL_SHAPING));
    // Waits until the first energy value has been shown. It must read as a number, and the
    // fluctuation must show six digits after the point.
    ASSERT_TRUE(kvtest::waitFor([&] { return w->energyText->GetLabel() != "--"; }));
    double energy = 0.0;
    EXPECT_TRUE(w->energyText->GetLabel().ToCDouble(&energy)) << w->energyText->GetLabel();
    const wxString fluct = w->fluctText->GetLabel();
    EXPECT_EQ(fluct.AfterFirst('.').length(), 6u) << fluct;
    click(w->shapingButton);
    EXPECT_FALSE(f->shaping->isRunning());
    EXPECT_EQ(w->shapingButton->GetLabel(), "Start");
    EXPECT_FALSE(kvtest::menuChecked(ID_TOOL_SHAPING));
    // Energy events still queued when the run stopped leave the fields at "--".
    kvtest::pumpFor(100);
    EXPECT_EQ(w->energyText->GetLabel(), "--");
    EXPECT_EQ(w->fluctText->GetLabel(), "--");

    // The menu item (the S key) and the toolbar tool.
    kvtest::command(ID_TOOL_SHAPING);
    EXPECT_TRUE(f->shaping->isRunning());
    EXPECT_EQ(w->shapingButton->GetLabel(), "Stop");
    kvtest::command(ID_TOOL_SHAPING);
    EXPECT_FALSE(f->shaping->isRunning());
    EXPECT_EQ(w->shapingButton->GetLabel(), "Start");

    // The tool is toggled before its event is sent, as a real check tool would be. The run, the
    // window's button and the menu item must all follow the new state.
    for (bool on : {true, false}) {
        f->toolBar->ToggleTool(ID_TOOL_SHAPING, on);
        wxCommandEvent tool(wxEVT_TOOL, ID_TOOL_SHAPING);
        tool.SetEventObject(f->toolBar);
        tool.SetInt(on ? 1 : 0);
        f->toolBar->ProcessWindowEvent(tool);
        kvtest::pump();
        EXPECT_EQ(f->shaping->isRunning(), on);
        EXPECT_EQ(w->shapingButton->GetLabel(), on ? "Stop" : "Start");
        EXPECT_EQ(kvtest::menuChecked(ID_TOOL_SHAPING), on);
    }
}

TEST_F(ShapingWindowTest, SliderSetsTheFixedFluctuation) {
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    tick(false);
    EXPECT_FALSE(f->model->fluctAuto.load());
    EXPECT_TRUE(w->fluctSlider->IsEnabled());
    // The slider maps linearly onto 0.01 to 1.0: fluct = position / 100 * 0.99 + 0.01. For
    // example, 50 gives 0.5 * 0.99 + 0.01 = 0.505.
    const std::vector<std::pair<int, float>> cases = {{100, 1.0f}, {0, 0.01f}, {50, 0.505f}};
    for (const auto& [position, expected] : cases) {
        drag(position);
        EXPECT_FLOAT_EQ(f->model->fluct.load(), expected) << position;
    }
    // The last case, position 50, is compared exactly here, with the float operations written in
    // the same order as the expected formula.
    EXPECT_EQ(f->model->fluct.load(), 1.0f * 0.99f * 0.5f + 0.01f);
}

TEST_F(ShapingWindowTest, UntickingAutoShowsTheReachedFluctuation) {
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    // Turning automatic mode off maps 0.25 back to the slider: (0.25 - 0.01) / 0.99 * 100 =
    // 24.24..., which is truncated to 24.
    f->model->fluct = 0.25f; // what the automatic schedule had reached
    tick(false);
    EXPECT_EQ(w->fluctSlider->GetValue(), 24);
    EXPECT_TRUE(w->fluctSlider->IsEnabled());
    EXPECT_FLOAT_EQ(f->model->fluct.load(), 0.25f) << "unticking keeps the fluctuation";

    // After turning automatic mode back on, the slider is disabled but keeps the position it was
    // dragged to.
    drag(70);
    tick(true);
    EXPECT_TRUE(f->model->fluctAuto.load());
    EXPECT_FALSE(w->fluctSlider->IsEnabled());
    EXPECT_EQ(w->fluctSlider->GetValue(), 70);
}

TEST_F(ShapingWindowTest, NewWindowTakesOverTheModelsMode) {
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    tick(false);
    // Position 25 gives a fluctuation of 0.25 * 0.99 + 0.01 = 0.2575.
    drag(25); // 0.2575 converts back to 24.99... before the truncation
    f->showWindow(ID_WINDOW_SHAPING, false);
    kvtest::pump();
    // Closing must destroy the window and not just hide it, so the window opened next is a new one
    // that reads its state from the model.
    ASSERT_EQ(window(), nullptr);
    EXPECT_FALSE(f->model->fluctAuto.load()) << "closing the window keeps the mode";

    w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    // The new window must take fixed mode and slider position 25 from the model, not from its own
    // defaults.
    EXPECT_FALSE(w->autoCheckBox->GetValue());
    EXPECT_TRUE(w->fluctSlider->IsEnabled());
    EXPECT_EQ(w->fluctSlider->GetValue(), 25);
    EXPECT_FALSE(f->model->fluctAuto.load());

    tick(true);
    f->showWindow(ID_WINDOW_SHAPING, false);
    kvtest::pump();
    w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->autoCheckBox->GetValue());
    EXPECT_FALSE(w->fluctSlider->IsEnabled());
}

TEST_F(ShapingWindowTest, ClosingTheWindowWhileShapingRunsKeepsTheWorkerConsistent) {
    addEthene();
    ShapingWindow* w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    click(w->shapingButton);
    ASSERT_TRUE(f->shaping->isRunning());
    // The window closes while the worker is still running.
    w->Close();
    // Energy events arrive with no window to show them while the atoms go on moving.
    auto first = [&] {
        // The first atom's position is read under the model's mutex, because the shaping worker
        // moves atoms while this thread reads them.
        std::lock_guard lock(f->model->mutex);
        return f->model->atoms[0]->position;
    };
    const glm::vec3 closed = first();
    // The run counts as going on once the first atom has left the position it had at the moment of
    // closing.
    EXPECT_TRUE(kvtest::eventually([&] { return first() != closed; }, "shaping to go on"));
    w = open<ShapingWindow>(f, ID_WINDOW_SHAPING);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->shapingButton->GetLabel(), "Stop") << "a new window shows the running worker";
    click(w->shapingButton);
    EXPECT_FALSE(f->shaping->isRunning());
}

} // namespace
