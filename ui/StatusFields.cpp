#include "ui/StatusFields.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/Preferences.h"

namespace {

// Room around the text: the field's text margins and borders, with a little to spare.
constexpr int TEXT_ROOM = 16;

int textWidth(wxStatusBar* bar, const wxString& text) {
    return bar->GetTextExtent(text).x + TEXT_ROOM;
}

} // namespace

void fitStatusFields(wxStatusBar* bar, const KV::Model& model) {
    // Five summary fields, perhaps followed by others (a measurement) that keep their widths.
    const int count = bar ? bar->GetFieldsCount() : 0;
    if (count < 5) {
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

    std::vector<int> widths(size_t(count), 0);
    std::copy(std::begin(STATUS_WIDTHS), std::end(STATUS_WIDTHS), widths.begin());
    for (int i = 5; i < count; ++i) {
        widths[size_t(i)] = bar->GetStatusWidth(i);
    }
    widths[1] = std::max(widths[1], textWidth(bar, bar->GetStatusText(1)));
    widths[2] = std::max(widths[2], textWidth(bar, mass));
    widths[3] = std::max(widths[3], textWidth(bar, "Atoms: " + most));
    // The last field also leaves room for the size grip.
    widths[4] = std::max(widths[4], textWidth(bar, "Bonds: " + most) +
                                        (count == 5 ? bar->GetClientSize().y : 0));

    bool same = true;
    for (int i = 0; i < count; ++i) {
        same = same && bar->GetStatusWidth(i) == widths[size_t(i)];
    }
    if (!same) {
        bar->SetStatusWidths(count, widths.data());
    }
}
