/*
 * Lays every element out in a 10 × 18 grid, colours each cell, marks the current element and
 * reports clicks through the choose callback. place maps an element to its cell, both when the
 * grid is filled and for cellOf. Clicks and tooltips read the symbol back out of the cell, so
 * symbolAt is the link from a grid cell to the element data. mark shows the chosen cell with a
 * larger bold font and gives the previous cell its default font back.
 */
#include "ui/PeriodicTableWindow.h"

#include <cstdio>

#include "model/PeriodicTable.h"
#include "ui/ElementsWindow.h"
#include "ui/ToolWindowLayout.h"

namespace {

namespace PT = KV::PeriodicTable;

// Lanthanum and actinium stand in group 3; cerium to lutetium and thorium to lawrencium fill
// the two rows below the table, under groups 3 to 16.
bool place(const KV::ElementData& e, int& row, int& col) {
    // An element with a group goes by period and group, both counted from zero here.
    if (e.group > 0) {
        row = static_cast<int>(e.period) - 1;
        col = static_cast<int>(e.group) - 1;
        return true;
    }
    // Group 0 puts an element in the f-block rows. For example, cerium (58, period 6) goes to row
    // 8, column 3, lutetium (71) to column 16, and thorium (90) to row 9, column 3. Row 7 holds no
    // element and stays as the gap.
    const uint32_t first = e.period == 6 ? 58 : 90;
    row = e.period == 6 ? 8 : 9;
    col = 3 + static_cast<int>(e.number - first);
    return true;
}

} // namespace

bool PeriodicTableWindow::cellOf(const wxString& symbol, int& row, int& col) {
    // An unknown symbol finds no element and gives false.
    const KV::ElementData* e = PT::bySymbol(symbol.utf8_string());
    return e && place(*e, row, col);
}

PeriodicTableWindow::PeriodicTableWindow(wxWindow* parent, const wxString& title,
                                         const std::map<wxString, wxColour>& colours,
                                         const wxString& current, Choose choose_)
    : wxMiniFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW),
      choose(std::move(choose_)) {
    grid = createToolGrid(this);
    grid->SetCellHighlightColour(*wxBLACK);
    grid->SetSelectionForeground(*wxBLACK);
    grid->SetDefaultCellTextColour(*wxBLACK);
    grid->SetDefaultRowSize(CELL);
    grid->SetDefaultColSize(CELL);
    grid->CreateGrid(ROWS, COLS, wxGrid::wxGridSelectCells);
    // Cells without an element take the window's colour, so the gap and the empty corners blend
    // in.
    grid->SetDefaultCellBackgroundColour(GetBackgroundColour());
    grid->EnableGridLines(false);
    grid->SetSize(COLS * CELL, ROWS * CELL);

    for (uint32_t z = 1; z <= PT::COUNT; ++z) {
        const KV::ElementData& e = *PT::byNumber(z);
        int row = 0, col = 0;
        // place is called for every element from 1 to PT::COUNT, so each one gets a cell.
        place(e, row, col);
        const wxString symbol = wxString::FromUTF8(e.symbol);
        grid->SetCellValue(row, col, symbol);
        auto configured = colours.find(symbol);
        // A configured colour wins. Otherwise the table's colour is split into its three bytes,
        // red in bits 16 to 23, green in bits 8 to 15, blue in bits 0 to 7.
        grid->SetCellBackgroundColour(
            row, col,
            configured != colours.end()
                ? configured->second
                : wxColour((e.color >> 16) & 0xFF, (e.color >> 8) & 0xFF, e.color & 0xFF));
    }
    grid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &PeriodicTableWindow::OnSelectCell, this);
    // Mouse motion arrives at the grid's inner window, so that is where the handler is bound and
    // where the tooltip is set.
    grid->GetGridWindow()->Bind(wxEVT_MOTION, &PeriodicTableWindow::OnGridMotion, this);
    int row = 0, col = 0;
    if (cellOf(current, row, col))
        mark(row, col);
    fitToolWindow(this);
}

wxString PeriodicTableWindow::symbolAt(int row, int col) const {
    // Coordinates outside the grid give an empty symbol instead of reaching GetCellValue.
    if (row < 0 || col < 0 || row >= grid->GetNumberRows() || col >= grid->GetNumberCols())
        return wxString();
    return grid->GetCellValue(row, col);
}

void PeriodicTableWindow::mark(int row, int col) {
    const wxFont font = grid->GetDefaultCellFont();
    // The marked cell is -1, -1 until the first mark, and then there is no earlier cell to
    // restore.
    if (markedRow >= 0 && markedCol >= 0)
        grid->SetCellFont(markedRow, markedCol, font);
    grid->SetCellFont(row, col, font.Scaled(1.25f).Bold());
    grid->Refresh();
    markedRow = row;
    markedCol = col;
}

wxString PeriodicTableWindow::cellTip(int row, int col) const {
    const wxString symbol = symbolAt(row, col);
    const KV::ElementData* e = symbol.empty() ? nullptr : PT::bySymbol(symbol.utf8_string());
    if (!e)
        return wxString();
    char weight[32];
    // The weight gets up to six significant digits, with trailing zeros dropped.
    std::snprintf(weight, sizeof weight, "%.6g", e->weight);
    return wxString::FromUTF8(e->name) + " (" + wxString::Format("%u", e->number) + "), " +
           wxString::FromAscii(weight) + "\nClick: new atoms are " + symbol +
           "\nCtrl+click: also change the selected atoms to " + symbol;
}

void PeriodicTableWindow::OnSelectCell(wxGridEvent& event) {
    const wxString symbol = symbolAt(event.GetRow(), event.GetCol());
    if (symbol.empty())
        return;
    mark(event.GetRow(), event.GetCol());
    // An empty callback still lets the cell be marked.
    if (choose)
        choose(symbol, event.ControlDown());
}

void PeriodicTableWindow::OnGridMotion(wxMouseEvent& event) {
    event.Skip();
    // Converting to unscrolled coordinates first finds the right cell; a point in no cell gives a
    // negative row and column, and cellTip returns empty text for those.
    const wxGridCellCoords cell = grid->XYToCell(grid->CalcUnscrolledPosition(event.GetPosition()));
    // The tooltip changes only when the pointer enters another cell, not on every motion inside
    // one.
    if (cell.GetRow() == tipRow && cell.GetCol() == tipCol)
        return;
    tipRow = cell.GetRow();
    tipCol = cell.GetCol();
    const wxString tip = cellTip(tipRow, tipCol);
    if (tip.empty())
        grid->GetGridWindow()->UnsetToolTip();
    else
        grid->GetGridWindow()->SetToolTip(tip);
}
