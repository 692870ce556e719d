/*
 * Shows the given elements as a grid of three columns, one coloured cell each, and marks the
 * chosen cell in a larger bold font. A left click, or chooseElement, moves the mark and goes
 * through sendElement, which records the name, mirrors the mark into an open periodic table and
 * sends EVT_ELEMENT with the Ctrl state. A right click creates the periodic table once, and its
 * choices come back through chooseElement. The window watches the table's destroy event to drop
 * its pointer, and unbinds that handler in its own destructor.
 */
#include "ui/ElementsWindow.h"

#include "ui/PeriodicTableWindow.h"
#include "ui/ToolWindowLayout.h"

void GridCellRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect,
                            int row, int col, bool) {
    wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, false);
}

wxGrid* createToolGrid(wxWindow* parent) {
    auto* grid = new wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    grid->SetDefaultRenderer(new GridCellRenderer());
    grid->EnableEditing(false);
    grid->DisableDragRowSize();
    grid->DisableDragColSize();
    grid->SetRowLabelSize(0);
    grid->SetColLabelSize(0);
    grid->SetDefaultCellAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    return grid;
}

ElementsWindow::ElementsWindow(wxWindow* parent, int id, const wxString& title,
                               std::vector<wxString> names, std::vector<wxColour> colours,
                               wxString& current)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW) {
    grid = createToolGrid(this);
    grid->SetCellHighlightColour(*wxBLACK);
    grid->SetSelectionForeground(*wxBLACK);
    grid->SetDefaultCellTextColour(*wxBLACK);
    grid->SetDefaultRowSize(40);
    grid->SetDefaultColSize(40);

    const int count = static_cast<int>(names.size());
    // Rows are the element count divided by three, rounded up, with one row even for an empty
    // list: 7 names give (7-1)/3+1 = 3 rows, 6 names give 2.
    const int rows = count > 0 ? (count - 1) / 3 + 1 : 1;
    grid->CreateGrid(rows, 3, wxGrid::wxGridSelectCells);
    // Three columns of 40 pixels make the width of 120; each row adds 40 to the height.
    grid->SetSize(120, 40 * rows);

    // These stay at cell (0,0) when no name equals `current`.
    int markRow = 0;
    int markCol = 0;
    for (int i = 0; i < count; ++i) {
        const int row = i / 3;
        const int col = i % 3;
        grid->SetCellValue(row, col, names[i]);
        // A name without a colour keeps the default background and is left out of colourOf, so the
        // periodic table gets no colour for it.
        if (i < static_cast<int>(colours.size())) {
            grid->SetCellBackgroundColour(row, col, colours[i]);
            colourOf[names[i]] = colours[i];
        }
        // The match is exact and case-sensitive; if a name occurs twice, the later cell is marked.
        if (names[i] == current) {
            markRow = row;
            markCol = col;
        }
    }
    currentName = current;
    grid->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &ElementsWindow::OnSelectCell, this);
    grid->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &ElementsWindow::OnRightClick, this);
    grid->GetGridWindow()->Bind(wxEVT_MOTION, &ElementsWindow::OnGridMotion, this);
    // selectedRow is still -1 here, so no earlier cell's font is reset.
    updateSelected(markRow, markCol);
    fitToolWindow(this);
}

ElementsWindow::~ElementsWindow() {
    // The periodic table goes with this window; it must not reach back into it.
    if (periodicTable) {
        periodicTable->Unbind(wxEVT_DESTROY, &ElementsWindow::OnPeriodicTableDestroyed, this);
    }
}

void ElementsWindow::updateSelected(int row, int col) {
    const wxFont font = grid->GetDefaultCellFont();
    // -1 means nothing is marked; otherwise the old cell goes back to the default font before the
    // new one is enlarged.
    if (selectedRow >= 0 && selectedCol >= 0) {
        grid->SetCellFont(selectedRow, selectedCol, font);
    }
    grid->SetCellFont(row, col, font.Scaled(1.5f).Bold());
    grid->Refresh();
    selectedRow = row;
    selectedCol = col;
}

void ElementsWindow::OnSelectCell(wxGridEvent& event) {
    const int row = event.GetRow();
    const int col = event.GetCol();
    wxGridTableBase* table = grid->GetTable();
    // Cells past the last element in the final row are empty, and a click on one neither moves the
    // mark nor sends an event.
    const wxString value = table ? table->GetValue(row, col) : wxString();
    if (value.empty()) {
        return;
    }
    updateSelected(row, col);
    sendElement(value, event.ControlDown());
}

void ElementsWindow::sendElement(const wxString& name, bool ctrl) {
    // Recorded first, so a periodic table created later opens with this element marked.
    currentName = name;
    int row = 0;
    int col = 0;
    // The periodic table is marked only when it is open and has a cell for the name.
    if (periodicTable && PeriodicTableWindow::cellOf(name, row, col)) {
        periodicTable->mark(row, col);
    }
    wxCommandEvent element(EVT_ELEMENT, GetId());
    element.SetEventObject(this);
    element.SetString(name);
    element.SetExtraLong(ctrl ? 1 : 0);
    // EVT_ELEMENT is a command event, so after this window's own handlers it propagates up to the
    // parent, where the main window handles it.
    ProcessWindowEvent(element);
}

void ElementsWindow::chooseElement(const wxString& name, bool ctrl) {
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
        for (int col = 0; col < grid->GetNumberCols(); ++col) {
            const wxString cell = grid->GetCellValue(row, col);
            // The match ignores case, and the first cell in row order wins; the event then carries
            // the cell's spelling, not the one passed in.
            if (!cell.empty() && cell.IsSameAs(name, false)) {
                updateSelected(row, col);
                sendElement(cell, ctrl);
                return;
            }
        }
    }
    // Without a matching cell the old mark is cleared and both indices become -1, yet the event is
    // still sent with the given name.
    if (selectedRow >= 0 && selectedCol >= 0) {
        grid->SetCellFont(selectedRow, selectedCol, grid->GetDefaultCellFont());
        grid->Refresh();
    }
    selectedRow = -1;
    selectedCol = -1;
    sendElement(name, ctrl);
}

void ElementsWindow::OnRightClick(wxGridEvent&) {
    showPeriodicTable();
}

void ElementsWindow::showPeriodicTable() {
    if (!periodicTable) {
        // Built once, from the colours and current name at this moment; its choices run through
        // chooseElement so this grid's mark follows them.
        periodicTable = new PeriodicTableWindow(
            this, "Periodic table", colourOf, currentName,
            [this](const wxString& symbol, bool ctrl) { chooseElement(symbol, ctrl); });
        // The pointer is cleared when the table is destroyed, so the next right click builds a new
        // one.
        periodicTable->Bind(wxEVT_DESTROY, &ElementsWindow::OnPeriodicTableDestroyed, this);
    }
    periodicTable->Show();
    periodicTable->Raise();
}

void ElementsWindow::OnPeriodicTableDestroyed(wxWindowDestroyEvent& event) {
    // Skipped so the destroy event still reaches other handlers; only the tracked table clears the
    // pointer.
    event.Skip();
    if (event.GetEventObject() == periodicTable) {
        periodicTable = nullptr;
    }
}

wxString ElementsWindow::cellTip(int row, int col) const {
    // XYToCell reports -1 for a point outside every cell, which this range check turns into an
    // empty tooltip.
    if (row < 0 || col < 0 || row >= grid->GetNumberRows() || col >= grid->GetNumberCols()) {
        return wxString();
    }
    const wxString name = grid->GetCellValue(row, col);
    if (name.empty()) {
        return wxString();
    }
    return "Click: new atoms are " + name + "\nCtrl+click: also change the selected atoms to " +
           name;
}

void ElementsWindow::OnGridMotion(wxMouseEvent& event) {
    event.Skip();
    const wxGridCellCoords cell = grid->XYToCell(grid->CalcUnscrolledPosition(event.GetPosition()));
    // Positions outside the cells are cached as (-1,-1) too, so the tooltip is unset once and not
    // on every move.
    if (cell.GetRow() == tipRow && cell.GetCol() == tipCol) {
        return;
    }
    tipRow = cell.GetRow();
    tipCol = cell.GetCol();
    const wxString tip = cellTip(tipRow, tipCol);
    if (tip.empty()) {
        grid->GetGridWindow()->UnsetToolTip();
    } else {
        grid->GetGridWindow()->SetToolTip(tip);
    }
}
