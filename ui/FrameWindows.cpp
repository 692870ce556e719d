// The main window's floating tool windows: registry, creation, placement and closing.
#include <vector>

#include <wx/msgdlg.h>

#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/ControlsWindow.h"
#include "ui/ElementsWindow.h"
#include "ui/Frame.h"
#include "ui/InsertWindow.h"
#include "ui/ShapingWindow.h"
#include "ui/ToolWindowLayout.h"
#include "ui/Tutorial.h"
#include "ui/TutorialWindow.h"

namespace {

// Slider fraction that shows a fluctuation (manual fluctuation runs from 0.01 to 1.0).
float fluctToFraction(float fluct) {
    return (fluct - 0.01f) / 0.99f;
}

constexpr int MARGIN = 20;

} // namespace

wxWindow* Frame::getWindow(int id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second;
}

wxWindow* Frame::createWindow(int id) {
    wxWindow* window = nullptr;
    switch (id) {
    case ID_WINDOW_ELEMENTS: {
        std::vector<wxString> names;
        std::vector<wxColour> colours;
        for (const KV::ElementPtr& element : model->elements) {
            names.push_back(wxString::FromUTF8(element->name));
            colours.emplace_back(static_cast<unsigned char>(255.0f * element->color.r),
                                 static_cast<unsigned char>(255.0f * element->color.g),
                                 static_cast<unsigned char>(255.0f * element->color.b), 255);
        }
        wxString current =
            model->currentElement ? wxString::FromUTF8(model->currentElement->name) : wxString();
        window = new ElementsWindow(this, wxID_ANY, LABEL_WINDOW_ELEMENTS, names, colours, current);
        window->Bind(EVT_ELEMENT, &Frame::OnElement, this);
        break;
    }
    case ID_WINDOW_CONTROLS:
        window = new ControlsWindow(this, wxID_ANY, LABEL_WINDOW_CONTROLS);
        break;
    case ID_WINDOW_INSERT:
        window = new InsertWindow(this, wxID_ANY, LABEL_WINDOW_INSERT);
        window->Bind(EVT_INSERT, &Frame::OnInsert, this);
        break;
    case ID_WINDOW_SHAPING: {
        auto* shapingWindow = new ShapingWindow(this, wxID_ANY, LABEL_WINDOW_SHAPING);
        // The window announces automatic mode while it is built, before these handlers are
        // bound; it takes over the model's mode instead of overriding it, so it never shows
        // "Auto" ticked while the model runs with a fixed fluctuation.
        const bool automatic = model->fluctAuto.load();
        shapingWindow->showFluctAuto(automatic);
        if (!automatic) {
            shapingWindow->updateFluctSlider(fluctToFraction(model->fluct.load()));
        }
        shapingWindow->Bind(EVT_SHAPING, &Frame::OnShaping, this);
        shapingWindow->Bind(EVT_FLUCT_AUTO, &Frame::OnFluctAuto, this);
        shapingWindow->Bind(EVT_FLUCT_CHANGE, &Frame::OnFluctChange, this);
        window = shapingWindow;
        break;
    }
    case ID_HELP_TUTORIAL:
        window = new TutorialWindow(this, wxID_ANY, LABEL_HELP_TUTORIAL);
        break;
    default:
        return nullptr;
    }
    windows.emplace(id, window);
    return window;
}

void Frame::showWindow(int id, bool show) {
    wxWindow* window = getWindow(id);
    if (show) {
        if (!window) {
            window = createWindow(id);
            if (!window) {
                return;
            }
            window->Bind(wxEVT_CLOSE_WINDOW, &Frame::OnWindowClose, this);
        }
        repositionWindows();
        window->Show();
        // Once the events of this show are handled, so also after the main window itself.
        CallAfter(&Frame::raiseToolWindows);
        updateUI(id, true);
    } else {
        if (window) {
            window->Close(false);
        }
        updateUI(id, false);
    }
}

void Frame::repositionWindows() {
    if (!canvas) {
        return;
    }
    const wxPoint c = canvas->GetScreenPosition();
    const wxSize cs = canvas->GetSize();
    const int right = c.x + cs.x - 1;
    const int bottom = c.y + cs.y - 1;
    for (const auto& [id, window] : windows) {
        const wxSize s = window->GetSize();
        wxPoint p;
        switch (id) {
        case ID_WINDOW_ELEMENTS:
            p = {right - s.x - MARGIN, c.y + MARGIN};
            break;
        case ID_WINDOW_CONTROLS:
            p = {c.x + MARGIN, c.y + MARGIN};
            break;
        case ID_WINDOW_INSERT:
            p = {right - s.x - MARGIN, bottom - s.y - MARGIN};
            break;
        case ID_WINDOW_SHAPING:
            p = {c.x + MARGIN, bottom - s.y - MARGIN};
            break;
        case ID_HELP_TUTORIAL:
            p = {c.x + cs.x / 2 - s.x / 2, c.y + MARGIN};
            break;
        default:
            continue;
        }
        window->Move(p);
    }
}

void Frame::raiseToolWindows() {
    for (const auto& entry : windows) {
        if (auto* window = dynamic_cast<wxTopLevelWindow*>(entry.second)) {
            raiseToolWindow(window);
        }
    }
}

void Frame::askAboutTutorial() {
    // The question brings its parent, the main window, to the front; the tool windows opened
    // with it come back on top while it is asked (the call runs inside its modal loop).
    CallAfter(&Frame::raiseToolWindows);
    const int answer = wxMessageBox("Start tutorial?", LABEL_HELP_TUTORIAL, wxOK | wxCANCEL);
    raiseToolWindows();
    if (answer == wxOK) {
        showWindow(ID_HELP_TUTORIAL, true);
    }
}

void Frame::OnWindow(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id != ID_WINDOW_CLOSE_ALL) {
        showWindow(id, event.IsChecked());
        return;
    }
    std::vector<int> ids;
    for (const auto& entry : windows) {
        ids.push_back(entry.first);
    }
    for (int open : ids) {
        if (wxWindow* window = getWindow(open)) {
            window->Close(false);
        }
        updateUI(open, false);
    }
}

void Frame::OnWindowClose(wxCloseEvent& event) {
    // The event object is the closing window; its id is only the fallback, since several
    // windows could share one.
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!window) {
        window = wxWindow::FindWindowById(event.GetId());
    }
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->second == window) {
            const int id = it->first;
            windows.erase(it);
            updateUI(id, false);
            break;
        }
    }
    event.Skip();
}

void Frame::OnMove(wxMoveEvent& event) {
    repositionWindows();
    event.Skip();
}

void Frame::OnCanvasSize(wxCommandEvent&) {
    repositionWindows();
}

void Frame::OnFluctChange(wxCommandEvent& event) {
    if (const auto* fraction = static_cast<const float*>(event.GetClientData())) {
        model->fluct = 0.99f * *fraction + 0.01f;
    }
}

void Frame::OnFluctAuto(wxCommandEvent& event) {
    const bool on = event.GetInt() != 0;
    model->fluctAuto = on;
    if (!on) {
        if (auto* window = static_cast<ShapingWindow*>(getWindow(ID_WINDOW_SHAPING))) {
            window->updateFluctSlider(fluctToFraction(model->fluct.load()));
        }
    }
}
