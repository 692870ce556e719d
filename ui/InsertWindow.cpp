/*
 * Builds a floating window of SLOTS rows, each a file-name label, a browse button and an insert
 * button, with a reset button below. Each button's handler finds its slot by looking up the
 * clicked button's id in the per-slot id vectors the constructor fills, so those vectors must stay
 * in slot order. A browse stores the chosen path and shows its file name. An insert sends
 * EVT_INSERT carrying that slot's path; a reset sends it with an empty string.
 */
#include "ui/InsertWindow.h"

#include "io/Registry.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/ToolWindowLayout.h"

namespace {

// The index found is the slot, because the ids were pushed in slot order; an id that is in none of
// the slots gives -1.
int slotOf(const std::vector<int>& ids, int id) {
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

} // namespace

InsertWindow::InsertWindow(wxWindow* parent, int id, const wxString& title)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW) {
    // Three columns, filled row by row: label, browse button, insert button.
    auto* grid = new wxGridSizer(3, 0, 0);
    for (int slot = 0; slot < SLOTS; ++slot) {
        auto* label = new wxStaticText(this, wxID_ANY, "None");
        auto* browse = new wxButton(this, wxID_ANY, "...");
        browse->Bind(wxEVT_BUTTON, &InsertWindow::OnBrowse, this);
        auto* insert = new wxButton(this, wxID_ANY, "Insert");
        insert->Bind(wxEVT_BUTTON, &InsertWindow::OnInsert, this);
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(browse);
        grid->Add(insert);
        // All four vectors grow together in this loop, so the same index is the same slot in each
        // of them.
        paths.emplace_back();
        labels.push_back(label);
        browseIds.push_back(browse->GetId());
        insertIds.push_back(insert->GetId());
    }
    auto* reset = new wxButton(this, wxID_ANY, "Reset offset");
    reset->Bind(wxEVT_BUTTON, &InsertWindow::OnResetOffset, this);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid);
    box->Add(reset, 0, wxALIGN_CENTER);
    SetSizer(box);
    fitToolWindow(this);
}

void InsertWindow::OnBrowse(wxCommandEvent& event) {
    const int slot = slotOf(browseIds, event.GetId());
    if (slot < 0) {
        return;
    }
    wxFileDialog dialog(this, "Open", "", "", wxString::FromUTF8(KV::IO::readFilter()), wxFD_OPEN);
    // A cancelled dialog leaves the path empty, and setSlot ignores an empty path, so the slot
    // keeps its earlier file.
    wxString path;
    if (dialog.ShowModal() == wxID_OK) {
        path = dialog.GetPath();
    }
    setSlot(slot, path);
}

void InsertWindow::setSlot(int slot, const wxString& path) {
    // Out-of-range slots and empty paths are ignored: the label and the stored path change only
    // together.
    if (slot < 0 || slot >= SLOTS || path.empty()) {
        return;
    }
    labels[slot]->SetLabel(wxFileName(path).GetFullName());
    paths[slot] = path;
}

void InsertWindow::OnInsert(wxCommandEvent& event) {
    const int slot = slotOf(insertIds, event.GetId());
    if (slot >= 0) {
        // A slot that was never filled sends an empty path, which is the same event that Reset
        // offset sends.
        sendInsert(paths[slot]);
    }
}

void InsertWindow::OnResetOffset(wxCommandEvent&) {
    sendInsert(wxString());
}

void InsertWindow::sendInsert(const wxString& path) {
    wxCommandEvent insert(EVT_INSERT, 0);
    insert.SetEventObject(this);
    insert.SetString(path);
    // The event is handled at once, by the handlers bound on this window, before sendInsert
    // returns.
    ProcessWindowEvent(insert);
}
