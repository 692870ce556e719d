/*
 * A small floating tool window that shows energy and fluctuation while shaping runs, starts and
 * stops shaping, and chooses between automatic fluctuation and a fixed value from the slider. User
 * actions are not acted on here: each handler becomes a custom command event (EVT_SHAPING,
 * EVT_FLUCT_AUTO, EVT_FLUCT_CHANGE) sent through ProcessWindowEvent for the owner to handle. The
 * button's label is the only record of whether shaping runs, and update reads it. The owner calls
 * toggle, update, showFluctAuto and updateFluctSlider to mirror the model's state back into the
 * controls.
 */
#include "ui/ShapingWindow.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "ui/ToolWindowLayout.h"

const std::string ShapingWindow::LABEL_START = "Start";
const std::string ShapingWindow::LABEL_STOP = "Stop";

ShapingWindow::ShapingWindow(wxWindow* parent, int id, const wxString& title)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW) {
    // Two columns: each row pairs a caption, or the Auto box, with its value text or the slider.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->SetFlexibleDirection(wxHORIZONTAL);
    const wxSizerFlags cell = wxSizerFlags(0).Center().Border(wxLEFT | wxRIGHT, 6);

    energyText = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1),
                                  wxALIGN_CENTRE_HORIZONTAL);
    fluctText = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(100, -1),
                                 wxALIGN_CENTRE_HORIZONTAL);
    autoCheckBox = new wxCheckBox(this, wxID_ANY, "Auto");
    fluctSlider = new wxSlider(this, wxID_ANY, 50, 0, 100);
    grid->Add(new wxStaticText(this, wxID_ANY, "Energy"), cell);
    grid->Add(energyText, cell);
    grid->Add(new wxStaticText(this, wxID_ANY, "Fluctuation"), cell);
    grid->Add(fluctText, cell);
    grid->Add(autoCheckBox, cell);
    grid->Add(fluctSlider, cell);
    autoCheckBox->SetValue(true);

    shapingButton = new wxButton(this, wxID_ANY, "");
    autoCheckBox->Bind(wxEVT_CHECKBOX, &ShapingWindow::OnCheckbox, this);
    // Only thumb-drag events are bound, so only dragging the slider sends a fixed fluctuation;
    // other scroll events change the position without announcing it.
    fluctSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &ShapingWindow::OnScroll, this);
    shapingButton->Bind(wxEVT_BUTTON, &ShapingWindow::OnShaping, this);

    // Starts stopped with "--" shown, and announces Auto as on, so the owner starts in the same
    // mode the ticked box shows.
    toggle(false);
    toggleFluctAuto(true);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid);
    box->Add(shapingButton, wxSizerFlags(0).Center().Border(wxALL, 6));
    SetSizer(box);
    fitToolWindow(this);
}

void ShapingWindow::update(const std::string& energy, const std::string& fluct) {
    // The label stands for the running state: while it reads Start, the values passed in are
    // ignored.
    if (shapingButton->GetLabel() == LABEL_START) {
        energyText->SetLabel("--");
        fluctText->SetLabel("--");
    } else {
        energyText->SetLabel(wxString::FromUTF8(energy));
        fluctText->SetLabel(wxString::FromUTF8(fluct));
    }
}

void ShapingWindow::toggle(bool running) {
    shapingButton->SetLabel(running ? LABEL_STOP : LABEL_START);
    if (!running) {
        update("", "");
    }
}

void ShapingWindow::toggleFluctAuto(bool on) {
    fluctSlider->Enable(!on);
    wxCommandEvent event(EVT_FLUCT_AUTO, 0);
    event.SetEventObject(this);
    event.SetInt(on ? 1 : 0);
    ProcessWindowEvent(event);
}

void ShapingWindow::showFluctAuto(bool on) {
    autoCheckBox->SetValue(on);
    fluctSlider->Enable(!on);
}

void ShapingWindow::updateFluctSlider(float fraction) {
    const int min = fluctSlider->GetMin();
    const int max = fluctSlider->GetMax();
    // Truncated, with a little slack: a fixed fluctuation set from the slider comes back to
    // the same position despite the rounding of 0.99 * f + 0.01 and its inverse.
    const float position = static_cast<float>(max - min) * fraction + static_cast<float>(min);
    fluctSlider->SetValue(std::clamp(static_cast<int>(position + 1e-3f), min, max));
}

void ShapingWindow::OnShaping(wxCommandEvent&) {
    wxCommandEvent event(EVT_SHAPING, 0);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void ShapingWindow::OnScroll(wxScrollEvent& event) {
    const int min = fluctSlider->GetMin();
    const int max = fluctSlider->GetMax();
    // Maps the slider position onto 0..1; position 37 on 0..100 gives 0.37.
    fluctFraction = static_cast<float>(event.GetPosition() - min) / static_cast<float>(max - min);
    wxCommandEvent change(EVT_FLUCT_CHANGE, 0);
    change.SetEventObject(this);
    // The event carries a pointer to the member, not a copy, so the value can be read after this
    // handler returns for as long as the window exists.
    change.SetClientData(&fluctFraction);
    ProcessWindowEvent(change);
}

void ShapingWindow::OnCheckbox(wxCommandEvent& event) {
    toggleFluctAuto(event.IsChecked());
}
