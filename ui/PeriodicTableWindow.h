// Every element of the periodic table in its usual layout, for choosing an element the
// configuration does not define.
#pragma once

#include <functional>
#include <map>

#include <wx/colour.h>
#include <wx/grid.h>
#include <wx/minifram.h>
#include <wx/string.h>

class PeriodicTableWindow : public wxMiniFrame {
  public:
    // Called with the element's symbol and whether Ctrl was held.
    using Choose = std::function<void(const wxString& symbol, bool ctrl)>;

    // `colours` overrides the table's colour of the elements it names (the configured ones);
    // `current` names the element to mark, if it is in the table.
    PeriodicTableWindow(wxWindow* parent, const wxString& title,
                        const std::map<wxString, wxColour>& colours, const wxString& current,
                        Choose choose);
    ~PeriodicTableWindow() override = default;

    static constexpr int ROWS = 10; // seven periods, a gap, the two rows of the f-block
    static constexpr int COLS = 18;
    static constexpr int CELL = 30;

    // The cell of an element's symbol (case ignored); false for none.
    static bool cellOf(const wxString& symbol, int& row, int& col);
    // The symbol in a cell; empty for a cell without an element.
    wxString symbolAt(int row, int col) const;
    // The tooltip of a cell: the element's name, number and weight, and what a click does.
    wxString cellTip(int row, int col) const;
    void mark(int row, int col);

    wxGrid* getGrid() const { return grid; }
    int getMarkedRow() const { return markedRow; }
    int getMarkedCol() const { return markedCol; }

  private:
    void OnSelectCell(wxGridEvent& event);
    void OnGridMotion(wxMouseEvent& event);

    wxGrid* grid;
    Choose choose;
    int markedRow = -1;
    int markedCol = -1;
    int tipRow = -1;
    int tipCol = -1;
};
