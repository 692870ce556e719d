#include "ui/ControlsWindow.h"

#include <algorithm>
#include <vector>

#include <wx/frame.h>
#include <wx/settings.h>

#include "ui/Actions.h"
#include "ui/ElementsWindow.h"
#include "ui/ToolWindowLayout.h"

namespace {
// The mouse controls, the long-standing keys and the charge keys.
constexpr int ROWS_IN_VIEW = 14;
} // namespace

ControlsWindow::ControlsWindow(wxWindow* parent, int id, const wxString& title)
    : wxMiniFrame(parent, id, title, wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW) {
    grid = createToolGrid(this);
    grid->SetCellHighlightPenWidth(0);
    grid->SetCellHighlightROPenWidth(0);

    // The main window's menus tell the keys the toolkit gave its stock items.
    auto* frame = dynamic_cast<wxFrame*>(parent);
    const std::vector<ControlRow> controls = controlRows(frame ? frame->GetMenuBar() : nullptr);
    grid->CreateGrid(static_cast<int>(controls.size()), 2, wxGrid::wxGridSelectCells);
    for (size_t i = 0; i < controls.size(); ++i) {
        grid->SetCellValue(static_cast<int>(i), 0, wxString::FromUTF8(controls[i].action));
        grid->SetCellValue(static_cast<int>(i), 1, wxString::FromUTF8(controls[i].control));
    }
    grid->AutoSize();
    // The long-standing rows stay in view; the long list of keys below them scrolls, so the
    // window never reaches past the drawing area.
    const int shown = std::min(grid->GetNumberRows(), ROWS_IN_VIEW);
    if (shown < grid->GetNumberRows()) {
        int height = 0;
        for (int row = 0; row < shown; ++row) {
            height += grid->GetRowSize(row);
        }
        const wxSize full = grid->GetSize();
        grid->SetSize(full.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid), height);
    }
    fitToolWindow(this);
}
