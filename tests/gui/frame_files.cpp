// New, Open, Save and Save As from the main window, and the messages for files that cannot be
// used.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/filedlg.h>

#include "gui/support/GuiTest.h"

using namespace kvtest;

namespace {

// Holds what the file dialog offered before the test answered it: its message, its proposed file
// name, its wildcard and its style bits.
struct FileDialogSeen {
    std::string message;
    std::string name;
    std::string wildcard;
    long style = 0;
};

// The next file dialog ends with OK and `path`; what it offered is kept in `seen`.
void answerFileAndRecord(const std::string& path, FileDialogSeen& seen) {
    // `seen` is captured by reference, so it must outlive the dialog. The static_cast assumes that
    // the next dialog shown is a wxFileDialog.
    answerNext([path, &seen](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        seen.message = files.GetMessage().utf8_string();
        seen.name = files.GetFilename().utf8_string();
        seen.wildcard = files.GetWildcard().utf8_string();
        seen.style = files.GetWindowStyle();
        // Setting the path and returning wxID_OK makes the frame read `path` as the user's choice.
        files.SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
}

} // namespace

class FrameFiles : public FrameTest {};

TEST_F(FrameFiles, SaveAsOffersUntitledThenSaveWritesTheSamePathWithoutAsking) {
    f->loadFile(fixture("ethanol.kv"), true);
    // With the file name cleared, Save has no target of its own, so it opens the Save As dialog
    // and proposes Untitled.kv.
    f->filename.clear(); // as for a molecule that was never saved
    const std::string path = tempDir() + "/first.kv";
    FileDialogSeen seen;
    answerFileAndRecord(path, seen);
    command(wxID_SAVE);
    EXPECT_EQ(seen.message, "Save As");
    EXPECT_EQ(seen.name, "Untitled.kv");
    EXPECT_EQ(seen.wildcard, "Korvane (*.kv)|*.kv|All files (*.*)|*.*");
    // The style bits are tested one at a time, so other bits in the style do not matter.
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(title(), "first.kv - Korvane");
    EXPECT_EQ(statusText(), "Saved first.kv");
    EXPECT_EQ(f->filename, path);
    const std::string firstContent = readFile(path);
    EXPECT_NE(firstContent.find("Korvane\nFileFormatVersion 1\n"), std::string::npos);

    // Save again after an edit: no dialog, same path, new content.
    clearDialogs();
    // Centering moves the atoms, so the second save must write different bytes to the same path.
    command(ID_TOOL_CENTER);
    command(wxID_SAVE);
    EXPECT_TRUE(seenDialogs().empty());
    EXPECT_EQ(statusText(), "Saved first.kv");
    EXPECT_NE(readFile(path), firstContent);

    // Save As proposes the current name; no extension is added to the chosen path.
    const std::string bare = tempDir() + "/second";
    answerFileAndRecord(bare, seen);
    command(wxID_SAVEAS);
    EXPECT_EQ(seen.name, "first.kv");
    // Equal content shows that the bare path received the same molecule, written under exactly the
    // name chosen.
    EXPECT_EQ(readFile(bare), readFile(path));
    EXPECT_EQ(title(), "second - Korvane");
}

// Round trip: save to a, start New, open a, then save to b. Equal bytes mean that writing a loaded
// file reproduces it exactly.
TEST_F(FrameFiles, SavedFileReopensToTheSameBytes) {
    f->loadFile(fixture("multiple-bonds.kv"), true);
    const size_t atoms = f->model->atoms.size();
    const size_t bonds = f->model->bonds.size();
    ASSERT_GT(atoms, 0u);
    const std::string a = tempDir() + "/a.kv";
    const std::string b = tempDir() + "/b.kv";
    answerFile(a);
    command(wxID_SAVEAS);

    command(wxID_NEW);
    EXPECT_TRUE(f->model->atoms.empty());
    FileDialogSeen seen;
    answerFileAndRecord(a, seen);
    command(wxID_OPEN);
    EXPECT_EQ(seen.message, "Open");
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    // Calling rfind at position 0 tests for a prefix, so only the start of the Open wildcard is
    // fixed.
    EXPECT_EQ(seen.wildcard.rfind("All molecule files (*.kv;", 0), 0u) << seen.wildcard;
    EXPECT_EQ(statusText(), "Loaded a.kv");
    EXPECT_EQ(title(), "a.kv - Korvane");
    EXPECT_EQ(f->model->atoms.size(), atoms);
    EXPECT_EQ(f->model->bonds.size(), bonds);

    answerFile(b);
    command(wxID_SAVEAS);
    EXPECT_EQ(readFile(b), readFile(a));
}

TEST_F(FrameFiles, NewAndOpenAreUndoableButKeepTitleAndFileName) {
    command(wxID_NEW); // on an empty molecule it still enters the history
    EXPECT_EQ(statusText(), "New file");
    EXPECT_EQ(title(), "New - Korvane");
    EXPECT_TRUE(f->commandProcessor->CanUndo());

    answerFile(fixture("ethanol.kv"));
    command(wxID_OPEN);
    EXPECT_EQ(f->model->atoms.size(), 9u);
    command(wxID_NEW);
    EXPECT_TRUE(f->model->atoms.empty());
    EXPECT_EQ(title(), "New - Korvane");
    EXPECT_TRUE(f->filename.empty());

    // The first undo reverses the New and brings back ethanol's 9 atoms. The second reverses the
    // Open and leaves the model empty again.
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Create new");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    // Undo leaves the file name alone; the title only marks the changes since the New.
    EXPECT_EQ(title(), "*New - Korvane");
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Load");
    EXPECT_TRUE(f->model->atoms.empty());
}

TEST_F(FrameFiles, CancelledDialogsDoNothing) {
    f->loadFile(fixture("ethanol.kv"), true);
    const std::string status = statusText();
    // The screenshot command's dialog is cancelled as well. None of the three may change the
    // status text or the title.
    for (int id : std::vector<int>{wxID_OPEN, wxID_SAVEAS, ID_TOOL_SCREENSHOT}) {
        answerCancel();
        command(id);
        EXPECT_EQ(statusText(), status) << id;
        EXPECT_EQ(title(), "ethanol.kv - Korvane") << id;
    }
    EXPECT_EQ(f->model->atoms.size(), 9u);
}

TEST_F(FrameFiles, FilesThatCannotBeUsedAreReportedAndChangeNothing) {
    const std::string dir = tempDir();
    writeFile(dir + "/garbage.kv", "this is not a molecule\n");
    // A header with format version 2 leads to the message about a newer version.
    writeFile(dir + "/newer.kv", "Korvane\nFileFormatVersion 2\n");
    std::string big = "Korvane\nFileFormatVersion 1\n";
    for (int i = 0; i < 12; ++i) {
        big += "Atom C " + std::to_string(i * 2) + " 0 0\n";
    }
    writeFile(dir + "/big.kv", big);
    struct Case {
        std::string path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {dir + "/missing.kv", "Cannot open this file:\n\n" + dir + "/missing.kv"},
        {dir + "/garbage.kv", "This file is not a valid KV file:\n\n" + dir + "/garbage.kv"},
        {dir + "/newer.kv", "This file was created using a newer version of KV:\n\n" + dir +
                                "/newer.kv\n\nPlease update KV"},
    };
    f->loadFile(fixture("ethanol.kv"), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Open.
        clearDialogs();
        answerFile(c.path);
        command(wxID_OPEN);
        // The file dialog is recorded first, then the error box, so the error is at index 1.
        ASSERT_EQ(seenDialogs().size(), 2u); // the file dialog, then the message
        EXPECT_EQ(seenDialogs()[1].kind, "message");
        EXPECT_EQ(seenDialogs()[1].title, "Error");
        EXPECT_EQ(seenDialogs()[1].message, c.message);
        EXPECT_EQ(f->model->atoms.size(), 9u);
        EXPECT_EQ(title(), "ethanol.kv - Korvane");
        EXPECT_EQ(f->filename, fixture("ethanol.kv"));

        // Insert.
        clearDialogs();
        // Calling OnInsert directly with the path in the event string opens no file dialog, so
        // only the error box is recorded.
        wxCommandEvent insert(EVT_INSERT);
        insert.SetString(wxString::FromUTF8(c.path));
        f->OnInsert(insert);
        ASSERT_EQ(seenDialogs().size(), 1u);
        EXPECT_EQ(seenDialogs()[0].message, c.message);
        EXPECT_EQ(statusText(), "Inserted nothing");
        EXPECT_EQ(f->model->atoms.size(), 9u);
    }
}

TEST(FrameFileLimits, FileAboveTheAtomLimitIsRefusedWithItsMessage) {
    // The limit of 5 is below ethanol's nine atoms. It is written and flushed before openFrame, so
    // the new frame starts with it.
    wxConfigBase::Get()->Write("/user/maxAtoms", 5);
    flushConfig();
    clearDialogs();
    Frame* f = openFrame();
    const std::string path = fixture("ethanol.kv"); // nine atoms
    answerFile(path);
    command(wxID_OPEN);
    ASSERT_EQ(seenDialogs().size(), 2u);
    EXPECT_EQ(seenDialogs()[1].title, "Error");
    EXPECT_EQ(seenDialogs()[1].message, "Cannot open due to reaching atom limit:\n\n" + path);
    EXPECT_TRUE(f->model->atoms.empty());
    EXPECT_EQ(title(), "New - Korvane");

    wxCommandEvent insert(EVT_INSERT);
    insert.SetString(wxString::FromUTF8(path));
    f->OnInsert(insert);
    EXPECT_EQ(seenDialogs().back().message, "Cannot open due to reaching atom limit:\n\n" + path);
    EXPECT_EQ(statusText(), "Inserted nothing");
    // The frame is closed and the entry removed, so later tests run without the lowered limit.
    closeFrame();
    wxConfigBase::Get()->DeleteEntry("/user/maxAtoms");
    flushConfig();
}

TEST_F(FrameFiles, FailedSaveIsReportedAndKeepsTitleAndFileName) {
    f->loadFile(fixture("ethanol.kv"), true);
    const std::string good = tempDir() + "/kept.kv";
    answerFile(good);
    command(wxID_SAVEAS);
    const std::string before = readFile(good);

    // Save As into a directory that does not exist.
    const std::string bad = tempDir() + "/no/such/dir/x.kv";
    clearDialogs();
    answerFile(bad);
    command(wxID_SAVEAS);
    ASSERT_EQ(seenDialogs().size(), 2u);
    EXPECT_EQ(seenDialogs()[1].title, "Error");
    // Only the presence of the failed path in the message is checked, not the full wording.
    EXPECT_NE(seenDialogs()[1].message.find(bad), std::string::npos);
    EXPECT_EQ(statusText(), "Did not save x.kv");
    EXPECT_EQ(title(), "kept.kv - Korvane");
    // A failed Save As keeps the earlier file name, and the bytes already on disk stay as they
    // were.
    EXPECT_EQ(f->filename, good);
    EXPECT_EQ(readFile(good), before);

    // Plain Save still goes to the file that worked, without a dialog.
    clearDialogs();
    // Plain Save still targets the file name that worked, so no dialog opens.
    command(wxID_SAVE);
    EXPECT_TRUE(seenDialogs().empty());
    EXPECT_EQ(statusText(), "Saved kept.kv");
}
