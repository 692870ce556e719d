// Floating window with one coloured cell per element; a click chooses the element for new
// atoms, a Ctrl+click changes the selected atoms.
#pragma once

#include <map>
#include <vector>

#include <wx/colour.h>
#include <wx/grid.h>
#include <wx/minifram.h>
#include <wx/string.h>

#include "ui/Events.h"

class PeriodicTableWindow;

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
    ~ElementsWindow() override;

    // Moves the bold mark to the cell (row, col).
    void updateSelected(int row, int col);
    void OnSelectCell(wxGridEvent& event);
    // Tells, over each element's cell, what a click and a Ctrl+click do.
    void OnGridMotion(wxMouseEvent& event);
    // The tooltip of a cell; empty for a cell without an element.
    wxString cellTip(int row, int col) const;

    // A right-click on the grid opens the periodic table (or raises it), where every element can
    // be chosen; its choices reach the main window as this window's EVT_ELEMENT.
    void showPeriodicTable();
    PeriodicTableWindow* getPeriodicTable() const { return periodicTable; }
    // Chooses an element as a click on its cell would. An element without a cell here (one the
    // configuration does not define) sends the same event and leaves no cell marked.
    void chooseElement(const wxString& name, bool ctrl);

    wxGrid* getGrid() const { return grid; }
    int getSelectedRow() const { return selectedRow; }
    int getSelectedCol() const { return selectedCol; }

  private:
    void OnRightClick(wxGridEvent& event);
    void OnPeriodicTableDestroyed(wxWindowDestroyEvent& event);
    void sendElement(const wxString& name, bool ctrl);

    wxGrid* grid;
    int selectedRow = -1;
    int selectedCol = -1;
    // The cell whose tooltip is shown, so that moving within a cell does not reset it.
    int tipRow = -1;
    int tipCol = -1;
    // The cells' names and colours, and the name of the element last chosen, for the periodic
    // table.
    std::map<wxString, wxColour> colourOf;
    wxString currentName;
    PeriodicTableWindow* periodicTable = nullptr;
};
