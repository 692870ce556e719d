// User preferences: the live settings, their store and the two-page editor.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <wx/panel.h>
#include <wx/preferences.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include "model/Settings.h"

class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxCommandEvent;
class wxTextCtrl;
class wxWindow;

// Keys of the per-user configuration store.
extern const char* const US_BGCOLOR_R;
extern const char* const US_BGCOLOR_G;
extern const char* const US_BGCOLOR_B;
extern const char* const US_MAX_ATOMS;
extern const char* const US_MAX_BONDS;
extern const char* const US_SMALL_HYDROGENS;
extern const char* const US_SHAPING_SLEEP;

// Accepted ranges. A limit above the maximum would wrap the signed settings or ask the
// renderer for buffers it cannot allocate, so the program could not start again.
constexpr unsigned US_LIMIT_MIN = 1;
constexpr unsigned US_LIMIT_MAX = 1000000;
constexpr unsigned US_SLEEP_MAX = 100;

class PrefsPageGeneralPanel;
class PrefsPageShapingPanel;

class Preferences {
  public:
    // Loads the settings from the configuration store; missing or unusable entries give
    // the defaults.
    Preferences();
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Opens the editor for `parent`, starting from the live settings.
    void show(wxWindow* parent);
    // Closes the editor if it exists.
    void dismiss();

    const KV::Settings& GetSettings() const { return settings; }
    KV::Settings* GetTempSettings() { return &tempSettings; }
    // Makes the edited copy live, tells the parent window and stores every key.
    void UpdateSettings();
    // The lock under which other threads read the live settings (the model's); the live record
    // is replaced while holding it.
    void setSettingsLock(std::mutex* lock) { settingsLock = lock; }

    // The editor, for inspection; null until the first show.
    wxPreferencesEditor* getEditor() const { return editor.get(); }
    // The pages' panels while the editor has them built, else null.
    PrefsPageGeneralPanel* getGeneralPanel() const { return generalPanel.get(); }
    PrefsPageShapingPanel* getShapingPanel() const { return shapingPanel.get(); }

  private:
    friend class PrefsPageGeneral;
    friend class PrefsPageShaping;

    wxWindow* parent = nullptr;
    std::unique_ptr<wxPreferencesEditor> editor;
    KV::Settings settings;
    KV::Settings tempSettings;
    std::mutex* settingsLock = nullptr;
    // The panels currently built by the editor, refreshed from the settings on every show.
    wxWeakRef<PrefsPageGeneralPanel> generalPanel;
    wxWeakRef<PrefsPageShapingPanel> shapingPanel;
};

// Parses a plain unsigned decimal number (digits only) within [min, max].
std::optional<unsigned> parseUnsigned(const wxString& text, unsigned min, unsigned max);

class PrefsPageGeneral : public wxStockPreferencesPage {
  public:
    explicit PrefsPageGeneral(Preferences* preferences)
        : wxStockPreferencesPage(Kind_General), preferences(preferences) {}
    wxWindow* CreateWindow(wxWindow* parent) override;

  private:
    Preferences* preferences;
};

class PrefsPageShaping : public wxStockPreferencesPage {
  public:
    explicit PrefsPageShaping(Preferences* preferences)
        : wxStockPreferencesPage(Kind_Advanced), preferences(preferences) {}
    wxString GetName() const override { return "Shaping"; }
    wxWindow* CreateWindow(wxWindow* parent) override;

  private:
    Preferences* preferences;
};

class PrefsPageGeneralPanel : public wxPanel {
  public:
    PrefsPageGeneralPanel(wxWindow* parent, Preferences* preferences);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void ChangedBgColor(wxColourPickerEvent& event);
    // A limit typed into `field`: kept in `limit` when it is a number in range.
    void ChangedLimit(wxTextCtrl* field, int32_t& limit);
    void ChangedUseMarkdown(wxCommandEvent& event);

    wxColourPickerCtrl* bgColorPicker;
    wxTextCtrl* maxAtomsText;
    wxTextCtrl* maxBondsText;
    wxCheckBox* smallHydrogensCheckBox;

  private:
    Preferences* preferences;
    KV::Settings* tempSettings;
};

class PrefsPageShapingPanel : public wxPanel {
  public:
    PrefsPageShapingPanel(wxWindow* parent, Preferences* preferences);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    void ChangedShapingSleep(wxCommandEvent& event);

    wxTextCtrl* sleepText;

  private:
    Preferences* preferences;
    KV::Settings* tempSettings;
};
