// What File > New and File > Open do around the file itself: the question before unsaved changes
// are replaced, the folder the dialogs start in, and the reason a file cannot be opened.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"

using namespace kvtest;
namespace fs = std::filesystem;

namespace {

void addAtom(Frame* f) {
    KV::AtomPtr atom = KV::Atom::create(f->model->findElementByName("C"), glm::vec3(0));
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, atom), true));
}

std::string plainLabel(const wxString& label) {
    std::string text = wxStripMenuCodes(label).utf8_string();
    std::erase(text, '_');
    return text;
}

// Answers the question about unsaved changes with `button`; its buttons read Save, Discard and
// Cancel.
void answerDiscardQuestion(int button) {
    answerNext([button](wxDialog& dialog) {
        auto& question = dynamic_cast<wxMessageDialog&>(dialog);
        EXPECT_EQ(question.GetMessage().utf8_string(),
                  "Save changes to Untitled.kv before closing?");
        EXPECT_EQ(plainLabel(question.GetYesLabel()), "Save");
        EXPECT_EQ(plainLabel(question.GetNoLabel()), "Discard");
        EXPECT_EQ(plainLabel(question.GetCancelLabel()), "Cancel");
        return button;
    });
}

// The folder the next file dialog starts in, answering it with `path` (or cancelling).
void answerFileFrom(std::string* folder, const std::string& path) {
    answerNext([folder, path](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        *folder = files.GetDirectory().utf8_string();
        if (path.empty()) {
            return wxID_CANCEL;
        }
        files.SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
}

class FrameOpenSave : public FrameTest {};

} // namespace

TEST_F(FrameOpenSave, NewAndOpenAskBeforeUnsavedChangesGo) {
    struct Case {
        const char* name;
        int command;
        int answer;
        bool replaced; // the molecule was replaced (New done, or Open's dialog reached)
    } cases[] = {
        {"new, discard", wxID_NEW, wxID_NO, true},
        {"new, cancel", wxID_NEW, wxID_CANCEL, false},
        {"open, discard", wxID_OPEN, wxID_NO, true},
        {"open, cancel", wxID_OPEN, wxID_CANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        command(wxID_NEW); // an unchanged, empty molecule: no question
        clearDialogs();
        addAtom(f);
        answerDiscardQuestion(c.answer);
        if (c.command == wxID_OPEN) {
            answerFile(fixture("ethanol.kv"));
        }
        command(c.command);
        ASSERT_GE(seenDialogs().size(), 1u);
        EXPECT_EQ(seenDialogs()[0].kind, "message");
        if (c.replaced) {
            EXPECT_EQ(f->model->atoms.size(), c.command == wxID_OPEN ? 9u : 0u);
            EXPECT_FALSE(f->isModified());
        } else {
            // Cancel keeps the molecule and its unsaved mark, and no file dialog opens.
            EXPECT_EQ(seenDialogs().size(), 1u);
            EXPECT_EQ(f->model->atoms.size(), 1u);
            EXPECT_EQ(title(), "*New - Korvane");
        }
        clearDialogs();
    }
    // Nothing unsaved: New and Open ask nothing.
    command(wxID_NEW); // the molecule kept by the last Cancel is discarded here
    command(wxID_NEW);
    clearDialogs();
    command(wxID_NEW);
    EXPECT_TRUE(seenDialogs().empty());
    answerFile(fixture("ethanol.kv"));
    command(wxID_OPEN);
    EXPECT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].kind, "file");
}

TEST_F(FrameOpenSave, SaveFirstWritesTheFileThenOpens) {
    addAtom(f);
    const std::string saved = tempDir() + "/before-open.kv";
    answerDiscardQuestion(wxID_YES);
    answerFile(saved); // Save As for the untitled molecule
    answerFile(fixture("ethanol.kv"));
    command(wxID_OPEN);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_NE(readFile(saved).find("Atom C"), std::string::npos);
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
}

TEST_F(FrameOpenSave, DialogsStartInTheFolderLastUsedAcrossRuns) {
    const std::string first = tempDir() + "/molecules";
    const std::string second = tempDir() + "/elsewhere";
    fs::create_directories(first);
    fs::create_directories(second);
    fs::copy_file(fixture("ethanol.kv"), first + "/ethanol.kv",
                  fs::copy_options::overwrite_existing);

    std::string folder;
    answerFileFrom(&folder, first + "/ethanol.kv");
    command(wxID_OPEN);
    EXPECT_EQ(f->model->atoms.size(), 9u);

    // Save As starts where Open was; a save elsewhere moves it.
    answerFileFrom(&folder, second + "/copy.kv");
    command(wxID_SAVEAS);
    EXPECT_EQ(folder, first);
    ASSERT_TRUE(fs::exists(second + "/copy.kv"));

    // The next run remembers it.
    closeFrame();
    f = openFrame();
    answerFileFrom(&folder, "");
    command(wxID_OPEN);
    EXPECT_EQ(folder, second);

    // A folder that has gone leaves the choice to the dialog.
    fs::remove_all(second);
    answerFileFrom(&folder, "");
    command(wxID_OPEN);
    EXPECT_NE(folder, second);
}

TEST_F(FrameOpenSave, AFileThatCannotBeOpenedSaysWhy) {
    const std::string badExtension = tempDir() + "/unknown-element.kv";
    writeFile(badExtension, "Korvane\nFileFormatVersion 1\nExtension 1\nAtom Xq 0 0 0\n");
    const std::string folder = tempDir() + "/a-folder.kv";
    fs::create_directories(folder);
    struct Case {
        std::string path;
        std::string message; // the whole box for .kv files; its start otherwise
        bool whole;
    } cases[] = {
        {badExtension,
         "This file is not a valid KV file:\n\n" + badExtension +
             "\n\nLine 4: unknown element \"Xq\".",
         true},
        // Messages that say the reason already stay as they were.
        {fixture("nonexistent.kv"), "Cannot open this file:\n\n" + fixture("nonexistent.kv"), true},
        {folder, "Cannot open this file:\n\n" + folder, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        clearDialogs();
        answerFile(c.path);
        command(wxID_OPEN);
        ASSERT_EQ(seenDialogs().size(), 2u);
        const std::string shown = seenDialogs()[1].message;
        if (c.whole) {
            EXPECT_EQ(shown, c.message);
        } else {
            EXPECT_EQ(shown.substr(0, c.message.size()), c.message);
        }
        EXPECT_EQ(seenDialogs()[1].title, "Error");
        EXPECT_TRUE(f->model->atoms.empty());
    }
}
