// The main window as it comes up: title, status line, menus, toolbar, geometry and the file
// named on the command line.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

#include "app/CommandLine.h"
#include "gui/support/GuiTest.h"
#include "ui/FrameChemistry.h"

using namespace kvtest;

namespace {

// Expected state of one menu item; an empty label marks a stock item, whose text is only required
// to be non-empty and whose missing accelerator is not checked.
struct MenuCase {
    int id;
    std::string label; // without mnemonic and accelerator
    int key;           // accelerator key code, 0 for none
    int flags;         // accelerator modifiers
    std::string help;
    wxItemKind kind;
};

} // namespace

TEST_F(FrameTest, StartsEmptyWithReadyStatusAndModelSummary) {
    EXPECT_EQ(title(), "New - Korvane");
    const std::vector<std::string> fields = statusFields();
    // Five fields: a message first, then the four summary lines of the model.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0], "Ready to build");
    const std::vector<std::string> info = f->model->getInfo();
    ASSERT_EQ(info.size(), 4u);
    // Fields 1 to 4 mirror getInfo in order, so field i + 1 holds info[i].
    for (size_t i = 0; i < info.size(); ++i) {
        EXPECT_EQ(fields[i + 1], info[i]) << "field " << i + 1;
    }
    EXPECT_TRUE(f->filename.empty());
    EXPECT_FALSE(f->commandProcessor->CanUndo());
    // The radio item of the model's view model is the checked one.
    EXPECT_TRUE(menuChecked(ID_VIEW_MODEL_SF + static_cast<int>(f->model->molModel.load())));
    EXPECT_FALSE(menuChecked(ID_VIEW_MODEL_SF));

    // The usual widths, widened where the mass and the counts at the largest limits need more
    // (status_fields.cpp checks that they fit).
    const int widths[5] = {-1, 150, 150, 100, 100};
    EXPECT_EQ(f->GetStatusBar()->GetStatusWidth(0), -1);
    EXPECT_EQ(f->GetStatusBar()->GetStatusWidth(1), 150) << "an empty formula fits";
    // Fields 2 to 4 need only be at least this wide; field 1 must be exactly 150.
    for (int i = 2; i < 5; ++i) {
        EXPECT_GE(f->GetStatusBar()->GetStatusWidth(i), widths[i]) << "field " << i;
    }
}

TEST_F(FrameTest, MenuBarFollowsTheTable) {
    wxMenuBar* bar = f->GetMenuBar();
    // The long-standing menus keep their places; Calculate comes after them.
    const std::vector<std::string> titles = {"File",  "Edit",    "Select", "View",
                                             "Tools", "Windows", "Help",   "Calculate"};
    // Exactly eight menus, in this order, with Calculate last.
    ASSERT_EQ(bar->GetMenuCount(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabelText(i).utf8_string(), titles[i]);
        // GetMenuLabelText strips the mnemonic while GetMenuLabel keeps the '&', so the second
        // check finds it.
        EXPECT_NE(bar->GetMenuLabel(i).Find('&'), wxNOT_FOUND) << titles[i] << " has a mnemonic";
    }

    const std::vector<MenuCase> cases = {
        {wxID_SAVEAS, "Save As...", 'S', wxACCEL_CTRL | wxACCEL_SHIFT,
         "Save the current molecule as", wxITEM_NORMAL},
        {ID_EDIT_DELETE, "Delete", WXK_DELETE, wxACCEL_NORMAL, "Delete selection", wxITEM_NORMAL},
        {ID_SELECT_ALL_DE, "Deselect All", 'A', wxACCEL_CTRL | wxACCEL_SHIFT, "Deselect all",
         wxITEM_NORMAL},
        {ID_SELECT_FREEFORM, "Free-form", 'F', wxACCEL_NORMAL, "Free-form selection", wxITEM_CHECK},
        {ID_VIEW_RESET, "Reset", 'R', wxACCEL_NORMAL, "Reset to default view", wxITEM_NORMAL},
        {wxID_ZOOM_IN, "Zoom in", '+', wxACCEL_NORMAL, "Zoom in", wxITEM_NORMAL},
        {wxID_ZOOM_OUT, "Zoom out", '-', wxACCEL_NORMAL, "Zoom out", wxITEM_NORMAL},
        {ID_VIEW_MODEL_SF, "Space-filling", 0, 0, "Change to space-filling view model",
         wxITEM_RADIO},
        {ID_VIEW_MODEL_BS, "Ball-and-stick", 0, 0, "Change to ball-and-stick view model",
         wxITEM_RADIO},
        {ID_VIEW_MODEL_ST, "Sticks", 0, 0, "Change to sticks view model", wxITEM_RADIO},
        {ID_TOOL_SHAPING, "Shaping", 'S', wxACCEL_NORMAL, "Start or stop shaping", wxITEM_CHECK},
        {ID_TOOL_HYDROGENATE, "Hydrogenate", 'H', wxACCEL_NORMAL, "Add hydrogens automatically",
         wxITEM_NORMAL},
        {ID_TOOL_SCREENSHOT, "Screenshot", 'T', wxACCEL_NORMAL, "Save a screenshot", wxITEM_NORMAL},
        {ID_TOOL_CENTER, "Center", 'C', wxACCEL_NORMAL, "Center molecule", wxITEM_NORMAL},
        {ID_WINDOW_CLOSE_ALL, "Close All", 0, 0, "Close all windows", wxITEM_NORMAL},
        {ID_WINDOW_ELEMENTS, "Elements", 0, 0, "Open the elements window", wxITEM_CHECK},
        {ID_WINDOW_CONTROLS, "Controls", 0, 0, "Open the controls window", wxITEM_CHECK},
        {ID_WINDOW_INSERT, "Insert", 0, 0, "Open the insert window", wxITEM_CHECK},
        {ID_WINDOW_SHAPING, "Shaping", 0, 0, "Open the shaping window", wxITEM_CHECK},
        {ID_HELP_TUTORIAL, "Tutorial", 0, 0, "Show tutorial", wxITEM_CHECK},
        {ID_HELP_WHATSNEW, "What's new", 0, 0, "Show what's new", wxITEM_NORMAL},
        {ID_HELP_LICENSE, "License", 0, 0, "Show license", wxITEM_NORMAL},
        {wxID_ABOUT, "About", WXK_F1, wxACCEL_NORMAL, "Show about dialog", wxITEM_NORMAL},
        {wxID_NEW, "", 0, 0, "Create a new molecule", wxITEM_NORMAL},
        {wxID_OPEN, "", 0, 0, "Load an existing molecule", wxITEM_NORMAL},
        {wxID_SAVE, "", 0, 0, "Save the current molecule", wxITEM_NORMAL},
        {wxID_PREFERENCES, "", 0, 0, "Open the preferences window", wxITEM_NORMAL},
        {wxID_SELECTALL, "", 0, 0, "Select all", wxITEM_NORMAL},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE("menu item " + std::to_string(c.id));
        // FindItem searches every menu of the bar, so ids must be unique across menus.
        wxMenuItem* item = bar->FindItem(c.id);
        ASSERT_NE(item, nullptr);
        if (!c.label.empty()) {
            EXPECT_EQ(item->GetItemLabelText().utf8_string(), c.label);
        } else {
            // Stock items carry the toolkit's own label.
            EXPECT_FALSE(item->GetItemLabelText().empty());
        }
        EXPECT_EQ(item->GetHelp().utf8_string(), c.help);
        EXPECT_EQ(item->GetKind(), c.kind);
        if (c.key != 0) {
            // GetAccel returns a new entry the caller owns, hence the unique_ptr in both branches.
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            ASSERT_NE(accel, nullptr);
            EXPECT_EQ(accel->GetKeyCode(), c.key);
            EXPECT_EQ(accel->GetFlags(), c.flags);
        } else if (c.label.empty() == false) {
            EXPECT_EQ(std::unique_ptr<wxAcceleratorEntry>(item->GetAccel()), nullptr);
        }
    }
    // Mnemonics: the Tools, Windows and Help items have one, the others none.
    for (int id :
         std::vector<int>{ID_TOOL_SHAPING, ID_WINDOW_ELEMENTS, ID_HELP_TUTORIAL, wxID_ABOUT}) {
        // Find returning 0 means the '&' is the first character, so the mnemonic is the label's
        // first letter.
        EXPECT_EQ(bar->FindItem(id)->GetItemLabel().Find('&'), 0) << id;
    }
    for (int id : std::vector<int>{ID_EDIT_DELETE, ID_VIEW_RESET, ID_TOOL_HYDROGENATE,
                                   ID_WINDOW_CLOSE_ALL}) {
        EXPECT_EQ(bar->FindItem(id)->GetItemLabel().Find('&'), wxNOT_FOUND) << id;
    }
}

TEST_F(FrameTest, ToolBarHoldsTheTenToolsInOrder) {
    struct ToolCase {
        int id;
        std::string label;
        wxItemKind kind;
        std::string shortHelp;
        std::string longHelp;
    };
    const std::vector<ToolCase> tools = {
        {wxID_NEW, "New", wxITEM_NORMAL, "New", "Create a new molecule"},
        {wxID_OPEN, "Open", wxITEM_NORMAL, "Open", "Load an existing molecule"},
        {wxID_SAVE, "Save", wxITEM_NORMAL, "Save", "Save the current molecule"},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {wxID_UNDO, "Undo", wxITEM_NORMAL, "Undo", "Undo last action"},
        {wxID_REDO, "Redo", wxITEM_NORMAL, "Redo", "Redo last action"},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {wxID_ZOOM_IN, "Zoom in", wxITEM_NORMAL, "", ""},
        {wxID_ZOOM_OUT, "Zoom out", wxITEM_NORMAL, "", ""},
        {wxID_SEPARATOR, "", wxITEM_SEPARATOR, "", ""},
        {ID_SELECT_FREEFORM, "Free-form", wxITEM_CHECK, "Free-form", "Free-form selection"},
        {ID_WINDOW_ELEMENTS, "Elements", wxITEM_CHECK, "Elements", "Open the elements window"},
        {ID_TOOL_SHAPING, "Shaping", wxITEM_CHECK, "Shaping", "Start or stop shaping"},
        // Beyond the ten long-standing tools.
        {ID_TOOL_CLEANUP, "Clean up", wxITEM_CHECK, "Clean up",
         "Minimise the energy with a force field; start or stop"},
    };
    wxToolBar* bar = f->toolBar;
    // The count includes the three separators: fourteen positions in all.
    ASSERT_EQ(bar->GetToolsCount(), tools.size());
    EXPECT_EQ(bar->GetToolBitmapSize(), wxSize(24, 24));
    for (size_t i = 0; i < tools.size(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        SCOPED_TRACE("tool " + std::to_string(i));
        // Separators carry no id, label or bitmap, so only their kind is checked.
        if (tools[i].kind == wxITEM_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), tools[i].id);
        EXPECT_EQ(tool->GetLabel().utf8_string(), tools[i].label);
        EXPECT_EQ(tool->GetKind(), tools[i].kind);
        EXPECT_EQ(tool->GetShortHelp().utf8_string(), tools[i].shortHelp);
        EXPECT_EQ(tool->GetLongHelp().utf8_string(), tools[i].longHelp);
        // Every real tool needs a valid 24x24 bitmap with an alpha channel.
        const wxBitmap bitmap = tool->GetNormalBitmap();
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(24, 24));
        EXPECT_TRUE(bitmap.ConvertToImage().HasAlpha());
    }
    // Save As is reachable from the menu only.
    EXPECT_EQ(bar->FindById(wxID_SAVEAS), nullptr);
    // One icon of 512x512 pixels.
    ASSERT_EQ(f->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(f->GetIcons().GetIconByIndex(0).GetWidth(), 512);
    EXPECT_EQ(f->GetIcons().GetIconByIndex(0).GetHeight(), 512);
}

TEST(FrameGeometry, RestoresStoredPositionAndSizeOrTheDefaults) {
    // Defaults when nothing is stored.
    Frame* f = openFrame();
    // With an empty store the frame opens at (300, 100), 1300 by 800, not maximized.
    EXPECT_EQ(f->GetPosition(), wxPoint(300, 100));
    EXPECT_EQ(f->GetSize(), wxSize(1300, 800));
    EXPECT_FALSE(f->IsMaximized());
    closeFrame();

    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/frame/x", 40);
    config->Write("/frame/y", 30);
    config->Write("/frame/width", 900);
    config->Write("/frame/height", 650);
    // Flushed so the next frame reads the written geometry back from the store.
    flushConfig();
    f = openFrame();
    EXPECT_EQ(f->GetPosition(), wxPoint(40, 30));
    EXPECT_EQ(f->GetSize(), wxSize(900, 650));
    closeFrame();
    // Emptied so later tests see the defaults again.
    clearConfig();
}

TEST(FrameCommandLine, LoadsTheFileOnceShownAndOutsideTheHistory) {
    clearDialogs();
    Frame* f = openFrame(fixture("ethanol.kv"));
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(f->model->bonds.size(), 8u);
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
    EXPECT_EQ(statusText(), "Loaded ethanol.kv");
    EXPECT_EQ(f->filename, fixture("ethanol.kv"));
    // Loading the command-line file is no edit: nothing to undo and no dialog.
    EXPECT_FALSE(f->commandProcessor->CanUndo());
    EXPECT_TRUE(seenDialogs().empty());
    closeFrame();

    // A file that cannot be read shows its message box and leaves the new molecule empty.
    f = openFrame(tempDir() + "/missing.kv");
    EXPECT_TRUE(f->model->atoms.empty());
    EXPECT_EQ(title(), "New - Korvane");
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].title, "Error");
    EXPECT_EQ(seenDialogs()[0].message, "Cannot open this file:\n\n" + tempDir() + "/missing.kv");
    closeFrame();
    // Cleared so later frames open without loading a file.
    wxGetApp().fileToLoad.clear();
}

TEST(FrameCommandLine, ParsesSwitchesAndKeepsOnlyTheFirstFile) {
    struct Case {
        std::vector<std::string> args;
        bool proceeds;
        std::string file;
    };
    const std::vector<Case> cases = {
        {{}, true, ""},
        {{"a.kv"}, true, "a.kv"},
        {{"first.kv", "second.kv"}, true, "first.kv"},
        {{"-v"}, false, ""},
        {{"--version"}, false, ""},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name, as parse expects.
        std::vector<const char*> argv = {"korvane"};
        for (const std::string& a : c.args) {
            argv.push_back(a.c_str());
        }
        const CommandLine line = CommandLine::parse(static_cast<int>(argv.size()), argv.data());
        App& app = wxGetApp();
        // Preset to a stale name so each proceeding case proves useCommandLine overwrites it, with
        // the empty string when no file is given; only the first file is kept.
        app.fileToLoad = "stale";
        ASSERT_TRUE(line.error.empty()) << line.error;
        // The version switches, short or long, stop the start; nothing is checked about the file
        // then.
        EXPECT_EQ(app.useCommandLine(line), c.proceeds);
        if (c.proceeds) {
            EXPECT_EQ(app.fileToLoad, c.file);
        }
    }
    wxGetApp().fileToLoad.clear();
}

TEST(FrameFirstStart, OpensTheFourToolWindowsAndOffersTheTutorial) {
    clearDialogs();
    // The queued cancel answers the tutorial question, so the tutorial window stays closed.
    answerCancel(); // "Start tutorial?"
    Frame* f = openFrame("", true);
    // The wait's result is left unchecked; the size assertion right after catches a missing
    // dialog.
    waitFor([] { return !seenDialogs().empty(); }, 3000);
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].message, "Start tutorial?");
    // On a first start all four tool windows open and their Windows menu items are checked.
    for (int id : std::vector<int>{ID_WINDOW_ELEMENTS, ID_WINDOW_CONTROLS, ID_WINDOW_INSERT,
                                   ID_WINDOW_SHAPING}) {
        EXPECT_NE(f->getWindow(id), nullptr) << id;
        EXPECT_TRUE(menuChecked(id)) << id;
    }
    EXPECT_EQ(f->getWindow(ID_HELP_TUTORIAL), nullptr);
    // The elements window closes; the next start restores the other three only.
    f->showWindow(ID_WINDOW_ELEMENTS, false);
    closeFrame();

    clearDialogs();
    f = openFrame();
    EXPECT_TRUE(seenDialogs().empty());
    EXPECT_EQ(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);
    for (int id : std::vector<int>{ID_WINDOW_CONTROLS, ID_WINDOW_INSERT, ID_WINDOW_SHAPING}) {
        EXPECT_NE(f->getWindow(id), nullptr) << id;
    }
    closeFrame();
    clearConfig();
}

// On an account where the program never ran, the store's directory does not exist yet; what the
// window stores before its first close (recent files after a save, export settings) must reach
// the disk instead of failing with the toolkit's "can't open user configuration file".
TEST(FrameFirstStart, TheStoreCanBeWrittenBeforeTheFirstClose) {
    // Any open frame is closed and the user data directory removed, as on an account where the
    // program never ran.
    closeFrame();
    const std::string dir = wxStandardPaths::Get().GetUserDataDir().utf8_string();
    std::filesystem::remove_all(dir);
    App& app = wxGetApp();
    app.fileToLoad.clear();
    // The frame is built directly and kept in app.frame so closeFrame can destroy it afterwards.
    app.frame = new Frame();
    wxConfigBase* store = wxConfigBase::Get();
    store->Write("/qa/written", 1L);
    // Flush must succeed and must have created the missing directory.
    EXPECT_TRUE(store->Flush());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // The probe entry is removed so it does not reach later tests.
    store->DeleteEntry("/qa/written");
    closeFrame();
}

TEST(FrameExceptions, MessagesGoToTheirStreamsAndEndTheMainLoop) {
    App& app = wxGetApp();
    struct Case {
        std::function<void()> raise;
        std::string out;
        std::string err;
    };
    // A Duplicate config error is printed to stdout, the others to stderr, each followed by a
    // newline; every case must end the main loop.
    const std::vector<Case> cases = {
        {[] { throw std::runtime_error("Cannot open file"); }, "", "Cannot open file\n"},
        {[] {
             throw KV::ConfigError(KV::ConfigError::Kind::Duplicate,
                                   "Element is already present: Element h 1 0x0 1 1");
         },
         "Element is already present: Element h 1 0x0 1 1\n", ""},
        {[] { throw KV::ConfigError(KV::ConfigError::Kind::BadLine, "Bad line: Bond 4 C C 1"); },
         "", "Bad line: Bond 4 C C 1\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool goOn = true;
        try {
            c.raise();
        } catch (...) {
            // Called inside the catch block, while the thrown exception is still active.
            goOn = app.OnExceptionInMainLoop();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_FALSE(goOn);
    }
}
