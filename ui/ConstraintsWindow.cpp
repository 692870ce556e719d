// The constraints window edits the molecule's list of constraints (model/Constraints.h) outside
// the undo history: constraints are settings for clean-up and shaping, not changes of the
// molecule.
#include "ui/ConstraintsWindow.h"

#include <fstream>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "interaction/VulkanCanvas.h"
#include "model/Constraints.h"
#include "model/Snapshot.h"
#include "ui/Frame.h"
#include "ui/SetGeometryDialog.h"
#include "ui/ToolWindowLayout.h"

const std::string ConstraintsWindow::LABEL = "Constraints...";
const std::string ConstraintsWindow::HELP =
    "Fix atoms and hold distances, angles and dihedrals for clean-up and shaping";
const std::string ConstraintsWindow::TITLE = "Constraints";
const std::string ConstraintsWindow::LABEL_FIX = "Fix Selected Atoms";
const std::string ConstraintsWindow::LABEL_HOLD = "Hold Measurement";
const std::string ConstraintsWindow::LABEL_HOLD_AT = "Hold at...";
const std::string ConstraintsWindow::LABEL_REMOVE = "Remove";
const std::string ConstraintsWindow::LABEL_REMOVE_ALL = "Remove All";

namespace {

// Name used by of() to find the frame's single constraints window.
const char* const WINDOW_NAME = "constraints";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

} // namespace

// A file that cannot be opened is ignored without a message. skipped counts both the records the
// reader left out and those add() refused with a reason; for example, 2 unreadable and 1 refused
// give "Left out 3 constraints". When the count is zero, nothing is said.
void loadFileConstraints(Frame& frame, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // Records are matched against the atoms as they are now, in model order.
    const KV::AtomVector atoms = KV::takePositions(*frame.model).atoms;
    size_t skipped = 0;
    const std::vector<KV::Constraint> read = KV::readConstraintRecords(in, atoms, skipped);
    KV::Constraints& constraints = KV::constraintsOf(*frame.model);
    for (const KV::Constraint& c : read)
        if (!constraints.add(*frame.model, c).empty())
            ++skipped;
    if (skipped > 0)
        frame.setStatus("Left out " + std::to_string(skipped) +
                        (skipped == 1 ? " constraint" : " constraints") +
                        " of the file that did not fit the molecule");
}

ConstraintsWindow* ConstraintsWindow::of(wxWindow* frame) {
    return frame ? dynamic_cast<ConstraintsWindow*>(wxWindow::FindWindowByName(WINDOW_NAME, frame))
                 : nullptr;
}

// The window is reused when it exists. It is refreshed before Show() so it opens with the current
// list, not one a timer tick old.
ConstraintsWindow* ConstraintsWindow::show(Frame& frame) {
    ConstraintsWindow* window = of(&frame);
    if (!window)
        window = new ConstraintsWindow(frame);
    window->refresh();
    window->Show();
    raiseToolWindow(window);
    return window;
}

ConstraintsWindow::ConstraintsWindow(Frame& frame_)
    : wxMiniFrame(&frame_, wxID_ANY, wx(TITLE), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, WINDOW_NAME),
      frame(frame_), timer(this) {
    list =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 160), 0, nullptr, wxLB_SINGLE);
    fixButton = new wxButton(this, wxID_ANY, wx(LABEL_FIX));
    holdButton = new wxButton(this, wxID_ANY, wx(LABEL_HOLD));
    holdAtButton = new wxButton(this, wxID_ANY, wx(LABEL_HOLD_AT));
    removeButton = new wxButton(this, wxID_ANY, wx(LABEL_REMOVE));
    removeAllButton = new wxButton(this, wxID_ANY, wx(LABEL_REMOVE_ALL));
    message = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1),
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);

    auto* add = new wxBoxSizer(wxHORIZONTAL);
    add->Add(fixButton, 0, wxRIGHT, 6);
    add->Add(holdButton, 0, wxRIGHT, 6);
    add->Add(holdAtButton, 0);
    auto* take = new wxBoxSizer(wxHORIZONTAL);
    take->Add(removeButton, 0, wxRIGHT, 6);
    take->Add(removeAllButton, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND | wxALL, 6);
    sizer->Add(add, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    sizer->Add(take, 0, wxLEFT | wxRIGHT, 6);
    sizer->Add(message, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(sizer);

    // Only non-empty reasons are shown, because the methods announce their own success through
    // say().
    auto report = [this](const std::string& why) {
        if (!why.empty())
            say(why);
    };
    fixButton->Bind(wxEVT_BUTTON, [this, report](wxCommandEvent&) { report(fixSelected()); });
    holdButton->Bind(wxEVT_BUTTON, [this, report](wxCommandEvent&) { report(holdSelected()); });
    holdAtButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { askHoldAt(); });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { removeChosen(); });
    removeAllButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { removeAll(); });
    list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnChoose(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { refresh(); });
    // Polling every REFRESH_MS (250 ms) keeps the list in step with changes made elsewhere, such
    // as undo or loading a file.
    timer.Start(REFRESH_MS);
}

ConstraintsWindow::~ConstraintsWindow() {
    timer.Stop();
}

// The tooltip carries the full text when the label is cut short with an ellipsis; the status line
// gets it too.
void ConstraintsWindow::say(const std::string& text) {
    message->SetLabel(wx(text));
    message->SetToolTip(wx(text));
    frame.setStatus(text);
}

// When the rows equal what the list shows, it returns early, so the selection and scroll position
// are left alone. Otherwise the selection is kept by index: after a removal the same index may
// land on the next constraint, and it is dropped when it lies past the new end.
void ConstraintsWindow::refresh() {
    wxArrayString rows;
    for (const KV::Constraint& c : KV::constraintsOf(*frame.model).current(*frame.model))
        rows.Add(wx(KV::describe(c, *frame.model)));
    if (rows == list->GetStrings())
        return;
    const int chosen = list->GetSelection();
    list->Set(rows);
    if (chosen != wxNOT_FOUND && chosen < int(rows.size()))
        list->SetSelection(chosen);
    // The Remove All button's state is set only here, so it changes only when the rows change.
    removeAllButton->Enable(!rows.empty());
    // Fixed atoms are marked in the view.
    if (frame.canvas)
        frame.canvas->Refresh(false);
}

// Each atom is added as a one-atom constraint with value 0. The loop stops at the first refusal,
// and atoms added before it stay fixed.
std::string ConstraintsWindow::fixSelected() {
    const KV::AtomVector atoms = frame.model->getSelectionOrder();
    if (atoms.empty())
        return "Select the atoms to fix first";
    KV::Constraints& constraints = KV::constraintsOf(*frame.model);
    for (const KV::AtomPtr& atom : atoms) {
        const std::string why = constraints.add(*frame.model, {{atom}, 0});
        if (!why.empty())
            return why;
    }
    refresh();
    say("Fixed " + std::to_string(atoms.size()) + (atoms.size() == 1 ? " atom" : " atoms"));
    return "";
}

// Two atoms hold a distance, three an angle, four a dihedral. For three or four atoms the
// selection must have been picked one at a time, since their order defines the angle; three atoms
// chosen together with a box are refused. A given value is used as it is; otherwise the present
// value is measured.
std::string ConstraintsWindow::holdSelected(std::optional<double> value) {
    const KV::AtomVector atoms = frame.model->getSelectionOrder();
    if (atoms.size() < 2 || atoms.size() > 4)
        return "Select two, three or four atoms to hold their distance, angle or dihedral";
    if (atoms.size() > 2 && !frame.model->selectionPicked)
        return "Pick the atoms one at a time, in the order of the angle or dihedral";
    KV::Constraint constraint{atoms, 0};
    if (value) {
        constraint.value = *value;
    } else {
        // The measurement reads atom positions, so it holds the model's mutex while doing so.
        std::lock_guard lock(frame.model->mutex);
        constraint.value = KV::measureConstraint(constraint);
    }
    const std::string why = KV::constraintsOf(*frame.model).add(*frame.model, constraint);
    if (!why.empty())
        return why;
    refresh();
    say("Holding: " + KV::describe(constraint, *frame.model));
    return "";
}

// With the wrong number of atoms, the work is handed to holdSelected(), which returns its reason
// without adding anything, and that reason is shown.
void ConstraintsWindow::askHoldAt() {
    const KV::AtomVector atoms = frame.model->getSelectionOrder();
    if (atoms.size() < 2 || atoms.size() > 4) {
        say(holdSelected());
        return;
    }
    double present = 0;
    {
        std::lock_guard lock(frame.model->mutex);
        present = KV::measureConstraint({atoms, 0});
    }
    char offered[32];
    // A distance is offered with 3 decimals in Å and an angle with 2 in degrees; for example,
    // 1.5403 is offered as "1.540".
    std::snprintf(offered, sizeof offered, atoms.size() == 2 ? "%.3f" : "%.2f", present);
    const std::string unit = atoms.size() == 2 ? "\u00c5" : "degrees";
    wxTextEntryDialog dialog(this, wx("Value to hold, in " + unit + ":"), wx(TITLE), wx(offered));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::optional<double> value =
        SetGeometryDialog::parseValue(dialog.GetValue().utf8_string());
    if (!value) {
        say("\"" + dialog.GetValue().utf8_string() + "\" is not a number");
        return;
    }
    // holdSelected() checks the picking order again and lets the constraints refuse duplicates or
    // bad values.
    const std::string why = holdSelected(*value);
    if (!why.empty())
        say(why);
}

// The list row index is used directly as the constraint index, which holds because refresh()
// builds the rows in the order of current(). The list is refreshed even when nothing was removed.
bool ConstraintsWindow::removeChosen() {
    const int chosen = list->GetSelection();
    if (chosen == wxNOT_FOUND) {
        say("Choose a constraint to remove");
        return false;
    }
    const bool removed = KV::constraintsOf(*frame.model).remove(*frame.model, size_t(chosen));
    refresh();
    if (removed)
        say("Removed the constraint");
    return removed;
}

void ConstraintsWindow::removeAll() {
    // Clearing takes no model and makes no undo step, in keeping with constraints being settings.
    KV::constraintsOf(*frame.model).clear();
    refresh();
    say("Removed every constraint");
}

// The constraints are read afresh, and the index is checked against them because the list can lag
// the model by up to a timer tick. The view's selection is replaced by exactly the chosen
// constraint's atoms.
void ConstraintsWindow::OnChoose() {
    const int chosen = list->GetSelection();
    const std::vector<KV::Constraint> current =
        KV::constraintsOf(*frame.model).current(*frame.model);
    if (chosen == wxNOT_FOUND || size_t(chosen) >= current.size())
        return;
    frame.model->deselectAll();
    for (const KV::AtomPtr& atom : current[size_t(chosen)].atoms)
        frame.model->selectAtom(atom, true);
    // The frame is told of the new selection so its other views follow it.
    frame.selectionChanged();
    if (frame.canvas)
        frame.canvas->Refresh(false);
}
