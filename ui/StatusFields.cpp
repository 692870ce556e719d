#include "ui/StatusFields.h"

#include <algorithm>
#include <cstdio>

#include "ui/Preferences.h"

namespace {

// Room around the text: the field's text margins and borders, with a little to spare.
constexpr int TEXT_ROOM = 16;

int textWidth(wxStatusBar* bar, const wxString& text) {
    return bar->GetTextExtent(text).x + TEXT_ROOM;
}

} // namespace

void fitStatusFields(wxStatusBar* bar, const KV::Model& model) {
    if (!bar || bar->GetFieldsCount() != 5) {
        return;
    }
    // The widest summary the limits allow: every atom of the heaviest element.
    float heaviest = 0.0f;
    for (const KV::ElementPtr& element : model.elements) {
        heaviest = std::max(heaviest, element->mass);
    }
    char mass[96];
    std::snprintf(mass, sizeof mass, "Mass: %.3f", static_cast<double>(heaviest) * US_LIMIT_MAX);
    const wxString most = wxString::Format("%u", US_LIMIT_MAX);

    int widths[5];
    std::copy(std::begin(STATUS_WIDTHS), std::end(STATUS_WIDTHS), widths);
    widths[1] = std::max(widths[1], textWidth(bar, bar->GetStatusText(1)));
    widths[2] = std::max(widths[2], textWidth(bar, mass));
    widths[3] = std::max(widths[3], textWidth(bar, "Atoms: " + most));
    // The last field also leaves room for the size grip.
    widths[4] = std::max(widths[4], textWidth(bar, "Bonds: " + most) + bar->GetClientSize().y);

    bool same = true;
    for (int i = 0; i < 5; ++i) {
        same = same && bar->GetStatusWidth(i) == widths[i];
    }
    if (!same) {
        bar->SetStatusWidths(5, widths);
    }
}
