// The preferences: what they read from the store, how the editor's fields change the live
// settings, that every change is stored and announced at once, and that the main window finds
// the values again after a restart.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/Preferences.h"

namespace {

// A plain window that counts the preference updates it receives.
class Receiver : public wxFrame {
  public:
    // Counts every preference update event it receives, so tests can tell exactly how many changes
    // were announced.
    Receiver() : wxFrame(nullptr, wxID_ANY, "receiver") {
        Bind(EVT_PREFERENCES_UPDATE, [this](wxCommandEvent&) { ++updates; });
    }
    int updates = 0;
};

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kvtest::closeFrame();
        // The same kind of store the main window installs, so a later window finds its file.
        if (!wxConfigBase::Get(false)) {
            wxConfigBase::Set(
                new wxFileConfig("", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_SUBDIR));
        }
        kvtest::clearConfig();
        // The directory is made so the store's file can be written before any window closes.
        wxFileName::Mkdir(wxStandardPaths::Get().GetUserDataDir(), 0777, wxPATH_MKDIR_FULL);
        receiver = new Receiver();
    }
    void TearDown() override {
        // The editor is dismissed before its owner is released, and the receiver is destroyed
        // after it.
        if (prefs) {
            prefs->dismiss();
            prefs.reset();
        }
        // Destroy defers deletion of a top-level window, so pumping lets it complete before the
        // next test.
        receiver->Destroy();
        kvtest::pump();
    }

    wxConfigBase* store() { return wxConfigBase::Get(); }

    // Opens the editor for the receiver and returns once both panels exist.
    void openEditor() {
        // An existing Preferences is kept, so showing again reuses the same object.
        if (!prefs) {
            prefs = std::make_unique<Preferences>();
        }
        prefs->show(receiver);
        // Waits up to 5000 ms for both panels to exist before returning.
        ASSERT_TRUE(kvtest::waitFor(
            [&] { return prefs->getGeneralPanel() && prefs->getShapingPanel(); }, 5000));
    }

    std::unique_ptr<Preferences> prefs;
    Receiver* receiver = nullptr;
};

// Empty store: background (0, 1, 1), both limits 1000000, no small hydrogens, pause 10.
TEST_F(PreferencesTest, EmptyStoreGivesDefaults) {
    Preferences p;
    const KV::Settings& s = p.GetSettings();
    EXPECT_EQ(s.bgColor.r, 0.0f);
    EXPECT_EQ(s.bgColor.g, 1.0f);
    EXPECT_EQ(s.bgColor.b, 1.0f);
    EXPECT_EQ(s.maxAtoms, 1000000);
    EXPECT_EQ(s.maxBonds, 1000000);
    EXPECT_FALSE(s.smallHydrogens);
    EXPECT_EQ(s.shapingSleep, 10);
}

TEST_F(PreferencesTest, StoredValuesAreReadAndUnusableOnesFallBack) {
    struct Case {
        const char* key;
        const char* stored;
        int expected; // for the integer keys
    };
    // Atom and bond limits accept 1 to 1000000, otherwise 1000000; 4294967296 and 99999999999 do
    // not fit 32 bits. The pause accepts 0 to 100, otherwise 10.
    const std::vector<Case> cases = {
        {US_MAX_ATOMS, "1", 1},
        {US_MAX_ATOMS, "1000000", 1000000},
        {US_MAX_ATOMS, "1000001", 1000000},
        {US_MAX_ATOMS, "0", 1000000},
        {US_MAX_ATOMS, "-5", 1000000},
        {US_MAX_ATOMS, "4294967296", 1000000},
        {US_MAX_ATOMS, "many", 1000000},
        {US_MAX_BONDS, "250", 250},
        {US_MAX_BONDS, "99999999999", 1000000},
        {US_SHAPING_SLEEP, "0", 0},
        {US_SHAPING_SLEEP, "100", 100},
        {US_SHAPING_SLEEP, "101", 10},
        {US_SHAPING_SLEEP, "-1", 10},
    };
    for (const Case& c : cases) {
        kvtest::clearConfig();
        store()->Write(c.key, wxString(c.stored));
        Preferences p;
        const KV::Settings& s = p.GetSettings();
        // Picks which setting to read by comparing the key strings.
        const int got = std::string(c.key) == US_MAX_ATOMS   ? s.maxAtoms
                        : std::string(c.key) == US_MAX_BONDS ? s.maxBonds
                                                             : s.shapingSleep;
        EXPECT_EQ(got, c.expected) << c.key << " = " << c.stored;
    }

    kvtest::clearConfig();
    store()->Write(US_BGCOLOR_R, 0.5);
    store()->Write(US_BGCOLOR_G, 7.0);
    store()->Write(US_BGCOLOR_B, wxString("blue"));
    store()->Write(US_SMALL_HYDROGENS, true);
    Preferences p;
    EXPECT_EQ(p.GetSettings().bgColor.r, 0.5f);
    EXPECT_EQ(p.GetSettings().bgColor.g, 1.0f) << "a colour component stays within 0..1";
    EXPECT_EQ(p.GetSettings().bgColor.b, 1.0f) << "not a number: the default";
    EXPECT_TRUE(p.GetSettings().smallHydrogens);
}

TEST_F(PreferencesTest, EditorShowsTheLiveValues) {
    store()->Write(US_MAX_ATOMS, 123L);
    store()->Write(US_MAX_BONDS, 456L);
    store()->Write(US_SHAPING_SLEEP, 7L);
    store()->Write(US_SMALL_HYDROGENS, true);
    // A red of 128 / 255 must show as byte 128 in the picker.
    store()->Write(US_BGCOLOR_R, 128 / 255.0);
    store()->Write(US_BGCOLOR_G, 0.0);
    store()->Write(US_BGCOLOR_B, 1.0);
    openEditor();
    PrefsPageGeneralPanel* general = prefs->getGeneralPanel();
    EXPECT_EQ(general->maxAtomsText->GetValue(), "123");
    EXPECT_EQ(general->maxBondsText->GetValue(), "456");
    EXPECT_TRUE(general->smallHydrogensCheckBox->GetValue());
    EXPECT_EQ(general->bgColorPicker->GetColour(), wxColour(128, 0, 255));
    EXPECT_EQ(prefs->getShapingPanel()->sleepText->GetValue(), "7");
    EXPECT_EQ(receiver->updates, 0) << "showing values is no change";
}

TEST_F(PreferencesTest, TypingIntoThePauseAppliesStoresAndAnnouncesEveryDigit) {
    openEditor();
    wxTextCtrl* sleep = prefs->getShapingPanel()->sleepText;
    // Cleared before taking the count, so only the typed digits are counted.
    sleep->Clear();
    const int before = receiver->updates;
    sleep->WriteText("2");
    // Each digit is applied, stored and announced at once: "2" gives 2, then "5" makes the text
    // "25" and the value 25.
    EXPECT_EQ(prefs->GetSettings().shapingSleep, 2);
    EXPECT_EQ(store()->ReadLong(US_SHAPING_SLEEP, -1), 2);
    EXPECT_EQ(receiver->updates, before + 1);
    sleep->WriteText("5");
    EXPECT_EQ(prefs->GetSettings().shapingSleep, 25);
    EXPECT_EQ(store()->ReadLong(US_SHAPING_SLEEP, -1), 25);
    EXPECT_EQ(receiver->updates, before + 2);
}

// Unusable text keeps the previous value: "" and "0" keep 500; "1000001", "4294967295" and "12a"
// keep the 1000000 of the case before; " 7" with its space keeps 1. The store ends with the last
// usable values.
TEST_F(PreferencesTest, LimitFieldsKeepTheLastUsableValue) {
    openEditor();
    PrefsPageGeneralPanel* general = prefs->getGeneralPanel();
    struct Case {
        wxTextCtrl* field;
        const char* text;
        // Pointer to the Settings member that this field sets.
        int32_t KV::Settings::*member;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {general->maxAtomsText, "500", &KV::Settings::maxAtoms, 500},
        {general->maxAtomsText, "", &KV::Settings::maxAtoms, 500},
        {general->maxAtomsText, "0", &KV::Settings::maxAtoms, 500},
        {general->maxAtomsText, "1000000", &KV::Settings::maxAtoms, 1000000},
        {general->maxAtomsText, "1000001", &KV::Settings::maxAtoms, 1000000},
        {general->maxAtomsText, "4294967295", &KV::Settings::maxAtoms, 1000000},
        {general->maxAtomsText, "12a", &KV::Settings::maxAtoms, 1000000},
        {general->maxBondsText, "1", &KV::Settings::maxBonds, 1},
        {general->maxBondsText, "-3", &KV::Settings::maxBonds, 1},
        {general->maxBondsText, " 7", &KV::Settings::maxBonds, 1},
    };
    for (const Case& c : cases) {
        const int before = receiver->updates;
        // SetValue, unlike ChangeValue, sends the text event that applies the edit.
        c.field->SetValue(c.text);
        EXPECT_EQ(prefs->GetSettings().*c.member, c.expected) << '"' << c.text << '"';
        EXPECT_EQ(receiver->updates, before + 1) << "every edit still updates";
    }
    EXPECT_EQ(store()->ReadLong(US_MAX_ATOMS, -1), 1000000);
    EXPECT_EQ(store()->ReadLong(US_MAX_BONDS, -1), 1);
}

TEST_F(PreferencesTest, ColourAndSmallHydrogensAreStored) {
    openEditor();
    PrefsPageGeneralPanel* general = prefs->getGeneralPanel();
    // SetColour sends no event, so the picker event is built and processed by hand, as a user's
    // pick would be.
    wxColourPickerEvent picked(general->bgColorPicker, general->bgColorPicker->GetId(),
                               wxColour(128, 0, 255));
    general->bgColorPicker->SetColour(picked.GetColour());
    general->bgColorPicker->GetEventHandler()->ProcessEvent(picked);
    // FLOAT_EQ because the stored double comes from the float 128 / 255.0f.
    EXPECT_FLOAT_EQ(store()->ReadDouble(US_BGCOLOR_R, -1), 128 / 255.0f);
    EXPECT_EQ(store()->ReadDouble(US_BGCOLOR_G, -1), 0.0);
    EXPECT_EQ(store()->ReadDouble(US_BGCOLOR_B, -1), 1.0);

    general->smallHydrogensCheckBox->SetValue(true);
    // As with the picker, the checkbox event is sent by hand after setting the value.
    wxCommandEvent toggled(wxEVT_CHECKBOX, general->smallHydrogensCheckBox->GetId());
    toggled.SetInt(1);
    general->smallHydrogensCheckBox->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_TRUE(prefs->GetSettings().smallHydrogens);
    EXPECT_TRUE(store()->ReadBool(US_SMALL_HYDROGENS, false));

    // Reopening shows the same colour: a component divided by 255 and scaled back truncates
    // to itself for every byte.
    prefs->dismiss();
    openEditor();
    EXPECT_EQ(prefs->getGeneralPanel()->bgColorPicker->GetColour(), wxColour(128, 0, 255));
    // For every byte v, v / 255.0f written into the settings and shown again must give back
    // exactly v in the picker.
    for (int v = 0; v < 256; ++v) {
        prefs->GetTempSettings()->bgColor = glm::vec3(v / 255.0f, 0.0f, 0.0f);
        prefs->getGeneralPanel()->TransferDataToWindow();
        ASSERT_EQ(prefs->getGeneralPanel()->bgColorPicker->GetColour().Red(), v);
    }
}

// Every byte of every component comes back from the store exactly as picked, as after a restart.
TEST_F(PreferencesTest, EveryPickedColourSurvivesARestart) {
    openEditor();
    wxColourPickerCtrl* picker = prefs->getGeneralPanel()->bgColorPicker;
    auto pick = [&](const wxColour& colour) {
        wxColourPickerEvent picked(picker, picker->GetId(), colour);
        picker->SetColour(colour);
        picker->GetEventHandler()->ProcessEvent(picked);
    };
    for (int v = 0; v < 256; ++v) {
        // The offsets 85 and 170 make the three components differ in each round, while each
        // component still takes every byte once.
        pick(wxColour(v, (v + 85) % 256, (v + 170) % 256));
        // A new Preferences reads only the store, as a restarted program would; its components
        // must equal byte / 255.0f exactly.
        Preferences restarted;
        const glm::vec3 c = restarted.GetSettings().bgColor;
        ASSERT_EQ(c.r, v / 255.0f) << v;
        ASSERT_EQ(c.g, ((v + 85) % 256) / 255.0f) << v;
        ASSERT_EQ(c.b, ((v + 170) % 256) / 255.0f) << v;
    }

    // The picker of the restarted program shows what was picked.
    pick(wxColour(3, 5, 6));
    // A new Preferences object then shows the colour read from the store.
    prefs->dismiss();
    prefs = std::make_unique<Preferences>();
    openEditor();
    EXPECT_EQ(prefs->getGeneralPanel()->bgColorPicker->GetColour(), wxColour(3, 5, 6));
}

// Components written by hand or by an earlier version are still read as numbers.
TEST_F(PreferencesTest, ColourComponentsWrittenAsAnyNumberAreRead) {
    // Strings are parsed as numbers, exponent form included; the blue of 2 ends up as 1.0.
    store()->Write(US_BGCOLOR_R, wxString("0.0117647"));
    store()->Write(US_BGCOLOR_G, wxString("1e-1"));
    store()->Write(US_BGCOLOR_B, wxString("2"));
    Preferences p;
    EXPECT_FLOAT_EQ(p.GetSettings().bgColor.r, 0.0117647f);
    EXPECT_FLOAT_EQ(p.GetSettings().bgColor.g, 0.1f);
    EXPECT_EQ(p.GetSettings().bgColor.b, 1.0f);
}

TEST_F(PreferencesTest, ShowingAgainReusesTheEditorAndStartsFromTheLiveValues) {
    openEditor();
    wxPreferencesEditor* first = prefs->getEditor();
    // ChangeValue sends no event, so the 99 never reaches the settings.
    prefs->getShapingPanel()->sleepText->ChangeValue("99"); // no event: not applied
    prefs->show(receiver);
    EXPECT_EQ(prefs->getEditor(), first);
    // Showing again keeps the same editor and refills the field from the live pause, still the
    // default 10.
    EXPECT_EQ(prefs->getShapingPanel()->sleepText->GetValue(), "10");
}

// The main window: settings changed in the editor are live for the worker and found again
// after a restart.
TEST(PreferencesFrame, ChangesReachTheWorkerAndSurviveARestart) {
    kvtest::clearDialogs();
    Frame* f = kvtest::openFrame();
    f->preferences->show(f);
    ASSERT_TRUE(kvtest::waitFor([&] { return f->preferences->getShapingPanel() != nullptr; }));
    f->preferences->getShapingPanel()->sleepText->SetValue("42");
    // The pause reaches the worker at once, without a restart.
    EXPECT_EQ(f->shaping->getSleep(), 42u) << "the main window copies the pause at once";
    f->preferences->getGeneralPanel()->maxAtomsText->SetValue("77");
    EXPECT_EQ(f->model->settings.maxAtoms, 77) << "the model reads the live record";

    kvtest::closeFrame();
    // The reopened frame reads both values back from the store, and its worker starts with the
    // stored pause.
    f = kvtest::openFrame();
    EXPECT_EQ(f->preferences->GetSettings().shapingSleep, 42);
    EXPECT_EQ(f->preferences->GetSettings().maxAtoms, 77);
    EXPECT_EQ(f->shaping->getSleep(), 42u);
    kvtest::closeFrame();
}

} // namespace

namespace {

// The drawing buffers are sized from the limits at start-up; a model grown past them after the
// limits were raised keeps being drawn (what does not fit is left out) instead of overrunning.
TEST(PreferencesFrame, RaisingTheLimitsWithoutRestartKeepsDrawing) {
    kvtest::clearDialogs();
    kvtest::closeFrame();
    // The small limits are stored before the frame opens, so its sphere maximum starts at 3.
    wxConfigBase::Get()->Write(US_MAX_ATOMS, 3L);
    wxConfigBase::Get()->Write(US_MAX_BONDS, 2L);
    Frame* f = kvtest::openFrame();
    ASSERT_EQ(f->model->getSphereMax(), 3);
    f->preferences->show(f);
    ASSERT_TRUE(kvtest::waitFor([&] { return f->preferences->getGeneralPanel() != nullptr; }));
    f->preferences->getGeneralPanel()->maxAtomsText->SetValue("40");
    f->preferences->getGeneralPanel()->maxBondsText->SetValue("40");
    // Raising the limit in the editor raises the model's sphere maximum at once.
    ASSERT_EQ(f->model->getSphereMax(), 40);

    KV::AtomPtr previous;
    // Twenty carbons 1.5 apart in a row, each bonded to the one before: 20 atoms and 19 bonds.
    for (int i = 0; i < 20; ++i) {
        auto atom = KV::Atom::create(f->model->findElementByName("C"),
                                     {static_cast<float>(i) * 1.5f, 0.0f, 0.0f});
        ASSERT_TRUE(f->model->addAtom(atom)) << i;
        if (previous) {
            ASSERT_TRUE(f->model->addBond(previous, atom, 1)) << i;
        }
        previous = atom;
    }
    f->model->selectAll();
    // Five refreshes with 40 ms of event pumping each; the test passes if the window is still
    // shown afterwards.
    for (int i = 0; i < 5; ++i) {
        f->canvas->Refresh(false);
        kvtest::pumpFor(40);
    }
    EXPECT_TRUE(f->IsShown());
    f->preferences->dismiss();
    kvtest::closeFrame();
    // The limits are deleted so later tests see the defaults.
    wxConfigBase::Get()->DeleteEntry(US_MAX_ATOMS);
    wxConfigBase::Get()->DeleteEntry(US_MAX_BONDS);
}

} // namespace
