// The coordinate editor: a tool window with the molecule's atoms as a table (element, x, y, z,
// and charge and residue when the molecule has them). It follows the molecule as it changes; an
// edited cell is one undoable step, and a pasted block of "element x y z" lines, one per atom
// with the molecule's elements in order, puts every atom at its new place in one step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/minifram.h>
#include <wx/timer.h>

class Frame;
class wxButton;
class wxGrid;
class wxStaticText;
class AtomTable;

class CoordinateEditor : public wxMiniFrame {
  public:
    static constexpr int ID_EDIT_COORDINATES = 6247;
    static const std::string LABEL;
    static const std::string HELP;
    static const std::string TITLE;
    static const std::string LABEL_PASTE;
    static const std::string LABEL_COPY;
    // Names of the undo steps.
    static const std::string EDIT_NAME;
    static const std::string PASTE_NAME;
    // How often the table looks at the molecule.
    static constexpr int REFRESH_MS = 250;

    enum class Column { Element, X, Y, Z, Charge, AtomName, Residue };

    // Opens the frame's coordinate editor, or brings the open one forward.
    static CoordinateEditor* show(Frame& frame);
    // The frame's coordinate editor, or null.
    static CoordinateEditor* of(wxWindow* frame);

    explicit CoordinateEditor(Frame& frame);
    ~CoordinateEditor() override;

    // The columns shown, left to right.
    const std::vector<Column>& columns() const { return shownColumns; }
    // Brings the table in line with the molecule (the timer calls it; an open cell editor waits).
    void refresh();
    // Takes text typed into a cell as the user's edit: "" when the molecule took it (one undo
    // step, or nothing when the value is the same), otherwise why not, the molecule unchanged.
    std::string editCell(int row, Column column, const std::string& text);
    // Puts a block of "element x y z" lines over the coordinates: "" when taken (one undo step),
    // otherwise why not, naming the wrong line, the molecule unchanged.
    std::string pasteText(const std::string& text);
    // The molecule's coordinates as such a block.
    std::string copyText() const;

    wxGrid* grid = nullptr;
    wxButton* pasteButton = nullptr;
    wxButton* copyButton = nullptr;
    // The last refusal or what was done.
    wxStaticText* message = nullptr;

  private:
    Frame& frame;
    AtomTable* table = nullptr;
    std::vector<Column> shownColumns;
    wxTimer timer;

    void say(const std::string& text);
    // Reads the clipboard's text and pastes it, a refusal shown in a box.
    void pasteFromClipboard();
    void copyToClipboard();
    void OnCellChanging(class wxGridEvent& event);
    void OnCharHook(wxKeyEvent& event);
};
