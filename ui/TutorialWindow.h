// Floating window that shows the current step of the tutorial.
#pragma once

#include <string>

#include <wx/minifram.h>

class wxStaticText;

class TutorialWindow : public wxMiniFrame {
  public:
    TutorialWindow(wxWindow* parent, int id, const wxString& title);

    // Shows a step text (UTF-8) and lays the window out again.
    void updateText(const std::string& text);

    wxStaticText* stepText;
};
