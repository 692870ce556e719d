// The molecule as a document: the "*" of unsaved changes in the title, the question before such
// changes are closed, File > Open Recent across starts, and files dropped on the window.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"

using namespace kvtest;

namespace {

const std::string QUESTION_CAPTION = "Korvane";

// Adds a carbon atom through the undo history, as a click on empty space does.
void addAtom(Frame* f, float x = 0.0f) {
    KV::AtomPtr atom = KV::Atom::create(f->model->findElementByName("C"), glm::vec3(x, 0, 0));
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, atom), true));
}

// Closes the main window as its close box does; true when it went away.
bool closeAsUser() {
    Frame* f = frame();
    if (!f->Close(false)) {
        pump();
        return false;
    }
    EXPECT_TRUE(waitFor([&] { return wxTopLevelWindows.Find(f) == nullptr; }));
    wxGetApp().frame = nullptr;
    pump();
    return true;
}

// A button label without its mnemonic marker (the toolkit's or the native one).
std::string plainLabel(const wxString& label) {
    std::string text = wxStripMenuCodes(label).utf8_string();
    std::erase(text, '_');
    return text;
}

// Answers the question about unsaved changes with `button` after checking its buttons.
void answerQuestion(int button) {
    answerNext([button](wxDialog& dialog) {
        auto& question = dynamic_cast<wxMessageDialog&>(dialog);
        EXPECT_EQ(plainLabel(question.GetYesLabel()), "Save");
        EXPECT_EQ(plainLabel(question.GetNoLabel()), "Close without saving");
        EXPECT_EQ(plainLabel(question.GetCancelLabel()), "Cancel");
        return button;
    });
}

std::vector<SeenDialog> questions() {
    std::vector<SeenDialog> out;
    for (const SeenDialog& d : seenDialogs()) {
        if (d.kind == "message" && d.message.find("before closing?") != std::string::npos) {
            out.push_back(d);
        }
    }
    return out;
}

// Labels of the entries of File > Open Recent, without their mnemonics.
std::vector<std::string> recentMenu() {
    std::vector<std::string> out;
    wxMenuItem* recent = frame()->GetMenuBar()->FindItem(ID_FILE_RECENT);
    if (recent && recent->GetSubMenu()) {
        for (wxMenuItem* item : recent->GetSubMenu()->GetMenuItems()) {
            out.push_back(item->GetItemLabelText().utf8_string());
        }
    }
    return out;
}

std::vector<std::string> storedRecent() {
    std::vector<std::string> out;
    wxConfigBase* config = wxConfigBase::Get();
    for (int i = 1; i <= 9; ++i) {
        const wxString value = config->Read(wxString::Format("/recent/file%d", i), "");
        if (!value.empty()) {
            out.push_back(value.utf8_string());
        }
    }
    return out;
}

} // namespace

class FrameDocument : public FrameTest {
  protected:
    void SetUp() override {
        if (wxConfigBase* config = wxConfigBase::Get(false)) {
            config->DeleteGroup("/recent");
            config->Flush();
        }
        FrameTest::SetUp();
    }
};

TEST_F(FrameDocument, TitleMarksChangesSinceStartLoadOrSave) {
    EXPECT_EQ(title(), "New - Korvane");
    EXPECT_FALSE(f->isModified());

    addAtom(f);
    EXPECT_TRUE(f->isModified());
    EXPECT_EQ(title(), "*New - Korvane");
    command(wxID_UNDO); // back to the molecule the program started with
    EXPECT_FALSE(f->isModified());
    EXPECT_EQ(title(), "New - Korvane");
    command(wxID_REDO);
    EXPECT_EQ(title(), "*New - Korvane");

    const std::string path = tempDir() + "/doc.kv";
    answerFile(path);
    command(wxID_SAVE);
    EXPECT_FALSE(f->isModified());
    EXPECT_EQ(title(), "doc.kv - Korvane");

    addAtom(f, 2.0f);
    EXPECT_EQ(title(), "*doc.kv - Korvane");
    command(wxID_UNDO); // the saved molecule again
    EXPECT_EQ(title(), "doc.kv - Korvane");
    command(wxID_UNDO); // before the save
    EXPECT_EQ(title(), "*doc.kv - Korvane");
    command(wxID_REDO);
    EXPECT_EQ(title(), "doc.kv - Korvane");

    // A new edit after undoing past the save drops the saved state from the history: no undo
    // or redo leads back to it, so the molecule stays changed.
    command(wxID_UNDO);
    addAtom(f, 4.0f);
    EXPECT_EQ(title(), "*doc.kv - Korvane");
    command(wxID_UNDO);
    EXPECT_EQ(title(), "*doc.kv - Korvane");

    // Opening and New give an unchanged molecule; undoing them is a change.
    f->loadFile(fixture("ethanol.kv"), true);
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
    EXPECT_FALSE(f->isModified());
    command(wxID_NEW);
    EXPECT_EQ(title(), "New - Korvane");
    command(wxID_UNDO);
    EXPECT_EQ(title(), "*New - Korvane");
}

TEST_F(FrameDocument, FailedSaveKeepsTheMark) {
    addAtom(f);
    answerFile(tempDir() + "/no/such/dir/x.kv");
    command(wxID_SAVEAS);
    EXPECT_EQ(seenDialogs().back().title, "Error");
    EXPECT_TRUE(f->isModified());
    EXPECT_EQ(title(), "*New - Korvane");
}

TEST(FrameDocumentStart, FileFromTheCommandLineIsUnchanged) {
    Frame* f = openFrame(fixture("ethanol.kv"));
    ASSERT_TRUE(waitFor([&] { return f->model->atoms.size() == 9u; }));
    EXPECT_FALSE(f->isModified());
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
    clearDialogs();
    EXPECT_TRUE(closeAsUser());
    EXPECT_TRUE(questions().empty());
}

TEST_F(FrameDocument, UnchangedMoleculeClosesWithoutAQuestion) {
    f->loadFile(fixture("ethanol.kv"), true);
    addAtom(f);
    command(wxID_UNDO);
    clearDialogs();
    EXPECT_TRUE(closeAsUser());
    EXPECT_TRUE(seenDialogs().empty());
}

TEST_F(FrameDocument, CancelKeepsWindowAndMolecule) {
    f->loadFile(fixture("ethanol.kv"), true);
    addAtom(f);
    const std::string status = statusText();
    clearDialogs();
    answerQuestion(wxID_CANCEL);
    EXPECT_FALSE(closeAsUser());
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].message, "Save changes to ethanol.kv before closing?");
    EXPECT_EQ(questions()[0].title, QUESTION_CAPTION);
    EXPECT_EQ(seenDialogs().size(), 1u);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(f->model->atoms.size(), 10u);
    EXPECT_EQ(title(), "*ethanol.kv - Korvane");
    EXPECT_EQ(statusText(), status);
    EXPECT_TRUE(f->commandProcessor->CanUndo());

    // File > Exit asks too, and Cancel keeps the window as well.
    answerQuestion(wxID_CANCEL);
    command(wxID_EXIT);
    pump();
    EXPECT_EQ(wxTopLevelWindows.Find(f) != nullptr, true);
    EXPECT_EQ(questions().size(), 2u);
    EXPECT_EQ(f->model->atoms.size(), 10u);
}

struct CloseCase {
    std::string name;
    bool named;         // the molecule has a file already
    int button;         // answer to the question
    std::string saveAs; // answer to the Save As dialog: a path, "" for none, "cancel"
    bool closes;
    bool written; // the file now holds the changed molecule
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameCloseAnswers : public FrameDocument, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FrameCloseAnswers, ClosesOnlyWhenTheChangesAreSavedOrDropped) {
    const CloseCase& c = GetParam();
    const std::string path = tempDir() + "/" + c.name + ".kv";
    std::filesystem::remove(path);
    std::string expectedName = "Untitled.kv";
    if (c.named) {
        answerFile(path);
        command(wxID_SAVEAS);
        expectedName = c.name + ".kv";
    }
    const std::string before = readFile(path);
    if (!c.saveAs.empty() && c.saveAs != "cancel") {
        std::filesystem::remove(tempDir() + "/" + c.saveAs);
    }
    addAtom(f);
    addAtom(f, 3.0f);
    clearDialogs();
    answerQuestion(c.button);
    if (c.saveAs == "cancel") {
        answerCancel();
    } else if (!c.saveAs.empty()) {
        answerFile(tempDir() + "/" + c.saveAs);
    }
    EXPECT_EQ(closeAsUser(), c.closes);
    ASSERT_FALSE(questions().empty());
    EXPECT_EQ(questions()[0].message, "Save changes to " + expectedName + " before closing?");
    const std::string target =
        c.saveAs.empty() || c.saveAs == "cancel" ? path : tempDir() + "/" + c.saveAs;
    const std::string after = readFile(target);
    if (c.written) {
        EXPECT_NE(after, before);
        size_t atoms = 0;
        for (size_t at = after.find("\nAtom "); at != std::string::npos;
             at = after.find("\nAtom ", at + 1)) {
            ++atoms;
        }
        EXPECT_EQ(atoms, 2u) << after;
    } else if (c.named) {
        EXPECT_EQ(after, before);
    }
    if (!c.closes) {
        EXPECT_TRUE(frame()->isModified());
        EXPECT_EQ(frame()->model->atoms.size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FrameCloseAnswers,
    ::testing::Values(CloseCase{"saved", true, wxID_YES, "", true, true},
                      CloseCase{"dropped", true, wxID_NO, "", true, false},
                      CloseCase{"kept", true, wxID_CANCEL, "", false, false},
                      CloseCase{"untitled", false, wxID_YES, "chosen.kv", true, true},
                      CloseCase{"saveascancelled", false, wxID_YES, "cancel", false, false},
                      CloseCase{"unwritable", false, wxID_YES, "no/such/dir/x.kv", false, false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST_F(FrameDocument, RunningShapingCountsAsAChange) {
    // A stretched bond, which shaping pulls in.
    const std::string path = tempDir() + "/shaped.kv";
    const std::string stretched =
        "Korvane\nFileFormatVersion 1\n\nAtom C    0.000    0.000    0.000\n"
        "Atom C    3.000    0.000    0.000\n\nBond 0 1 S\n";
    writeFile(path, stretched);
    f->loadFile(path, true);
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(f->shaping->isRunning());
    EXPECT_TRUE(f->isModified());
    EXPECT_EQ(title(), "*shaped.kv - Korvane");
    // The bond is being pulled in, so a save below has something new to write.
    EXPECT_TRUE(eventually(
        [&] {
            std::lock_guard lock(f->model->mutex);
            return f->model->atoms[1]->position.x != 3.0f;
        },
        "shaping to move the atoms"));

    // Cancel leaves shaping running.
    clearDialogs();
    answerQuestion(wxID_CANCEL);
    EXPECT_FALSE(closeAsUser());
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_TRUE(f->shaping->isRunning());

    // Save stops it first, so the file holds where it got to.
    answerQuestion(wxID_YES);
    EXPECT_TRUE(closeAsUser());
    EXPECT_NE(readFile(path), stretched);
}

TEST_F(FrameDocument, CloseThatCannotBeRefusedAsksNothing) {
    addAtom(f);
    clearDialogs();
    Frame* closing = f;
    closing->Close(true);
    EXPECT_TRUE(waitFor([&] { return wxTopLevelWindows.Find(closing) == nullptr; }));
    wxGetApp().frame = nullptr;
    EXPECT_TRUE(seenDialogs().empty());
}

TEST_F(FrameDocument, RecentFilesSurviveARestartAndGoneFilesAreDropped) {
    EXPECT_FALSE(f->GetMenuBar()->IsEnabled(ID_FILE_RECENT));
    const std::string dir = tempDir() + "/recent";
    std::filesystem::create_directories(dir);
    // Opened and saved files both count; the newest comes first and a file appears once.
    f->loadFile(fixture("ethanol.kv"), true);
    answerFile(dir + "/one.kv");
    command(wxID_SAVEAS);
    answerFile(dir + "/two.kv");
    command(wxID_SAVEAS);
    answerFile(dir + "/one.kv");
    command(wxID_SAVEAS);
    const std::vector<std::string> expected = {dir + "/one.kv", dir + "/two.kv",
                                               fixture("ethanol.kv")};
    EXPECT_EQ(storedRecent(), expected);
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(ID_FILE_RECENT));

    // A restart reads the list back.
    closeFrame();
    f = openFrame();
    EXPECT_TRUE(f->GetMenuBar()->IsEnabled(ID_FILE_RECENT));
    const std::vector<std::string> menu = {"1 " + dir + "/one.kv", "2 " + dir + "/two.kv",
                                           "3 " + fixture("ethanol.kv")};
    EXPECT_EQ(recentMenu(), menu);

    // Choosing an entry opens it as File > Open does: undoable, and it moves to the top.
    command(wxID_FILE2);
    EXPECT_EQ(statusText(), "Loaded two.kv");
    EXPECT_EQ(title(), "two.kv - Korvane");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_TRUE(f->commandProcessor->CanUndo());
    EXPECT_EQ(storedRecent().front(), dir + "/two.kv");

    // A file that has gone: the usual box, and it leaves the list and the store.
    std::filesystem::remove(dir + "/one.kv");
    clearDialogs();
    command(wxID_FILE2);
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].title, "Error");
    EXPECT_EQ(seenDialogs()[0].message, "Cannot open this file:\n\n" + dir + "/one.kv");
    EXPECT_EQ(title(), "two.kv - Korvane");
    const std::vector<std::string> left = {dir + "/two.kv", fixture("ethanol.kv")};
    EXPECT_EQ(storedRecent(), left);
    EXPECT_EQ(recentMenu().size(), 2u);
}

TEST_F(FrameDocument, RecentListKeepsTheNineNewest) {
    const std::string dir = tempDir() + "/many";
    std::filesystem::create_directories(dir);
    f->loadFile(fixture("ethanol.kv"), true);
    for (int i = 1; i <= 11; ++i) {
        answerFile(dir + "/m" + std::to_string(i) + ".kv");
        command(wxID_SAVEAS);
    }
    const std::vector<std::string> stored = storedRecent();
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored.front(), dir + "/m11.kv");
    EXPECT_EQ(stored.back(), dir + "/m3.kv");
}

TEST_F(FrameDocument, DroppedFileOpensAsOpenWould) {
    for (wxWindow* target : std::vector<wxWindow*>{f, f->canvas}) {
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr);
    }
    auto drop = [&](wxWindow* target, const std::vector<std::string>& paths) {
        wxArrayString files;
        for (const std::string& p : paths) {
            files.Add(wxString::FromUTF8(p));
        }
        const bool taken =
            dynamic_cast<wxFileDropTarget*>(target->GetDropTarget())->OnDropFiles(10, 10, files);
        pump();
        return taken;
    };
    addAtom(f);
    clearDialogs();
    // Only the first of several files is opened, as on the command line.
    EXPECT_TRUE(drop(f->canvas, {fixture("ethanol.kv"), fixture("multiple-bonds.kv")}));
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
    EXPECT_EQ(statusText(), "Loaded ethanol.kv");
    // As File > Open: the unsaved atom is asked about first (and discarded here).
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].message, "Save changes to Untitled.kv before closing?");
    command(wxID_UNDO);
    EXPECT_EQ(f->model->atoms.size(), 1u);

    // A file that is no molecule is reported and changes nothing.
    const std::string bad = tempDir() + "/dropped-garbage.kv";
    writeFile(bad, "not a molecule\n");
    clearDialogs();
    EXPECT_TRUE(drop(f, {bad}));
    ASSERT_EQ(seenDialogs().size(), 2u);
    EXPECT_EQ(seenDialogs()[1].message, "This file is not a valid KV file:\n\n" + bad);
    EXPECT_EQ(f->model->atoms.size(), 1u);
}
