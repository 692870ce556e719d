// Floating window to start and stop shaping, watch energy and fluctuation, and choose
// between the automatic fluctuation schedule and a fixed one from the slider.
#pragma once

#include <string>

#include <wx/minifram.h>

#include "ui/Events.h"

class wxButton;
class wxCheckBox;
class wxScrollEvent;
class wxSlider;
class wxStaticText;

class ShapingWindow : public wxMiniFrame {
  public:
    static const std::string LABEL_START;
    static const std::string LABEL_STOP;

    ShapingWindow(wxWindow* parent, int id, const wxString& title);

    // Shows energy and fluctuation while running; "--" for both otherwise.
    void update(const std::string& energy, const std::string& fluct);
    // Switches the button between "Stop" (running) and "Start".
    void toggle(bool running);
    // Ticks or unticks "Auto" in effect and announces it with EVT_FLUCT_AUTO.
    void toggleFluctAuto(bool on);
    // Moves the slider to a fraction of its range without sending an event.
    void updateFluctSlider(float fraction);
    // Shows a mode without announcing it: a new window takes over the model's state.
    void showFluctAuto(bool on);

    void OnShaping(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnCheckbox(wxCommandEvent& event);

    wxStaticText* energyText;
    wxStaticText* fluctText;
    wxCheckBox* autoCheckBox;
    wxSlider* fluctSlider;
    wxButton* shapingButton;

  private:
    // The EVT_FLUCT_CHANGE event points at this.
    float fluctFraction = 0.5f;
};
