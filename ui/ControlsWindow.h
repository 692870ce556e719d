// Floating window listing the mouse and keyboard controls of the drawing area.
#pragma once

#include <wx/minifram.h>

class wxGrid;

class ControlsWindow : public wxMiniFrame {
  public:
    ControlsWindow(wxWindow* parent, int id, const wxString& title);
    ~ControlsWindow() override = default;

    wxGrid* getGrid() const { return grid; }

  private:
    wxGrid* grid;
};
