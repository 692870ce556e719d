// Helpers for tests that drive the real main window in-process under X.
//
// Every GUI test executable gets a main() (GuiMain.cpp) that starts the toolkit without running
// its main loop, points HOME at a private temporary directory (so the per-user configuration
// store starts empty), and answers modal dialogs through a hook instead of showing them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "app/App.h"
#include "ui/Frame.h"

namespace kvtest {

// ---- the main window ----

// Creates the real Frame as the application does at start-up (App::frame is set), shows it and
// waits until its first show has been handled and queued calls have run. Unless firstStart is
// true the configuration store is marked as "closed normally before", so no tool windows open
// and no tutorial question is asked.
Frame* openFrame(const std::string& fileToLoad = "", bool firstStart = false);
// Closes the current frame as the user would (Close without force) and waits until the toolkit
// has destroyed it. Does nothing when there is none.
void closeFrame();
// The current frame, or null.
Frame* frame();

// ---- event pumping ----

// Dispatches everything pending: native events, queued calls and idle processing.
void pump();
// Pumps for the given time.
void pumpFor(int milliseconds);
// Pumps until cond() is true; false when it is still false after the timeout.
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 10000);
// The same as a test condition: pumps until cond() is true, or fails saying what did not happen
// in time. Use it as EXPECT_TRUE(eventually(...)) or ASSERT_TRUE(eventually(...)); a wait with a
// deadline instead of a fixed pause, so a busy machine only makes the test slower.
::testing::AssertionResult eventually(const std::function<bool()>& cond, const std::string& what,
                                      int timeoutMs = 10000);

// ---- simulated input ----
// Each returns once the X server has taken the input (the pointer is there, the button or key
// is down or up, as the program itself would read it) and the toolkit has handled the events it
// caused; a test fails when that does not happen in time.
void movePointer(wxUIActionSimulator& sim, wxPoint screen);
void pressButton(wxUIActionSimulator& sim, int button = wxMOUSE_BTN_LEFT);
void releaseButton(wxUIActionSimulator& sim, int button = wxMOUSE_BTN_LEFT);
void pressKey(wxUIActionSimulator& sim, int key);
void releaseKey(wxUIActionSimulator& sim, int key);

// ---- reading the window ----

std::string statusText(int field = 0);
std::vector<std::string> statusFields();
std::string title();
// Label (with mnemonic and accelerator) of a menu item of the frame's menu bar.
std::string menuLabel(int id);
bool menuChecked(int id);
bool toolToggled(int id);

// Sends a menu command to the frame, as choosing it would (check items toggle first).
void command(int id);
// Clicks a toolbar tool (check tools toggle first).
void toolClick(int id);

// ---- configuration store ----

// The global configuration store, flushed to disk; null when none has been created yet.
void flushConfig();
// Removes the per-user configuration file (and the store's cached contents).
void clearConfig();
// Full path of the per-user configuration file.
std::string configFile();

// ---- modal dialogs ----

struct SeenDialog {
    std::string kind;    // "message", "file", "text" or "other"
    std::string title;   // caption
    std::string message; // message text (message boxes) or shown text (text dialogs)
};

// Scripted answer for the next modal dialog: returns the dialog's result.
using DialogAnswer = std::function<int(wxDialog&)>;
void answerNext(DialogAnswer answer);
// The next file dialog ends with OK and the given path.
void answerFile(const std::string& path);
// The next dialog is cancelled.
void answerCancel();
// Dialogs seen since the last clearDialogs(). Unscripted message boxes are answered with OK (a
// yes/no question with No), other unscripted dialogs are cancelled.
const std::vector<SeenDialog>& seenDialogs();
void clearDialogs();

// ---- files ----

// A private scratch directory of this test process (removed at exit).
std::string tempDir();
// Path of a file in tests/fixtures.
std::string fixture(const std::string& name);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// A test that starts with a freshly opened main window and closes it afterwards.
class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    Frame* f = nullptr;
};

} // namespace kvtest
