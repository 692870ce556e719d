/*
 * Keeps the user settings in two copies: settings holds the applied values, and tempSettings is
 * what the preference pages edit through the pointer from GetTempSettings. The constructor reads
 * the configuration store, falling back to defaults for missing or bad values. Each edit on a page
 * writes into tempSettings and calls UpdateSettings. UpdateSettings copies tempSettings into
 * settings, under settingsLock when there is one, tells the parent window with
 * EVT_PREFERENCES_UPDATE, and writes every value back to the store. show builds the editor once
 * and, on later shows, refreshes the existing panels.
 */
#include "ui/Preferences.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/config.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "ui/Events.h"

// Absolute paths in the store, so reads and writes do not depend on the store's current path.
const char* const US_BGCOLOR_R = "/user/bgcolor/r";
const char* const US_BGCOLOR_G = "/user/bgcolor/g";
const char* const US_BGCOLOR_B = "/user/bgcolor/b";
const char* const US_MAX_ATOMS = "/user/maxAtoms";
const char* const US_MAX_BONDS = "/user/maxBonds";
const char* const US_SMALL_HYDROGENS = "/user/smallHydrogens";
const char* const US_SHAPING_SLEEP = "/user/shaping/sleep";

namespace {

// The store is edited by hand now and then: a value that is not a number or lies outside
// the accepted range falls back to the default instead of reaching the model.
int32_t readInt(wxConfigBase* config, const char* key, int32_t def, long min, long max) {
    long value = 0;
    // A missing or non-numeric entry makes Read fail. A value out of range falls back to the
    // default and is not clamped to the nearest bound.
    if (!config->Read(key, &value) || value < min || value > max) {
        return def;
    }
    return static_cast<int32_t>(value);
}

// A colour component is stored as the shortest text that reads back as the same float, so that
// every byte value of the picker survives a restart (six significant digits do not: 3 / 255
// would come back as 2). Values written by other means are still read as any number.
float readFraction(wxConfigBase* config, const char* key, float def) {
    wxString text;
    if (!config->Read(key, &text)) {
        return def;
    }
    const std::string s = text.ToStdString();
    float exact = 0.0f;
    // The number must use up the whole text: "0.5x" fails here and goes on to the second reading
    // below.
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), exact);
    if (error == std::errc() && end == s.data() + s.size() && std::isfinite(exact)) {
        // A readable value outside 0 to 1 is clamped, so 1.2 becomes 1.0.
        return std::clamp(exact, 0.0f, 1.0f);
    }
    double value = 0.0;
    // The second attempt uses the configuration store's own number reading, for values written by
    // other means.
    if (!config->Read(key, &value) || !std::isfinite(value)) {
        return def;
    }
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void writeFraction(wxConfigBase* config, const char* key, float value) {
    char buf[64];
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars without a precision writes the shortest text that reads back as the same float; if
    // it fails, an empty value is written.
    config->Write(key, wxString::FromAscii(buf, error == std::errc() ? size_t(end - buf) : 0));
}

unsigned char toByte(float fraction) {
    // Truncates rather than rounds: 0.5 gives 127 and 0.999 gives 254; results are clamped to 0 to
    // 255.
    return static_cast<unsigned char>(std::clamp(static_cast<int>(255.0f * fraction), 0, 255));
}

wxTextCtrl* numberField(wxWindow* parent, unsigned min, unsigned max) {
    // The validator limits what can be typed, and parseUnsigned checks the range again when the
    // text changes.
    wxIntegerValidator<unsigned> validator;
    validator.SetRange(min, max);
    return new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(100, -1), 0,
                          validator);
}

wxSizerFlags cellFlags() {
    return wxSizerFlags(0).Center().Border(wxALL, 10);
}

} // namespace

std::optional<unsigned> parseUnsigned(const wxString& text, unsigned min, unsigned max) {
    // Ten digits at most are at most 9,999,999,999, which fits in unsigned long long, so the loop
    // cannot overflow.
    if (text.empty() || text.length() > 10) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (wxUniChar c : text) {
        // Any sign, space or other non-digit rejects the whole text; leading zeros are allowed, so
        // "0042" reads as 42.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c.GetValue() - '0');
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

// ---- Preferences ----

Preferences::Preferences() {
    wxConfigBase* config = wxConfigBase::Get();
    // A default-constructed KV::Settings supplies every fallback value.
    const KV::Settings def;
    settings.bgColor.r = readFraction(config, US_BGCOLOR_R, def.bgColor.r);
    settings.bgColor.g = readFraction(config, US_BGCOLOR_G, def.bgColor.g);
    settings.bgColor.b = readFraction(config, US_BGCOLOR_B, def.bgColor.b);
    settings.maxAtoms = readInt(config, US_MAX_ATOMS, def.maxAtoms, US_LIMIT_MIN, US_LIMIT_MAX);
    settings.maxBonds = readInt(config, US_MAX_BONDS, def.maxBonds, US_LIMIT_MIN, US_LIMIT_MAX);
    bool small = def.smallHydrogens;
    // A missing or unreadable entry keeps the default value.
    if (!config->Read(US_SMALL_HYDROGENS, &small)) {
        small = def.smallHydrogens;
    }
    settings.smallHydrogens = small;
    settings.shapingSleep = readInt(config, US_SHAPING_SLEEP, def.shapingSleep, 0, US_SLEEP_MAX);
    // Both copies start out equal, so the pages first show the stored values.
    tempSettings = settings;
}

Preferences::~Preferences() = default;

void Preferences::show(wxWindow* window) {
    parent = window;
    // Each show starts the pages from the applied values.
    tempSettings = settings;
    if (!editor) {
        // The editor and its two pages are created only once; each page's CreateWindow records its
        // panel so that later shows can refresh it.
        editor = std::make_unique<wxPreferencesEditor>();
        editor->AddPage(new PrefsPageGeneral(this));
        editor->AddPage(new PrefsPageShaping(this));
    }
    editor->Show(parent);
    // A reused editor keeps its panels: show them the live values again.
    if (generalPanel) {
        generalPanel->TransferDataToWindow();
    }
    if (shapingPanel) {
        shapingPanel->TransferDataToWindow();
    }
}

void Preferences::dismiss() {
    if (editor) {
        editor->Dismiss();
    }
}

void Preferences::UpdateSettings() {
    // With a lock, a reader that holds the same mutex never sees a half-copied struct.
    if (settingsLock) {
        std::lock_guard lock(*settingsLock);
        settings = tempSettings;
    } else {
        settings = tempSettings;
    }
    if (parent) {
        // The event is processed at once, so the parent's handlers see the new settings before
        // they are written to the store.
        wxCommandEvent event(EVT_PREFERENCES_UPDATE, 0);
        parent->GetEventHandler()->ProcessEvent(event);
    }
    // Every call writes all the values, whichever one changed.
    wxConfigBase* config = wxConfigBase::Get();
    writeFraction(config, US_BGCOLOR_R, settings.bgColor.r);
    writeFraction(config, US_BGCOLOR_G, settings.bgColor.g);
    writeFraction(config, US_BGCOLOR_B, settings.bgColor.b);
    config->Write(US_MAX_ATOMS, static_cast<long>(settings.maxAtoms));
    config->Write(US_MAX_BONDS, static_cast<long>(settings.maxBonds));
    config->Write(US_SMALL_HYDROGENS, settings.smallHydrogens);
    config->Write(US_SHAPING_SLEEP, static_cast<long>(settings.shapingSleep));
}

wxWindow* PrefsPageGeneral::CreateWindow(wxWindow* parent) {
    auto* panel = new PrefsPageGeneralPanel(parent, preferences);
    preferences->generalPanel = panel;
    return panel;
}

wxWindow* PrefsPageShaping::CreateWindow(wxWindow* parent) {
    auto* panel = new PrefsPageShapingPanel(parent, preferences);
    preferences->shapingPanel = panel;
    return panel;
}

// ---- General page ----

PrefsPageGeneralPanel::PrefsPageGeneralPanel(wxWindow* parent, Preferences* preferences)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      preferences(preferences), tempSettings(preferences->GetTempSettings()) {
    auto* bgColorLabel = new wxStaticText(this, wxID_ANY, "Background color");
    // The black starting colour is replaced by TransferDataToWindow when the editor shows the
    // page.
    bgColorPicker = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK);
    smallHydrogensCheckBox = new wxCheckBox(this, wxID_ANY, "Small hydrogens");
    auto* maxAtomsLabel = new wxStaticText(this, wxID_ANY, "Atom limit");
    maxAtomsText = numberField(this, US_LIMIT_MIN, US_LIMIT_MAX);
    auto* maxBondsLabel = new wxStaticText(this, wxID_ANY, "Bond limit");
    maxBondsText = numberField(this, US_LIMIT_MIN, US_LIMIT_MAX);
    auto* hint = new wxStaticText(this, wxID_ANY, "(Increasing limits requires app restart)");

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    for (wxWindow* w :
         {static_cast<wxWindow*>(bgColorLabel), static_cast<wxWindow*>(bgColorPicker),
          static_cast<wxWindow*>(maxAtomsLabel), static_cast<wxWindow*>(maxAtomsText),
          static_cast<wxWindow*>(maxBondsLabel), static_cast<wxWindow*>(maxBondsText)}) {
        grid->Add(w, cellFlags());
    }
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid);
    box->Add(hint, cellFlags());
    box->Add(smallHydrogensCheckBox, cellFlags());
    SetSizerAndFit(box);

    bgColorPicker->Bind(wxEVT_COLOURPICKER_CHANGED, &PrefsPageGeneralPanel::ChangedBgColor, this);
    // This runs on every keystroke. Text that does not parse leaves the limit unchanged, but the
    // settings are still applied.
    maxAtomsText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        ChangedLimit(maxAtomsText, tempSettings->maxAtoms);
    });
    maxBondsText->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        ChangedLimit(maxBondsText, tempSettings->maxBonds);
    });
    // ChangedUseMarkdown is the handler for the small-hydrogens box.
    smallHydrogensCheckBox->Bind(wxEVT_CHECKBOX, &PrefsPageGeneralPanel::ChangedUseMarkdown, this);
}

bool PrefsPageGeneralPanel::TransferDataToWindow() {
    const glm::vec3& c = tempSettings->bgColor;
    bgColorPicker->SetColour(wxColour(toByte(c.r), toByte(c.g), toByte(c.b), 255));
    // ChangeValue sends no wxEVT_TEXT, so refreshing the fields does not run ChangedLimit or
    // UpdateSettings.
    maxAtomsText->ChangeValue(wxString::Format("%d", tempSettings->maxAtoms));
    maxBondsText->ChangeValue(wxString::Format("%d", tempSettings->maxBonds));
    smallHydrogensCheckBox->SetValue(tempSettings->smallHydrogens);
    return true;
}

bool PrefsPageGeneralPanel::TransferDataFromWindow() {
    // Edits are applied as they happen, so this applies the same tempSettings once more.
    preferences->UpdateSettings();
    return true;
}

void PrefsPageGeneralPanel::ChangedBgColor(wxColourPickerEvent& event) {
    const wxColour colour = event.GetColour();
    // Each picker byte is mapped into 0 to 1. For example, 3 becomes 3/255, and writeFraction
    // stores it exactly enough that toByte gets 3 back.
    tempSettings->bgColor =
        glm::vec3(colour.Red() / 255.0f, colour.Green() / 255.0f, colour.Blue() / 255.0f);
    preferences->UpdateSettings();
}

void PrefsPageGeneralPanel::ChangedLimit(wxTextCtrl* field, int32_t& limit) {
    // Empty or out-of-range text keeps the last valid limit.
    if (auto value = parseUnsigned(field->GetValue(), US_LIMIT_MIN, US_LIMIT_MAX))
        limit = static_cast<int32_t>(*value);
    preferences->UpdateSettings();
}

void PrefsPageGeneralPanel::ChangedUseMarkdown(wxCommandEvent& event) {
    tempSettings->smallHydrogens = event.IsChecked();
    preferences->UpdateSettings();
}

// ---- Shaping page ----

PrefsPageShapingPanel::PrefsPageShapingPanel(wxWindow* parent, Preferences* preferences)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      preferences(preferences), tempSettings(preferences->GetTempSettings()) {
    auto* label = new wxStaticText(this, wxID_ANY, "Sleep (0-100 ms)");
    // The field accepts 0 to US_SLEEP_MAX, the same range the constructor uses when it reads the
    // stored sleep value.
    sleepText = numberField(this, 0, US_SLEEP_MAX);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->Add(label, cellFlags());
    grid->Add(sleepText, cellFlags());
    SetSizerAndFit(grid);
    sleepText->Bind(wxEVT_TEXT, &PrefsPageShapingPanel::ChangedShapingSleep, this);
}

bool PrefsPageShapingPanel::TransferDataToWindow() {
    sleepText->ChangeValue(wxString::Format("%d", tempSettings->shapingSleep));
    return true;
}

bool PrefsPageShapingPanel::TransferDataFromWindow() {
    preferences->UpdateSettings();
    return true;
}

void PrefsPageShapingPanel::ChangedShapingSleep(wxCommandEvent&) {
    // As with the limits, text that does not parse keeps the previous sleep value, while the
    // settings are still applied and saved.
    if (auto value = parseUnsigned(sleepText->GetValue(), 0, US_SLEEP_MAX)) {
        tempSettings->shapingSleep = static_cast<int32_t>(*value);
    }
    preferences->UpdateSettings();
}
