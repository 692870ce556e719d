// Floating window with one coloured cell per element; a click chooses the element for new
// atoms, a Ctrl+click changes the selected atoms.
#pragma once

#include <vector>

#include <wx/colour.h>
#include <wx/grid.h>
#include <wx/minifram.h>
#include <wx/string.h>

#include "ui/Events.h"

// Draws cells like the string renderer but never in the grid's selection colours, so every
// cell keeps its own background.
class GridCellRenderer : public wxGridCellStringRenderer {
  public:
    ~GridCellRenderer() override = default;
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
};

// A grid for a tool window: cells drawn by GridCellRenderer, no editing, no resizing by
// dragging, no labels, contents centred.
wxGrid* createToolGrid(wxWindow* parent);

class ElementsWindow : public wxMiniFrame {
  public:
    // `names` and `colours` are parallel, one entry per element in display order; `current`
    // names the element to mark (the first cell when no name matches).
    ElementsWindow(wxWindow* parent, int id, const wxString& title, std::vector<wxString> names,
                   std::vector<wxColour> colours, wxString& current);
    ~ElementsWindow() override = default;

    // Moves the bold mark to the cell (row, col).
    void updateSelected(int row, int col);
    void OnSelectCell(wxGridEvent& event);
    // Tells, over each element's cell, what a click and a Ctrl+click do.
    void OnGridMotion(wxMouseEvent& event);
    // The tooltip of a cell; empty for a cell without an element.
    wxString cellTip(int row, int col) const;

    wxGrid* getGrid() const { return grid; }
    int getSelectedRow() const { return selectedRow; }
    int getSelectedCol() const { return selectedCol; }

  private:
    wxGrid* grid;
    int selectedRow = -1;
    int selectedCol = -1;
    // The cell whose tooltip is shown, so that moving within a cell does not reset it.
    int tipRow = -1;
    int tipCol = -1;
};
