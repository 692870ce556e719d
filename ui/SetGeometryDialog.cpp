// The Edit menu's "Set Distance, Angle or Dihedral": the value typed in a small dialog, the
// change computed by the model and handed to the history as one positions command.
#include "ui/SetGeometryDialog.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/Measure.h"
#include "model/SetGeometry.h"
#include "model/Snapshot.h"
#include "ui/Frame.h"

namespace SetGeometryDialog {

// The menu item's text; the trailing dots show that choosing it opens a dialog before anything
// changes.
const std::string LABEL = "Set Distance, Angle or Dihedral...";
const std::string HELP =
    "Set the distance, angle or dihedral of the two, three or four selected atoms";
const std::string CAPTION = "Set Geometry";

namespace {

// Converts through UTF-8 so that the unit symbols and typed non-ASCII text reach wx unchanged,
// whatever the locale.
wxString wxText(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Every refusal sets the same status text and shows the reason in an information box owned by the
// frame.
void refuse(Frame& frame, const std::string& why) {
    frame.setStatus("Cannot set the value");
    wxMessageBox(wxText(why), wxText(CAPTION), wxOK | wxICON_INFORMATION, &frame);
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Distances get one unit symbol; anything else (angles and dihedrals) gets the other.
std::string unitOf(const std::string& what) {
    return what == "Distance" ? "\u00c5" : "\u00b0";
}

} // namespace

// Trims surrounding whitespace and drops one trailing unit along with the spaces before it. It
// then turns commas into points and rejects any character other than digits, signs, points and
// exponent letters. A unit alone is not stripped, because something must come before it. For
// example, " 1,25 A" becomes "1.25" and yields 1.25, while "1e999" parses but overflows to
// infinity and is refused.
std::optional<double> parseValue(const std::string& text) {
    std::string t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    size_t start = 0;
    while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start])))
        ++start;
    t = t.substr(start);
    // Units typed after the number are welcome.
    for (const char* unit : {"\u00c5", "\u00b0", "A", "deg"})
        if (t.size() > std::strlen(unit) &&
            t.compare(t.size() - std::strlen(unit), std::string::npos, unit) == 0) {
            t.resize(t.size() - std::strlen(unit));
            while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
                t.pop_back();
            break;
        }
    for (char& c : t)
        if (c == ',')
            c = '.';
    if (t.empty() || t.find_first_not_of("0123456789.+-eE") != std::string::npos)
        return std::nullopt;
    // strtod reads the locale's decimal point: read with the C locale's.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Only a number that uses up the whole string counts. "1e" or "1.2.3", which strtod reads only
    // partway, are refused.
    const bool whole = end == t.c_str() + t.size();
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!whole || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Asks the model for the change, builds aligned lists of the moved atoms with their old and new
// positions, and submits them as one named command. A refusal from the model or from the history
// is reported in a message box and yields false.
bool apply(Frame& frame, double value) {
    KV::AtomVector atoms;
    const KV::GeometryChange change = KV::setSelectedGeometry(*frame.model, value, atoms);
    if (!change.ok()) {
        refuse(frame, change.error);
        return false;
    }
    KV::AtomVector moved;
    std::vector<glm::vec3> before, after;
    // change.moved holds indices into both atoms and change.positions, so moved, before and after
    // stay aligned entry for entry.
    for (size_t i : change.moved) {
        moved.push_back(atoms[i]);
        before.push_back(atoms[i]->position);
        after.emplace_back(change.positions[i]);
    }
    char number[64];
    // Distances show three decimals and angles two; setting 1.5 reports "Set the distance to
    // 1.500" followed by the unit.
    std::snprintf(number, sizeof number, change.what == "Distance" ? "%.3f" : "%.2f", value);
    // Lower-casing the measurement gives command names such as "Set distance".
    const std::string name = "Set " + lower(change.what);
    if (!frame.submit(new PositionsCommand(frame.model, name, moved, before, after), true)) {
        refuse(frame, "The atoms could not be moved.");
        return false;
    }
    frame.setStatus("Set the " + lower(change.what) + " to " + number + " " + unitOf(change.what));
    frame.canvas->Refresh(false);
    return true;
}

// Measures the present value from the selected atoms in selection order. It asks
// setSelectedGeometry for a trial change at that value, so an impossible selection is refused
// before the dialog opens. It then offers the present value for editing and passes a parsed reply
// to apply.
void run(Frame& frame) {
    const KV::AtomVector order = frame.model->getSelectionOrder();
    // Refused before asking when no value could be set (a ring, atoms not in a chain).
    KV::AtomVector atoms;
    const KV::AtomPositions positions = KV::takePositions(*frame.model, order);
    std::vector<glm::dvec3> p(positions.positions.begin(), positions.positions.end());
    double present = 0;
    if (p.size() == 2)
        present = KV::distance(p[0], p[1]);
    else if (p.size() == 3)
        present = KV::angleDegrees(p[0], p[1], p[2]);
    else if (p.size() == 4)
        present = KV::dihedralDegrees(p[0], p[1], p[2], p[3]);
    // Only ok(), error and what of the trial are used. For two atoms the trial value is at least
    // 1.0, so atoms closer than that are tried at 1.0 rather than at their own distance.
    const KV::GeometryChange check = KV::setSelectedGeometry(
        *frame.model, p.size() == 2 ? std::max(present, 1.0) : present, atoms);
    if (!check.ok()) {
        refuse(frame, check.error);
        return;
    }
    char text[64];
    // The offered distance has four decimals, one more than the status line in apply shows.
    std::snprintf(text, sizeof text, check.what == "Distance" ? "%.4f" : "%.2f", present);
    // Shown with a decimal point whatever the locale.
    for (char* c = text; *c; ++c)
        if (*c == ',')
            *c = '.';
    wxTextEntryDialog dialog(&frame, wxText(check.what + " (" + unitOf(check.what) + "):"),
                             wxText(CAPTION), wxText(text));
    // Cancelling changes nothing and shows no message.
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string typed = dialog.GetValue().utf8_string();
    const std::optional<double> value = parseValue(typed);
    if (!value) {
        refuse(frame, "\"" + typed + "\" is not a number.");
        return;
    }
    apply(frame, *value);
}

} // namespace SetGeometryDialog
