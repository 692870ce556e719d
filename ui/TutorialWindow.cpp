/*
 * Shows tutorial text in a small captioned frame holding one centred label; updateText relabels
 * it, wraps it at 400 pixels and refits the frame around the label.
 */
#include "ui/TutorialWindow.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/ToolWindowLayout.h"

TutorialWindow::TutorialWindow(wxWindow* parent, int id, const wxString& title)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
    stepText = new wxStaticText(this, wxID_ANY, "None", wxDefaultPosition, wxSize(400, 50),
                                wxALIGN_CENTRE_HORIZONTAL);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(stepText, wxSizerFlags(0).Border(wxALL, 20));
    SetSizer(box);
    fitToolWindow(this);
}

void TutorialWindow::updateText(const std::string& text) {
    stepText->SetLabel(wxString::FromUTF8(text));
    // Long steps are broken into lines, and the window grows to show all of them.
    stepText->Wrap(400);
    // Best size is read after Wrap so it counts every wrapped line; the height never drops below
    // the initial 50.
    stepText->SetMinSize(wxSize(400, std::max(50, stepText->GetBestSize().GetHeight())));
    Layout();
    fitToolWindow(this);
}
