/*
 * A modal, resizable dialog holding a read-only multi-line text control with an OK button below.
 * The text control takes all the spare height.
 */
#include "ui/TextDialog.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

TextDialog::TextDialog(wxWindow* parent, const wxString& title, const wxString& text)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(600, 450),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
    auto* textCtrl = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(textCtrl, 1, wxEXPAND, 0);
    sizer->Add(CreateButtonSizer(wxOK), 0, wxALIGN_CENTER | wxALL, 6);
    // No fitting: the dialog keeps its initial size.
    SetSizer(sizer);
    Bind(wxEVT_SIZE, &TextDialog::OnSize, this);
    Centre(wxBOTH);
}

TextDialog::~TextDialog() = default;

// Redoes the sizer layout on every resize, since the dialog is never fitted. Skip lets wx carry on
// with its own size handling.
void TextDialog::OnSize(wxSizeEvent& event) {
    Layout();
    event.Skip();
}
