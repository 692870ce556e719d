// The main window's tool windows: which open on the first and on later starts, where they sit
// and how they follow the drawing area, and the ways of opening and closing them.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "ui/InsertWindow.h"
#include "ui/Tutorial.h"
#include "ui/TutorialWindow.h"

namespace {

// The four tool windows of the Window menu, in the order openIds must return them on a first
// start.
const std::vector<int> MENU_WINDOWS = {ID_WINDOW_ELEMENTS, ID_WINDOW_CONTROLS, ID_WINDOW_INSERT,
                                       ID_WINDOW_SHAPING};

// Where a tool window belongs: 20 pixels from the edges of the drawing area, whose right and
// bottom edges are the last pixel column and row.
wxPoint expectedPlace(Frame* f, int id, wxSize s) {
    // Worked example: a canvas at (100, 50) of 800 by 600 with a 200 by 100 window gives left =
    // 120, right = 100 + 800 - 1 - 200 - 20 = 679, top = 70 and bottom = 50 + 600 - 1 - 100 - 20 =
    // 529. Any other id, such as the tutorial's, is centred horizontally at the top.
    const wxPoint c = f->canvas->GetScreenPosition();
    const wxSize cs = f->canvas->GetSize();
    const int left = c.x + 20;
    const int right = c.x + cs.x - 1 - s.x - 20;
    const int top = c.y + 20;
    const int bottom = c.y + cs.y - 1 - s.y - 20;
    switch (id) {
    case ID_WINDOW_ELEMENTS:
        return {right, top};
    case ID_WINDOW_CONTROLS:
        return {left, top};
    case ID_WINDOW_INSERT:
        return {right, bottom};
    case ID_WINDOW_SHAPING:
        return {left, bottom};
    default:
        return {c.x + cs.x / 2 - s.x / 2, top};
    }
}

// A plain true or false for use in waitFor; expectPlaced reports each misplaced window separately.
bool allPlaced(Frame* f) {
    for (const auto& [id, window] : f->windows) {
        if (window->GetPosition() != expectedPlace(f, id, window->GetSize())) {
            return false;
        }
    }
    return true;
}

void expectPlaced(Frame* f) {
    for (const auto& [id, window] : f->windows) {
        EXPECT_EQ(window->GetPosition(), expectedPlace(f, id, window->GetSize()))
            << "window " << id;
    }
}

// Lists the ids in the frame's window container in its iteration order, and also expects each
// window to be shown.
std::vector<int> openIds(Frame* f) {
    std::vector<int> ids;
    for (const auto& entry : f->windows) {
        EXPECT_TRUE(entry.second->IsShown());
        ids.push_back(entry.first);
    }
    return ids;
}

bool askedAboutTutorial() {
    for (const kvtest::SeenDialog& d : kvtest::seenDialogs()) {
        // All three of kind, text and caption must match before a dialog counts as the tutorial
        // question.
        if (d.kind == "message" && d.message == "Start tutorial?" && d.title == "Tutorial") {
            return true;
        }
    }
    return false;
}

class ToolWindows : public ::testing::Test {
  protected:
    // Dialogs seen in an earlier test would otherwise count toward askedAboutTutorial.
    void SetUp() override { kvtest::clearDialogs(); }
    void TearDown() override { kvtest::closeFrame(); }

    // A later start after a run that ended with no tool window open.
    Frame* openWithoutWindows() {
        // The frame is closed first, because closing it writes the open windows to "/windows".
        // Deleting the group before closing would be overwritten. Get(false) creates no store when
        // none exists yet.
        kvtest::closeFrame();
        if (wxConfigBase* config = wxConfigBase::Get(false)) {
            config->DeleteGroup("/windows");
            config->Flush();
        }
        return kvtest::openFrame();
    }
};

TEST_F(ToolWindows, FirstStartOpensAllFourAtTheCornersAndOffersTheTutorial) {
    // The answer must be queued before opening, because the tutorial question is asked while the
    // frame starts.
    kvtest::answerCancel();
    Frame* f = kvtest::openFrame("", true);
    EXPECT_EQ(openIds(f), MENU_WINDOWS);
    for (int id : MENU_WINDOWS) {
        EXPECT_TRUE(kvtest::menuChecked(id)) << id;
    }
    EXPECT_TRUE(kvtest::toolToggled(ID_WINDOW_ELEMENTS));
    expectPlaced(f);
    EXPECT_TRUE(askedAboutTutorial());
    EXPECT_EQ(f->getWindow(ID_HELP_TUTORIAL), nullptr) << "the answer was Cancel";
    EXPECT_FALSE(f->tutorial->isActive());
}

TEST_F(ToolWindows, AcceptingTheTutorialOpensItAtTheTop) {
    // The unscripted question is answered OK, which starts the tutorial at step 1 of 8.
    Frame* f = kvtest::openFrame("", true); // unscripted message boxes are answered OK
    ASSERT_TRUE(askedAboutTutorial());
    auto* tutorial = dynamic_cast<TutorialWindow*>(f->getWindow(ID_HELP_TUTORIAL));
    ASSERT_NE(tutorial, nullptr);
    EXPECT_TRUE(f->tutorial->isActive());
    EXPECT_TRUE(kvtest::menuChecked(ID_HELP_TUTORIAL));
    EXPECT_EQ(tutorial->stepText->GetLabel().BeforeFirst(' '), "[1/8]");
    expectPlaced(f);
}

TEST_F(ToolWindows, LaterStartsRestoreOnlyTheWindowsLeftOpen) {
    kvtest::answerCancel();
    Frame* f = kvtest::openFrame("", true);
    // The tutorial is opened and three windows closed, so Insert and the tutorial are still open
    // when the frame closes.
    f->showWindow(ID_HELP_TUTORIAL, true);
    for (int id : {ID_WINDOW_ELEMENTS, ID_WINDOW_CONTROLS, ID_WINDOW_SHAPING}) {
        f->showWindow(id, false);
    }
    kvtest::pump();
    kvtest::closeFrame();

    wxConfigBase* config = wxConfigBase::Get();
    // Only Insert is stored, at index 0; no second entry exists.
    EXPECT_EQ(config->Read("/windows/0", ""), "Insert");
    EXPECT_FALSE(config->HasEntry("/windows/1")) << "the tutorial window is never stored";

    kvtest::clearDialogs();
    f = kvtest::openFrame();
    EXPECT_EQ(openIds(f), std::vector<int>{ID_WINDOW_INSERT});
    expectPlaced(f);
    EXPECT_TRUE(kvtest::seenDialogs().empty()) << "no tutorial question after the first run";
}

TEST_F(ToolWindows, StoredLabelsThatMatchNoWindowOpenNothing) {
    kvtest::openFrame();
    kvtest::closeFrame();
    wxConfigBase* config = wxConfigBase::Get();
    config->DeleteGroup("/windows");
    // Of these labels only "Shaping" names a tool window. "Close All" and "Tutorial" are other
    // menu labels and must open nothing.
    config->Write("/windows/0", "Shaping");
    config->Write("/windows/1", "Close All");
    config->Write("/windows/2", "Tutorial");
    config->Write("/windows/3", "Nonsense");
    config->Flush();
    Frame* f = kvtest::openFrame();
    EXPECT_EQ(openIds(f), std::vector<int>{ID_WINDOW_SHAPING});
    // Reading the list must leave the store's current path at the root, so that later relative
    // reads are unaffected.
    const wxString path = wxConfigBase::Get()->GetPath();
    EXPECT_TRUE(path.empty() || path == "/") << path;
}

TEST_F(ToolWindows, WindowsFollowTheDrawingAreaWhenTheFrameMovesOrResizes) {
    kvtest::answerCancel();
    Frame* f = kvtest::openFrame("", true);
    f->showWindow(ID_HELP_TUTORIAL, true);
    // Five windows: the four corner windows plus the tutorial, which is centred at the top.
    ASSERT_EQ(f->windows.size(), 5u);
    expectPlaced(f);

    const wxPoint before = f->GetPosition();
    f->Move(before.x + 40, before.y + 30);
    // Moving and resizing take effect asynchronously, so the test waits until the change has
    // arrived and every window has followed it.
    EXPECT_TRUE(kvtest::waitFor([&] { return f->GetPosition() != before && allPlaced(f); }));
    expectPlaced(f);

    const wxSize canvasBefore = f->canvas->GetSize();
    f->SetSize(f->GetSize() - wxSize(200, 120));
    EXPECT_TRUE(
        kvtest::waitFor([&] { return f->canvas->GetSize() != canvasBefore && allPlaced(f); }));
    expectPlaced(f);
}

TEST_F(ToolWindows, ToolAndMenuItemAgreeWithTheWindow) {
    Frame* f = openWithoutWindows();
    ASSERT_EQ(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);

    // The toolbar's check tool has toggled itself when its command arrives.
    f->toolBar->ToggleTool(ID_WINDOW_ELEMENTS, true);
    wxCommandEvent click(wxEVT_TOOL, ID_WINDOW_ELEMENTS);
    click.SetEventObject(f->toolBar);
    click.SetInt(1);
    f->toolBar->ProcessWindowEvent(click);
    kvtest::pump();
    wxWindow* elements = f->getWindow(ID_WINDOW_ELEMENTS);
    ASSERT_NE(elements, nullptr);
    EXPECT_TRUE(elements->IsShown());
    EXPECT_TRUE(kvtest::menuChecked(ID_WINDOW_ELEMENTS));

    // The title-bar button closes the window through its close event.
    elements->Close();
    kvtest::pump();
    EXPECT_EQ(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);
    EXPECT_FALSE(kvtest::menuChecked(ID_WINDOW_ELEMENTS));
    EXPECT_FALSE(kvtest::toolToggled(ID_WINDOW_ELEMENTS));

    // The menu item opens it again, and unticking it closes it.
    kvtest::command(ID_WINDOW_ELEMENTS);
    EXPECT_NE(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);
    EXPECT_TRUE(kvtest::toolToggled(ID_WINDOW_ELEMENTS));
    kvtest::command(ID_WINDOW_ELEMENTS);
    EXPECT_EQ(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);
    EXPECT_FALSE(kvtest::toolToggled(ID_WINDOW_ELEMENTS));
}

TEST_F(ToolWindows, CloseAllClosesEveryWindowAndEndsTheTutorial) {
    Frame* f = openWithoutWindows();
    for (int id : {ID_WINDOW_CONTROLS, ID_WINDOW_SHAPING, ID_HELP_TUTORIAL}) {
        f->showWindow(id, true);
    }
    f->model->addAtom(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    // With one atom added, advancing moves the tutorial to step 1. Close All must end it and reset
    // its step to 0.
    f->advanceTutorial();
    ASSERT_EQ(f->tutorial->getCurrent(), 1);

    kvtest::command(ID_WINDOW_CLOSE_ALL);
    EXPECT_TRUE(f->windows.empty());
    for (int id : {ID_WINDOW_CONTROLS, ID_WINDOW_SHAPING, ID_HELP_TUTORIAL}) {
        EXPECT_FALSE(kvtest::menuChecked(id)) << id;
    }
    EXPECT_FALSE(f->tutorial->isActive());
    EXPECT_EQ(f->tutorial->getCurrent(), 0);

    // A reopened tutorial starts from its first step.
    f->showWindow(ID_HELP_TUTORIAL, true);
    auto* tutorial = dynamic_cast<TutorialWindow*>(f->getWindow(ID_HELP_TUTORIAL));
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(tutorial->stepText->GetLabel().BeforeFirst(' '), "[1/8]");
}

TEST_F(ToolWindows, AReopenedWindowStartsAfresh) {
    Frame* f = openWithoutWindows();
    f->showWindow(ID_WINDOW_INSERT, true);
    auto* insert = dynamic_cast<InsertWindow*>(f->getWindow(ID_WINDOW_INSERT));
    ASSERT_NE(insert, nullptr);
    // A path is put into slot 0 and the window closed. The reopened window must be a new one, with
    // slot 0 empty.
    insert->setSlot(0, "/somewhere/ethene.kv");
    f->showWindow(ID_WINDOW_INSERT, false);
    kvtest::pump();
    EXPECT_EQ(f->getWindow(ID_WINDOW_INSERT), nullptr);
    f->showWindow(ID_WINDOW_INSERT, true);
    insert = dynamic_cast<InsertWindow*>(f->getWindow(ID_WINDOW_INSERT));
    ASSERT_NE(insert, nullptr);
    EXPECT_TRUE(insert->getPath(0).empty());
}

TEST_F(ToolWindows, UnknownIdentifiersOpenNothing) {
    Frame* f = openWithoutWindows();
    // None of these ids names a tool window. showWindow adds nothing, createWindow gives null, and
    // the shaping item is not ticked.
    for (int id : std::vector<int>{ID_WINDOW_CLOSE_ALL, ID_TOOL_SHAPING, ID_HELP_WHATSNEW, 0, -1}) {
        f->showWindow(id, true);
        EXPECT_EQ(f->createWindow(id), nullptr);
    }
    EXPECT_TRUE(f->windows.empty());
    EXPECT_FALSE(kvtest::menuChecked(ID_TOOL_SHAPING));
}

TEST_F(ToolWindows, CommandLineFileIsLoadedAfterShowingAndCannotBeUndone) {
    Frame* f = kvtest::openFrame();
    // Two double-bonded carbons are saved, then the frame is closed so the next one starts with
    // this file.
    auto c1 = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    auto c2 = KV::Atom::create(f->model->findElementByName("C"), {1.3f, 0.0f, 0.0f});
    ASSERT_TRUE(f->model->addAtom(c1));
    ASSERT_TRUE(f->model->addAtom(c2));
    ASSERT_TRUE(f->model->addBond(c1, c2, 2));
    const std::string path = kvtest::tempDir() + "/start.kv";
    ASSERT_TRUE(f->model->saveMolecule(path));
    kvtest::closeFrame();

    f = kvtest::openFrame(path);
    // The file is loaded only after the frame is shown, so the test waits for the atoms. The load
    // must leave nothing to undo and must put the file's name in the title.
    ASSERT_TRUE(kvtest::waitFor([&] { return f->model->atoms.size() == 2; }));
    EXPECT_EQ(f->model->bonds.size(), 1u);
    EXPECT_FALSE(f->commandProcessor->CanUndo());
    EXPECT_EQ(kvtest::title(), "start.kv - Korvane");
}

} // namespace
