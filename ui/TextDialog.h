// A modal, resizable dialog that shows a text (licence, release notes).
#pragma once

#include <wx/dialog.h>

class TextDialog : public wxDialog {
  public:
    TextDialog(wxWindow* parent, const wxString& title, const wxString& text);
    ~TextDialog() override;

    void OnSize(wxSizeEvent& event);
};
