// The coordinate editor's table reads a copy of the atoms that a timer keeps in line with the
// molecule; edits never write into that copy, they go to the molecule as undoable commands and
// come back with the next look.
#include "ui/CoordinateEditor.h"

#include <mutex>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "interaction/ChargeCommand.h"
#include "interaction/Commands.h"
#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/CoordinateText.h"
#include "model/Snapshot.h"
#include "ui/Frame.h"
#include "ui/ToolWindowLayout.h"

const std::string CoordinateEditor::LABEL = "Coordinates...";
const std::string CoordinateEditor::HELP =
    "Show the atoms' elements and coordinates as a table to edit or paste over";
const std::string CoordinateEditor::TITLE = "Coordinates";
const std::string CoordinateEditor::LABEL_PASTE = "Paste Coordinates";
const std::string CoordinateEditor::LABEL_COPY = "Copy Coordinates";
const std::string CoordinateEditor::EDIT_NAME = "Edit Coordinates";
const std::string CoordinateEditor::PASTE_NAME = "Paste Coordinates";

namespace {

// Name used by of() to find the frame's single coordinate editor.
const char* const WINDOW_NAME = "coordinates";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// What the table shows of one atom, and the atom itself for the edits.
struct Row {
    // Rows compare on every field, the atom and residue by pointer. Moving, recharging or changing
    // an atom therefore makes refresh() rebuild the table.
    KV::AtomPtr atom;
    glm::vec3 position{};
    KV::ElementPtr element;
    int32_t charge = 0;
    std::shared_ptr<const KV::Residue> residue;

    bool operator==(const Row&) const = default;
};

// Name "ALA", number 12, insertion code "A" and chain "B" give "ALA 12A B"; an empty chain leaves
// off the last part.
std::string residueText(const KV::Residue& r) {
    std::string text = r.residueName + " " + std::to_string(r.residueNumber) + r.insertionCode;
    if (!r.chain.empty())
        text += " " + r.chain;
    return text;
}

std::string columnLabel(CoordinateEditor::Column column) {
    using C = CoordinateEditor::Column;
    switch (column) {
    case C::Element:
        return "Element";
    case C::X:
        return "x (\u00c5)";
    case C::Y:
        return "y (\u00c5)";
    case C::Z:
        return "z (\u00c5)";
    case C::Charge:
        return "Charge";
    case C::AtomName:
        return "Atom name";
    case C::Residue:
        return "Residue";
    }
    return "";
}

} // namespace

// The grid's view of the copied atoms; cells are never written through it.
class AtomTable : public wxGridTableBase {
  public:
    // refresh() replaces both vectors whole; the grid reads only through GetValue and GetAttr.
    std::vector<Row> rows;
    std::vector<CoordinateEditor::Column> columns;

    int GetNumberRows() override { return int(rows.size()); }
    int GetNumberCols() override { return int(columns.size()); }
    wxString GetValue(int row, int col) override {
        // Cells outside the current rows or columns read as empty.
        if (row < 0 || col < 0 || size_t(row) >= rows.size() || size_t(col) >= columns.size())
            return "";
        const Row& r = rows[size_t(row)];
        using C = CoordinateEditor::Column;
        switch (columns[size_t(col)]) {
        case C::Element:
            return r.element ? wx(r.element->name) : wxString();
        case C::X:
            return wx(KV::coordinateText(r.position.x));
        case C::Y:
            return wx(KV::coordinateText(r.position.y));
        case C::Z:
            return wx(KV::coordinateText(r.position.z));
        case C::Charge:
            // A positive charge gets an explicit sign: 2 shows as "+2", 0 as "0" and -1 as "-1".
            return r.charge > 0 ? "+" + std::to_string(r.charge) : std::to_string(r.charge);
        case C::AtomName:
            return r.residue ? wx(r.residue->atomName) : wxString();
        case C::Residue:
            return r.residue ? wx(residueText(*r.residue)) : wxString();
        }
        return "";
    }
    // Writes are ignored on purpose. An edit reaches the molecule through OnCellChanging, and the
    // cell shows the result after the next refresh.
    void SetValue(int, int, const wxString&) override {}
    wxString GetColLabelValue(int col) override {
        return size_t(col) < columns.size() ? wx(columnLabel(columns[size_t(col)])) : wxString();
    }
    // Row labels count from 1, so row 0 is "1", matching the "atom N" in the messages.
    wxString GetRowLabelValue(int row) override { return std::to_string(row + 1); }
    // A new attribute is built for each query. The residue columns are grey and read-only, and the
    // number columns are right-aligned.
    wxGridCellAttr* GetAttr(int, int col, wxGridCellAttr::wxAttrKind) override {
        using C = CoordinateEditor::Column;
        if (size_t(col) >= columns.size())
            return nullptr;
        const C c = columns[size_t(col)];
        auto* attr = new wxGridCellAttr;
        if (c == C::AtomName || c == C::Residue) {
            attr->SetReadOnly();
            attr->SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        }
        if (c == C::X || c == C::Y || c == C::Z || c == C::Charge)
            attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        return attr;
    }
};

CoordinateEditor* CoordinateEditor::of(wxWindow* frame) {
    return frame ? dynamic_cast<CoordinateEditor*>(wxWindow::FindWindowByName(WINDOW_NAME, frame))
                 : nullptr;
}

CoordinateEditor* CoordinateEditor::show(Frame& frame) {
    CoordinateEditor* editor = of(&frame);
    if (!editor)
        editor = new CoordinateEditor(frame);
    editor->refresh();
    editor->Show();
    raiseToolWindow(editor);
    return editor;
}

CoordinateEditor::CoordinateEditor(Frame& frame_)
    : wxMiniFrame(&frame_, wxID_ANY, wx(TITLE), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, WINDOW_NAME),
      frame(frame_), timer(this) {
    grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(460, 320));
    table = new AtomTable;
    // Passing true hands the table to the grid, which deletes it, so the editor never deletes the
    // table itself.
    grid->SetTable(table, true, wxGrid::wxGridSelectCells);
    grid->SetDefaultColSize(90);
    grid->SetRowLabelSize(50);
    grid->EnableDragRowSize(false);

    pasteButton = new wxButton(this, wxID_ANY, wx(LABEL_PASTE));
    copyButton = new wxButton(this, wxID_ANY, wx(LABEL_COPY));
    message = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(pasteButton, 0, wxRIGHT, 6);
    buttons->Add(copyButton, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 6);
    sizer->Add(buttons, 0, wxLEFT | wxRIGHT, 6);
    sizer->Add(message, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(sizer);

    // CELL_CHANGING arrives before the grid stores the value, which lets the handler veto it.
    grid->Bind(wxEVT_GRID_CELL_CHANGING, &CoordinateEditor::OnCellChanging, this);
    pasteButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { pasteFromClipboard(); });
    copyButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { copyToClipboard(); });
    // The char hook sees keys before the grid does, so Ctrl+C and Ctrl+V work while the grid has
    // focus.
    Bind(wxEVT_CHAR_HOOK, &CoordinateEditor::OnCharHook, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { refresh(); });
    timer.Start(REFRESH_MS);
}

CoordinateEditor::~CoordinateEditor() {
    timer.Stop();
}

// Nothing is rebuilt while a cell editor is open, so typing is not disturbed. The atoms are copied
// under the model's mutex. The Charge column appears only if some atom is charged, and the two
// residue columns only if some atom has a residue; a neutral molecule without residues shows just
// Element, x, y and z.
void CoordinateEditor::refresh() {
    if (!frame.model || grid->IsCellEditControlShown())
        return;
    std::vector<Row> rows;
    {
        std::lock_guard lock(frame.model->mutex);
        rows.reserve(frame.model->atoms.size());
        for (const KV::AtomPtr& atom : frame.model->atoms)
            rows.push_back({atom, atom->position, atom->element, atom->charge, atom->residue});
    }
    if (rows == table->rows)
        return;
    bool charged = false;
    bool residues = false;
    for (const Row& r : rows) {
        charged = charged || r.charge != 0;
        residues = residues || r.residue;
    }
    std::vector<Column> wanted = {Column::Element, Column::X, Column::Y, Column::Z};
    if (charged)
        wanted.push_back(Column::Charge);
    if (residues) {
        wanted.push_back(Column::AtomName);
        wanted.push_back(Column::Residue);
    }

    // Batching holds back repaints until the counts and data agree.
    grid->BeginBatch();
    const int oldRows = int(table->rows.size());
    const int oldCols = int(table->columns.size());
    table->rows = std::move(rows);
    table->columns = wanted;
    // shownColumns is the editor's own copy, which OnCellChanging uses to turn a column number
    // into a Column.
    shownColumns = std::move(wanted);
    const int newRows = int(table->rows.size());
    const int newCols = int(table->columns.size());
    // The grid keeps its own count of rows and columns: tell it what changed.
    if (newRows > oldRows) {
        wxGridTableMessage m(table, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, newRows - oldRows);
        grid->ProcessTableMessage(m);
    } else if (newRows < oldRows) {
        // Going from 8 rows to 5 deletes 3 rows starting at position 5, which are the last three.
        wxGridTableMessage m(table, wxGRIDTABLE_NOTIFY_ROWS_DELETED, newRows, oldRows - newRows);
        grid->ProcessTableMessage(m);
    }
    if (newCols > oldCols) {
        wxGridTableMessage m(table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, newCols - oldCols);
        grid->ProcessTableMessage(m);
    } else if (newCols < oldCols) {
        wxGridTableMessage m(table, wxGRIDTABLE_NOTIFY_COLS_DELETED, newCols, oldCols - newCols);
        grid->ProcessTableMessage(m);
    }
    grid->EndBatch();
    // Values can change while the counts stay the same, so the grid is repainted in every case.
    grid->ForceRefresh();
}

// Unlike the constraints window this leaves the status line to the callers.
void CoordinateEditor::say(const std::string& text) {
    message->SetLabel(wx(text));
    message->SetToolTip(wx(text));
}

// The row is looked up in the table's copy, and the atom is checked to still be in the molecule. A
// value equal to the present one returns "" without submitting, so no empty undo step is made.
// Typing "1.5" in the y cell of an atom at (0, 0, 0) moves it to (0, 1.5, 0).
std::string CoordinateEditor::editCell(int row, Column column, const std::string& text) {
    if (row < 0 || size_t(row) >= table->rows.size())
        return "There is no atom " + std::to_string(row + 1);
    const Row& r = table->rows[size_t(row)];
    const KV::AtomPtr atom = r.atom;
    KV::AtomPositions now = KV::takePositions(*frame.model, {atom});
    if (now.atoms.empty())
        return "The atom is no longer in the molecule";
    const std::string which = "atom " + std::to_string(row + 1);
    wxCommand* command = nullptr;
    std::string done;
    switch (column) {
    case Column::X:
    case Column::Y:
    case Column::Z: {
        const std::optional<float> value = KV::readCoordinate(text);
        if (!value)
            return "\"" + text + "\" is not a coordinate: type a number of \u00c5ngstr\u00f6m";
        // The index k is 0, 1 or 2 for x, y or z, indexing the glm vector.
        const int k = column == Column::X ? 0 : column == Column::Y ? 1 : 2;
        glm::vec3 after = now.positions[0];
        if (after[k] == *value)
            return "";
        after[k] = *value;
        command = new PositionsCommand(frame.model, EDIT_NAME, {atom}, now.positions, {after});
        done = "Moved " + which;
        break;
    }
    case Column::Element: {
        std::string symbol = text;
        // Spaces and tabs are trimmed from both ends. An all-blank entry becomes empty, because
        // both erase calls then start at position 0, and it is refused below.
        symbol.erase(0, symbol.find_first_not_of(" \t"));
        symbol.erase(symbol.find_last_not_of(" \t") + 1);
        const KV::ElementPtr element = frame.model->findAnyElement(symbol);
        if (symbol.empty() || !element)
            return "\"" + text + "\" is no element";
        if (element == atom->element)
            return "";
        command = new ChangeElementCommand(frame.model, {atom}, element);
        done = "Made " + which + " " + element->name;
        break;
    }
    case Column::Charge: {
        const std::optional<int> charge = KV::readCharge(text);
        if (!charge)
            return "\"" + text + "\" is not a charge: type a whole number";
        // A parsed charge outside the atom's allowed range is refused before any command is made.
        if (*charge < KV::Atom::MIN_CHARGE || *charge > KV::Atom::MAX_CHARGE)
            return "A charge lies between " + std::to_string(KV::Atom::MIN_CHARGE) + " and +" +
                   std::to_string(KV::Atom::MAX_CHARGE);
        if (*charge == atom->charge)
            return "";
        // The owning pointer is released because submit() takes a raw command.
        command = ChargeCommand::setting(frame.model, {atom}, *charge).release();
        done = "Set the charge of " + which;
        break;
    }
    // These columns are already read-only in the grid; this branch covers a direct call.
    case Column::AtomName:
    case Column::Residue:
        return "The residue columns are read from the file and cannot be edited";
    }
    // Every successful edit goes through submit() as one undoable command.
    frame.submit(command, true);
    frame.setStatus(done);
    say(done);
    if (frame.canvas)
        frame.canvas->Refresh(false);
    return "";
}

// The molecule's element names, in atom order, let the reader check the pasted block. The result
// moves every atom in one PositionsCommand, so a paste is a single undo step, and the table is
// refreshed at once.
std::string CoordinateEditor::pasteText(const std::string& text) {
    const KV::AtomPositions now = KV::takePositions(*frame.model);
    if (now.atoms.empty())
        return "The molecule has no atoms to place";
    std::vector<std::string> elements;
    elements.reserve(now.atoms.size());
    for (const KV::AtomPtr& atom : now.atoms)
        elements.push_back(atom->element->name);
    KV::CoordinateBlock block = KV::readCoordinateBlock(text, elements);
    if (!block.error.empty())
        return block.error;
    frame.submit(new PositionsCommand(frame.model, PASTE_NAME, now.atoms, now.positions,
                                      std::move(block.positions)),
                 true);
    const std::string done = "Placed " + std::to_string(now.atoms.size()) + " atoms";
    frame.setStatus(done);
    say(done);
    if (frame.canvas)
        frame.canvas->Refresh(false);
    refresh();
    return "";
}

std::string CoordinateEditor::copyText() const {
    // Atoms are written in model order, the same order a paste expects.
    const KV::AtomPositions now = KV::takePositions(*frame.model);
    std::vector<std::string> elements;
    for (const KV::AtomPtr& atom : now.atoms)
        elements.push_back(atom->element->name);
    return KV::coordinateBlockText(elements, now.positions);
}

// Both Unicode and plain text are accepted. The clipboard is closed before pasting. An empty or
// missing text and any paste error are shown in the window, in the status line and in a box.
void CoordinateEditor::pasteFromClipboard() {
    std::string text;
    if (wxTheClipboard->Open()) {
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
            wxTheClipboard->IsSupported(wxDF_TEXT)) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText().utf8_string();
        }
        wxTheClipboard->Close();
    }
    const std::string error =
        text.empty() ? std::string("The clipboard holds no text") : pasteText(text);
    if (error.empty())
        return;
    say(error);
    frame.setStatus("Did not paste the coordinates");
    wxMessageBox(wx(error + "."), wx(LABEL_PASTE), wxOK | wxICON_INFORMATION, this);
}

// When the clipboard cannot be opened, nothing is copied and no message is shown.
void CoordinateEditor::copyToClipboard() {
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(wx(copyText())));
        wxTheClipboard->Close();
        say("Copied the coordinates");
    }
}

// Every edit is vetoed, including a successful one, so the cell never holds typed text. The
// refresh is deferred with CallAfter because refresh() skips while the editor is still shown, and
// the editor closes only after this handler.
void CoordinateEditor::OnCellChanging(wxGridEvent& event) {
    const int col = event.GetCol();
    if (col < 0 || size_t(col) >= shownColumns.size())
        return;
    const std::string error =
        editCell(event.GetRow(), shownColumns[size_t(col)], event.GetString().utf8_string());
    // The cell always shows the molecule: the new value comes back with the next look.
    event.Veto();
    if (!error.empty()) {
        say(error);
        frame.setStatus("Did not change the atom");
    }
    CallAfter([this] { refresh(); });
}

// Only Ctrl alone with C or V, and only when no cell is being edited, is taken. Every other key is
// skipped on, so the cell editor keeps its own copy and paste.
void CoordinateEditor::OnCharHook(wxKeyEvent& event) {
    const bool editing = grid->IsCellEditControlShown();
    if (!editing && event.GetModifiers() == wxMOD_CONTROL) {
        if (event.GetKeyCode() == 'V') {
            pasteFromClipboard();
            return;
        }
        if (event.GetKeyCode() == 'C') {
            copyToClipboard();
            return;
        }
    }
    event.Skip();
}
