#include "ui/ControlsWindow.h"

#include <utility>
#include <vector>

#include "ui/ElementsWindow.h"
#include "ui/ToolWindowLayout.h"

ControlsWindow::ControlsWindow(wxWindow* parent, int id, const wxString& title)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW) {
    grid = createToolGrid(this);
    grid->SetCellHighlightPenWidth(0);
    grid->SetCellHighlightROPenWidth(0);

    const std::vector<std::pair<const char*, const char*>> controls = {
        {"Add/Select", "LMB click"},
        {"Delete", "RMB click\n(or Del)"},
        {"Selection", "LMB drag"},
        {"Rotate", "MMB drag\n(or Shift+RMB)"},
        {"Pan", "RMB drag"},
        {"Zoom", "Wheel"},
        {"Select bonded", "Double click"},
        {"Free-form", "F"},
        {"Hydrogenate", "H"},
        {"Screenshot", "T"},
        {"Center", "C"},
        {"Shaping", "S"},
    };
    grid->CreateGrid(static_cast<int>(controls.size()), 2, wxGrid::wxGridSelectCells);
    for (size_t i = 0; i < controls.size(); ++i) {
        grid->SetCellValue(static_cast<int>(i), 0, controls[i].first);
        grid->SetCellValue(static_cast<int>(i), 1, controls[i].second);
    }
    grid->AutoSize();
    fitToolWindow(this);
}
