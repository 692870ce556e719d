/*
 * Runs the GUI tests and gives them shared helpers. main points HOME at a fresh temporary
 * directory, starts the toolkit without its own main loop, installs a file-backed settings store,
 * and runs every test inside one active event loop while a modal-dialog hook is registered.
 * Helpers drive the main window with built menu and toolbar events, pump that loop, and wait on
 * conditions with timeouts, including waits for simulated input to show in the X server's state.
 * The hook answers each dialog from a first-in, first-out queue that answerNext, answerFile and
 * answerCancel fill, and it records every dialog in seen. FrameTest opens a fresh window before
 * each test and closes it after.
 */
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gdk/gdk.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "gui/support/GuiTest.h"
#include "ui/TextDialog.h"

namespace kvtest {
namespace {

// Per-process temporary home set by main. tempDir returns it, and it is deleted with everything
// under it when main exits.
std::string scratch;
// Answers are taken oldest first, one per modal dialog of any kind, whatever the answer was
// written for.
std::deque<DialogAnswer> answers;
std::vector<SeenDialog> seen;

// Answers modal dialogs without showing them; records what they would have shown.
class DialogHook : public wxModalDialogHook {
  protected:
    // Returns the dialog's result without showing it. Every dialog is recorded before any answer
    // is applied, so seenDialogs also lists dialogs that took the fallback.
    int Enter(wxDialog* dialog) override {
        SeenDialog d;
        d.title = dialog->GetTitle().utf8_string();
        // Unrecognised dialogs and file dialogs fall back to Cancel.
        int fallback = wxID_CANCEL;
        if (auto* m = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            d.kind = "message";
            d.title = m->GetCaption().utf8_string();
            d.message = m->GetMessage().utf8_string();
            // A question is answered "no": for the one about unsaved changes that is "Close
            // without saving", so a test that changed the molecule still closes its window.
            fallback = (m->GetMessageDialogStyle() & wxYES_NO) ? wxID_NO : wxID_OK;
        } else if (dynamic_cast<wxFileDialog*>(dialog)) {
            d.kind = "file";
            d.message = static_cast<wxFileDialog*>(dialog)->GetMessage().utf8_string();
        } else if (dynamic_cast<TextDialog*>(dialog)) {
            d.kind = "text";
            // The shown text comes from the dialog's text-control children. If there are several,
            // the last one read wins.
            for (wxWindow* child : dialog->GetChildren()) {
                if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
                    d.message = text->GetValue().utf8_string();
                }
            }
            fallback = wxID_OK;
        } else {
            d.kind = "other";
        }
        seen.push_back(d);
        // With no queued answer the fallback is returned, so a test that does not expect a dialog
        // still goes on.
        if (answers.empty()) {
            return fallback;
        }
        DialogAnswer answer = std::move(answers.front());
        answers.pop_front();
        return answer(*dialog);
    }
    void Exit(wxDialog*) override {}
};

// Empty names let wxFileConfig take the application's name. The file sits in the user's config
// directory, which is under the redirected HOME, and configFile builds its path with the same
// flags.
wxFileConfig* makeStore() {
    return new wxFileConfig("", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_SUBDIR);
}

} // namespace

Frame* frame() {
    return wxGetApp().frame;
}

// Dispatch stops after 1000 events, so a source that keeps posting cannot hang a test. Pending
// events and one idle round follow. Work that takes time needs pumpFor or waitFor.
void pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int i = 0; i < 1000 && loop && loop->Pending(); ++i) {
        loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// The do-while pumps at least once even for zero milliseconds. The 5 ms sleeps give timers and
// worker threads time to move.
void pumpFor(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// The deadline is checked only after the condition, so the condition gets one last look after the
// time runs out. Returns false on timeout, with no assertion.
bool waitFor(const std::function<bool()>& cond, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        pump();
        if (cond()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

::testing::AssertionResult eventually(const std::function<bool()>& cond, const std::string& what,
                                      int timeoutMs) {
    if (waitFor(cond, timeoutMs)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "gave up after " << timeoutMs << " ms waiting for " << what;
}

namespace {

// Waits for the X server's state, then handles what it sent before. Asking the server is a
// round trip, and the server sends the events an input caused before its answer, so once the
// state shows, those events are in the toolkit's queue.
void awaitInput(const std::function<bool()>& serverState, const std::string& what) {
    EXPECT_TRUE(eventually(serverState, what, 5000));
    pump();
}

// Unknown button codes count as up, so a press of such a button waits out its timeout.
bool buttonDown(const wxMouseState& state, int button) {
    switch (button) {
    case wxMOUSE_BTN_LEFT:
        return state.LeftIsDown();
    case wxMOUSE_BTN_MIDDLE:
        return state.MiddleIsDown();
    case wxMOUSE_BTN_RIGHT:
        return state.RightIsDown();
    default:
        return false;
    }
}

// Used only in wait messages. Any button that is not left or right is named middle.
std::string buttonName(int button) {
    return button == wxMOUSE_BTN_LEFT ? "left" : button == wxMOUSE_BTN_RIGHT ? "right" : "middle";
}

} // namespace

// A one-pixel tolerance lets the wait end when the pointer lands next to the target.
void movePointer(wxUIActionSimulator& sim, wxPoint screen) {
    sim.MouseMove(screen);
    awaitInput(
        [&] {
            const wxPoint at = wxGetMousePosition();
            return std::abs(at.x - screen.x) <= 1 && std::abs(at.y - screen.y) <= 1;
        },
        "the pointer to reach (" + std::to_string(screen.x) + ", " + std::to_string(screen.y) +
            ")");
}

void pressButton(wxUIActionSimulator& sim, int button) {
    sim.MouseDown(button);
    awaitInput([&] { return buttonDown(wxGetMouseState(), button); },
               "the " + buttonName(button) + " button to go down");
}

void releaseButton(wxUIActionSimulator& sim, int button) {
    sim.MouseUp(button);
    awaitInput([&] { return !buttonDown(wxGetMouseState(), button); },
               "the " + buttonName(button) + " button to come up");
}

void pressKey(wxUIActionSimulator& sim, int key) {
    sim.KeyDown(key);
    awaitInput([&] { return wxGetKeyState(static_cast<wxKeyCode>(key)); },
               "key " + std::to_string(key) + " to go down");
}

void releaseKey(wxUIActionSimulator& sim, int key) {
    sim.KeyUp(key);
    awaitInput([&] { return !wxGetKeyState(static_cast<wxKeyCode>(key)); },
               "key " + std::to_string(key) + " to come up");
}

// Any current window is closed first, so only one exists. firstStart wipes all settings. Otherwise
// the maximized flag is written as false only if absent, and through a temporary store if no
// global one exists yet, so a kept setting survives. The wait for the first show has no result
// check, and pumpFor(50) lets layout settle.
Frame* openFrame(const std::string& fileToLoad, bool firstStart) {
    closeFrame();
    // The store's directory exists once the program has been closed normally.
    wxFileName::Mkdir(wxStandardPaths::Get().GetUserDataDir(), 0777, wxPATH_MKDIR_FULL);
    if (firstStart) {
        clearConfig();
    } else {
        wxConfigBase* store = wxConfigBase::Get(false);
        std::unique_ptr<wxFileConfig> own;
        if (!store) {
            own.reset(makeStore());
            store = own.get();
        }
        if (!store->HasEntry("/frame/maximized") && !store->HasGroup("/frame/maximized")) {
            store->Write("/frame/maximized", false);
        }
        store->Flush();
    }
    App& app = wxGetApp();
    app.fileToLoad = fileToLoad;
    app.frame = new Frame();
    // The file to load is set on both the application and the new window.
    app.frame->fileToLoad = fileToLoad;
    app.frame->Show();
    waitFor([&] { return app.frame->IsShownOnScreen() && !app.frame->firstShow; });
    pumpFor(50);
    return app.frame;
}

void closeFrame() {
    App& app = wxGetApp();
    Frame* f = app.frame;
    if (!f) {
        return;
    }
    // Close(false) lets the window ask about unsaved changes. The hook answers No, which closes
    // without saving. Leaving wxTopLevelWindows means the window has been destroyed.
    f->Close(false);
    waitFor([&] { return wxTopLevelWindows.Find(f) == nullptr; });
    // Cleared so that frame() never returns the destroyed window and the next closeFrame does
    // nothing.
    app.frame = nullptr;
    pump();
}

std::string statusText(int field) {
    return frame()->GetStatusBar()->GetStatusText(field).utf8_string();
}

std::vector<std::string> statusFields() {
    std::vector<std::string> out;
    wxStatusBar* bar = frame()->GetStatusBar();
    for (int i = 0; i < bar->GetFieldsCount(); ++i) {
        out.push_back(bar->GetStatusText(i).utf8_string());
    }
    return out;
}

std::string title() {
    return frame()->GetTitle().utf8_string();
}

std::string menuLabel(int id) {
    wxMenuItem* item = frame()->GetMenuBar()->FindItem(id);
    return item ? item->GetItemLabel().utf8_string() : std::string();
}

bool menuChecked(int id) {
    wxMenuItem* item = frame()->GetMenuBar()->FindItem(id);
    return item && item->IsCheckable() && item->IsChecked();
}

bool toolToggled(int id) {
    return frame()->toolBar->GetToolState(id);
}

// A built menu event does not change a checkable item. So the item is toggled here first (a radio
// item is always set on), and the new state goes in the event's int, as a real click would send.
void command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame());
    if (wxMenuItem* item = frame()->GetMenuBar()->FindItem(id); item && item->IsCheckable()) {
        bool now = item->IsRadio() ? true : !item->IsChecked();
        item->Check(now);
        event.SetInt(now ? 1 : 0);
    }
    frame()->ProcessWindowEvent(event);
    pump();
}

// Same for toggle tools. A missing or non-toggle tool sends 0.
void toolClick(int id) {
    wxToolBar* bar = frame()->toolBar;
    wxToolBarToolBase* tool = bar->FindById(id);
    bool checked = false;
    if (tool && tool->CanBeToggled()) {
        checked = !tool->IsToggled();
        bar->ToggleTool(id, checked);
    }
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(bar);
    event.SetInt(checked ? 1 : 0);
    bar->ProcessWindowEvent(event);
    pump();
}

void flushConfig() {
    if (wxConfigBase* store = wxConfigBase::Get(false)) {
        store->Flush();
    }
}

// Clears the in-memory entries and deletes the file, so the next window starts from default
// settings.
void clearConfig() {
    if (wxConfigBase* store = wxConfigBase::Get(false)) {
        store->DeleteAll();
    }
    std::filesystem::remove(configFile());
}

std::string configFile() {
    return wxFileConfig::GetLocalFileName(wxTheApp->GetAppName(),
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_SUBDIR)
        .utf8_string();
}

// answerFile casts the dialog to a file dialog, so it must be queued only for a file dialog.
void answerNext(DialogAnswer answer) {
    answers.push_back(std::move(answer));
}

void answerFile(const std::string& path) {
    answerNext([path](wxDialog& dialog) {
        static_cast<wxFileDialog&>(dialog).SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
}

void answerCancel() {
    answerNext([](wxDialog&) { return wxID_CANCEL; });
}

const std::vector<SeenDialog>& seenDialogs() {
    return seen;
}

void clearDialogs() {
    seen.clear();
    answers.clear();
}

std::string tempDir() {
    return scratch;
}

std::string fixture(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/" + name;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Dialogs seen in earlier tests are cleared before the window opens, so seenDialogs holds only
// this test's.
void FrameTest::SetUp() {
    clearDialogs();
    f = openFrame();
}

// Unused answers are dropped so they cannot answer the next test's dialogs.
void FrameTest::TearDown() {
    closeFrame();
    answers.clear();
}

} // namespace kvtest

int main(int argc, char** argv) {
    // Forces X11, because the input waits depend on round trips to the X server.
    gdk_set_allowed_backends("x11");
    testing::InitGoogleTest(&argc, argv);
    // Listing tests returns before any temporary directory or display is needed.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // test discovery needs no display
    }

    // Never touch the real user's settings: a private home for this process.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvgui-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which works because data() of a std::string is
    // writable.
    if (!mkdtemp(tmpl.data())) {
        return 1;
    }
    kvtest::scratch = tmpl;
    // Settings and recovery files then fall back to locations under the private home.
    setenv("HOME", tmpl.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // Recovery files live under the data home: each test process keeps its own.
    unsetenv("XDG_DATA_HOME");

    // A null handler turns off wx assertion handling, so a failed wx check neither stops the run
    // nor opens a dialog.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // Only the program name goes to the toolkit, so test flags never reach its command-line
    // parser.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        return 1;
    }
    // The target that is replaced is deleted, and logging goes to stderr instead of dialogs.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->SetAppName("Korvane");
    wxTheApp->SetAppDisplayName("Korvane");
    // Closing a test's window must not end the application.
    wxTheApp->SetExitOnFrameDelete(false);
    // The same kind of store the main window installs, so tests may read and write settings
    // before the first window exists (the toolkit's default store would be a different file).
    wxConfigBase::Set(kvtest::makeStore());

    int rc = 0;
    {
        // No MainLoop runs, so this loop is made active by hand for pump to find.
        wxGUIEventLoop loop;
        wxEventLoopBase::SetActive(&loop);
        kvtest::DialogHook hook;
        hook.Register();
        rc = RUN_ALL_TESTS();
        // The last window closes while the hook is still registered, so any dialog it raises is
        // still answered.
        kvtest::closeFrame();
        hook.Unregister();
        wxEventLoopBase::SetActive(nullptr);
    }
    wxEntryCleanup();
    std::filesystem::remove_all(kvtest::scratch);
    return rc;
}
