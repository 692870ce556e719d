// The periodic table behind the elements window: every element in its usual place, chosen like
// a cell of the elements grid.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/support/GuiTest.h"
#include "ui/ElementsWindow.h"
#include "ui/PeriodicTableWindow.h"

namespace {

// The wxKeyboardState carries the Ctrl flag, which separates choosing an element from also
// changing the selected atoms. The pixel position is -1, -1 because no handler here needs it.
void leftClick(wxGrid* grid, int row, int col, bool ctrl) {
    wxKeyboardState keys(ctrl);
    wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, row, col, -1, -1, false,
                      keys);
    grid->ProcessWindowEvent(event);
    kvtest::pump();
}

void rightClick(wxGrid* grid, int row, int col) {
    wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, row, col);
    grid->ProcessWindowEvent(event);
    kvtest::pump();
}

class PeriodicTable : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared. parent, names and current must come
    // before w, because the ElementsWindow constructor reads them.
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent");
    std::vector<wxString> names = {"C", "H", "N", "O", "Cl"};
    wxString current = "C";
    ElementsWindow* w = new ElementsWindow(parent, wxID_ANY, "Elements", names,
                                           std::vector<wxColour>(names.size(), *wxRED), current);
    // Records each element event as its symbol, with "+ctrl" appended when the event's extra long
    // is nonzero.
    std::vector<std::string> sent;

    void SetUp() override {
        w->Show();
        w->Bind(EVT_ELEMENT, [this](wxCommandEvent& e) {
            // Choices made in the periodic table must arrive as the elements window's own event,
            // with w as the sender.
            EXPECT_EQ(e.GetEventObject(), w);
            sent.push_back(e.GetString().utf8_string() + (e.GetExtraLong() ? "+ctrl" : ""));
        });
        kvtest::pump();
    }
    void TearDown() override {
        // Destroying a top-level window is completed later, so the pump lets that deletion run
        // before the next test.
        parent->Destroy();
        kvtest::pump();
    }
};

TEST_F(PeriodicTable, EveryElementInItsPlaceConfiguredOnesInTheirColours) {
    // No table exists until the first right-click asks for one.
    EXPECT_EQ(w->getPeriodicTable(), nullptr);
    rightClick(w->getGrid(), 0, 0);
    PeriodicTableWindow* table = w->getPeriodicTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsShown());
    // Carbon, the current element, is marked there too.
    EXPECT_EQ(table->getMarkedRow(), 1);
    EXPECT_EQ(table->getMarkedCol(), 13);

    int elements = 0;
    for (int row = 0; row < PeriodicTableWindow::ROWS; ++row)
        for (int col = 0; col < PeriodicTableWindow::COLS; ++col)
            elements += !table->symbolAt(row, col).empty();
    EXPECT_EQ(elements, 118);
    struct Place {
        const char* symbol;
        int row, col;
    } places[] = {{"H", 0, 0},  {"He", 0, 17}, {"Cu", 3, 10}, {"La", 5, 2}, {"Hf", 5, 3},
                  {"Ce", 8, 3}, {"Lu", 8, 16}, {"Ac", 6, 2},  {"Th", 9, 3}, {"Lr", 9, 16},
                  {"Rf", 6, 3}, {"Og", 6, 17}, {"Cl", 2, 16}};
    for (const Place& p : places) {
        SCOPED_TRACE(p.symbol);
        EXPECT_EQ(table->symbolAt(p.row, p.col).utf8_string(), p.symbol);
        int row = -1, col = -1;
        // cellOf finds the place from the symbol, the reverse of symbolAt, and both are checked
        // against the same expected place.
        ASSERT_TRUE(PeriodicTableWindow::cellOf(p.symbol, row, col));
        EXPECT_EQ(row, p.row);
        EXPECT_EQ(col, p.col);
    }
    EXPECT_EQ(table->symbolAt(7, 5), "") << "the gap above the f-block";
    EXPECT_EQ(table->getGrid()->GetCellBackgroundColour(2, 16), *wxRED) << "configured Cl";
    // Copper is not in the configured list, so its cell is not given the configured red.
    EXPECT_EQ(table->getGrid()->GetCellBackgroundColour(3, 10), wxColour(0xC8, 0x80, 0x33));
    EXPECT_EQ(table->cellTip(3, 10).utf8_string(),
              "Copper (29), 63.546\nClick: new atoms are Cu\n"
              "Ctrl+click: also change the selected atoms to Cu");
    // A cell without an element has no tooltip.
    EXPECT_EQ(table->cellTip(7, 5), "");

    // A second right-click raises the same window.
    rightClick(w->getGrid(), 1, 1);
    // The window is reused, not replaced, so the pointer stays the same.
    EXPECT_EQ(w->getPeriodicTable(), table);
}

TEST_F(PeriodicTable, ChoicesReachTheMainWindowAsTheElementsWindowsEvent) {
    w->showPeriodicTable();
    PeriodicTableWindow* table = w->getPeriodicTable();
    ASSERT_NE(table, nullptr);
    wxGrid* cells = table->getGrid();

    // An element without a cell in the grid: the event names it, and no grid cell stays marked.
    leftClick(cells, 3, 10, false);
    leftClick(cells, 3, 15, true);
    EXPECT_EQ(sent, (std::vector<std::string>{"Cu", "Se+ctrl"}));
    EXPECT_EQ(w->getSelectedRow(), -1);
    EXPECT_EQ(w->getGrid()->GetCellFont(0, 0), w->getGrid()->GetDefaultCellFont());
    // The table marks the element chosen last, here selenium at row 3, column 15.
    EXPECT_EQ(table->getMarkedRow(), 3);
    EXPECT_EQ(table->getMarkedCol(), 15);

    // A configured element chosen in the table marks its grid cell, and the other way round.
    leftClick(cells, 2, 16, false);
    EXPECT_EQ(sent.back(), "Cl");
    EXPECT_EQ(w->getSelectedRow(), 1);
    EXPECT_EQ(w->getSelectedCol(), 1);
    // The reverse direction: choosing N in the elements grid moves the table's mark to N at row 1,
    // column 14.
    leftClick(w->getGrid(), 0, 2, false);
    EXPECT_EQ(sent.back(), "N");
    EXPECT_EQ(table->getMarkedRow(), 1);
    EXPECT_EQ(table->getMarkedCol(), 14);

    // An empty cell sends nothing.
    const size_t before = sent.size();
    // Row 7 is the gap row, and row 0, column 5 lies between H and He. Neither click sends
    // anything, with or without Ctrl.
    leftClick(cells, 7, 5, false);
    leftClick(cells, 0, 5, true);
    EXPECT_EQ(sent.size(), before);

    // Closed, it is gone; a right-click makes a new one.
    table->Destroy();
    // The pump lets the deferred destruction finish, after which the elements window no longer
    // holds the table.
    kvtest::pump();
    EXPECT_EQ(w->getPeriodicTable(), nullptr);
    rightClick(w->getGrid(), 0, 0);
    EXPECT_NE(w->getPeriodicTable(), nullptr);
}

} // namespace
