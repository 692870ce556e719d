// Work that survives a crash: the recovery file that follows unsaved changes, the question at the
// next start, and the questions before New and Open replace unsaved changes.
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "gui/support/GuiTest.h"
#include "interaction/ChargeCommand.h"
#include "interaction/Commands.h"
#include "io/Registry.h"
#include "ui/FrameRecovery.h"

using namespace kvtest;
namespace fs = std::filesystem;

namespace {

// Two carbons, a bond between them and a charge on the first, each an undoable edit.
void buildMolecule(Frame* f) {
    auto c1 = KV::Atom::create(f->model->findElementByName("C"), glm::vec3(0, 0, 0));
    auto c2 = KV::Atom::create(f->model->findElementByName("C"), glm::vec3(1.5f, 0, 0));
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, c1), true));
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, c2), true));
    ASSERT_TRUE(f->submit(new AddBondCommand(f->model, KV::Bond::create(c1, c2)), true));
    ASSERT_TRUE(f->submit(ChargeCommand::changingBy(f->model, {c1}, 1).release(), true));
}

std::string recoveryPath(Frame* f) {
    return f->recovery->file().path();
}

// The molecule of a recovery file as the program reads it; empty when it cannot.
KV::Fragment readBack(Frame* f, const std::string& path) {
    KV::IO::ReadResult r = KV::IO::readMoleculeFile(path, *KV::IO::formatById("kv"), *f->model);
    return r.ok() ? std::move(r.fragment) : KV::Fragment{};
}

std::string plainLabel(const wxString& label) {
    std::string text = wxStripMenuCodes(label).utf8_string();
    std::erase(text, '_');
    return text;
}

// Answers the start-up question with `button`, checking its buttons and its default.
void answerRecovery(int button, std::string* message = nullptr) {
    answerNext([button, message](wxDialog& dialog) {
        auto& question = dynamic_cast<wxMessageDialog&>(dialog);
        EXPECT_EQ(plainLabel(question.GetYesLabel()), "Recover");
        EXPECT_EQ(plainLabel(question.GetNoLabel()), "Discard");
        // Enter chooses Recover: Yes is the default unless No is made it.
        EXPECT_FALSE(question.GetMessageDialogStyle() & wxNO_DEFAULT);
        if (message) {
            *message = question.GetMessage().utf8_string();
        }
        return button;
    });
}

// Leaves a recovery file as a session killed before it could close would: the file and an
// unlocked lock file beside it.
std::string leaveOrphan(const std::string& directory, const std::string& from,
                        const std::string& session) {
    const std::string path = directory + "/recovery-" + session + ".kv";
    fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    writeFile(directory + "/recovery-" + session + ".lock", "");
    return path;
}

class FrameRecovery : public ::testing::Test {
  protected:
    void SetUp() override { clearDialogs(); }
    void TearDown() override {
        closeFrame();
        clearDialogs();
        std::error_code ec;
        fs::remove_all(Recovery::defaultDirectory(), ec);
    }
};

} // namespace

TEST_F(FrameRecovery, UnsavedWorkComesBackAfterACrashMarkedUnsaved) {
    Frame* f = openFrame();
    const std::string mine = recoveryPath(f);
    EXPECT_EQ(fs::path(mine).parent_path(), fs::path(tempDir()) / ".local/share/korvane");
    EXPECT_FALSE(fs::exists(mine)); // nothing to keep yet
    buildMolecule(f);
    ASSERT_TRUE(eventually([&] { return fs::exists(mine) && !f->recovery->file().busy(); },
                           "the recovery file to be written"));
    KV::Fragment kept = readBack(f, mine);
    ASSERT_EQ(kept.first.size(), 2u);
    EXPECT_EQ(kept.second.size(), 1u);
    EXPECT_EQ(kept.first[0]->charge, 1);

    // The process "dies": its file stays behind under a session no one runs. A normal close of
    // this window then removes its own file only.
    const std::string orphan = leaveOrphan(fs::path(mine).parent_path(), mine, "4242-0");
    answerNext([](wxDialog&) { return wxID_NO; }); // close without saving
    closeFrame();
    EXPECT_FALSE(fs::exists(mine));
    ASSERT_TRUE(fs::exists(orphan));

    std::string message;
    answerRecovery(wxID_YES, &message);
    f = openFrame();
    EXPECT_NE(message.find("2 atoms"), std::string::npos) << message;
    ASSERT_EQ(f->model->atoms.size(), 2u);
    ASSERT_EQ(f->model->bonds.size(), 1u);
    EXPECT_EQ(f->model->atoms[0]->charge, 1);
    EXPECT_EQ(title(), "*New - Korvane");
    EXPECT_TRUE(f->isModified());
    EXPECT_EQ(statusText(), "Recovered 2 atoms");
    // It is this session's file now, until the molecule is saved.
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_EQ(readBack(f, recoveryPath(f)).first.size(), 2u);
    const std::string saved = tempDir() + "/recovered.kv";
    answerFile(saved);
    command(wxID_SAVE);
    EXPECT_EQ(title(), "recovered.kv - Korvane");
    EXPECT_FALSE(fs::exists(recoveryPath(f)));
    EXPECT_EQ(readBack(f, saved).first.size(), 2u);
}

TEST_F(FrameRecovery, DiscardDeletesTheFileAndTheNamedFileOpens) {
    const std::string directory = Recovery::defaultDirectory();
    fs::create_directories(directory);
    const std::string orphan = leaveOrphan(directory, fixture("ethanol.kv"), "4243-0");
    answerRecovery(wxID_NO);
    Frame* f = openFrame(fixture("multiple-bonds.kv"));
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(directory + "/recovery-4243-0.lock"));
    EXPECT_EQ(title(), "multiple-bonds.kv - Korvane");
    EXPECT_FALSE(f->isModified());

    // Recovering instead keeps the named file closed: the recovered work is not replaced.
    closeFrame();
    leaveOrphan(directory, fixture("ethanol.kv"), "4244-0");
    answerRecovery(wxID_YES);
    f = openFrame(fixture("multiple-bonds.kv"));
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(title(), "*New - Korvane");
    EXPECT_NE(statusText().find("did not open multiple-bonds.kv"), std::string::npos)
        << statusText();
}

TEST_F(FrameRecovery, FileFollowsTheDocumentAndGoesWhenNothingIsLeftToLose) {
    Frame* f = openFrame();
    const std::string mine = recoveryPath(f);
    buildMolecule(f);
    ASSERT_TRUE(eventually([&] { return fs::exists(mine); }, "the recovery file"));
    // Later edits reach it too.
    command(wxID_UNDO); // the charge
    ASSERT_TRUE(eventually(
        [&] {
            KV::Fragment kept = readBack(f, mine);
            return kept.first.size() == 2u && kept.first[0]->charge == 0;
        },
        "the recovery file to lose the charge"));
    // Undoing back to the unchanged (empty) molecule leaves nothing to recover.
    for (int i = 0; i < 3; ++i) {
        command(wxID_UNDO);
    }
    EXPECT_FALSE(f->isModified());
    EXPECT_FALSE(fs::exists(mine));
    // Redone, it is kept again; a save removes it.
    command(wxID_REDO);
    ASSERT_TRUE(eventually([&] { return fs::exists(mine); }, "the recovery file again"));
    const std::string saved = tempDir() + "/followed.kv";
    answerFile(saved);
    command(wxID_SAVE);
    EXPECT_FALSE(fs::exists(mine));
    // A molecule that has been saved and not changed writes nothing.
    pumpFor(RecoveryKeeper::INTERVAL_MS + 500);
    EXPECT_FALSE(fs::exists(mine));
}

TEST(RecoveryFiles, OnlyFilesOfSessionsThatEndedAreOrphans) {
    const std::string directory = tempDir() + "/sessions";
    auto running = std::make_unique<Recovery>(directory);
    ASSERT_TRUE(running->usable());
    const std::string text = "Korvane\nFileFormatVersion 1\n\nAtom C 0 0 0\n";
    writeFile(running->path(), text);

    Recovery other(directory);
    EXPECT_NE(other.path(), running->path());
    // A session that runs holds its lock: its file is not offered to another one.
    EXPECT_TRUE(other.orphans().empty());

    // A killed session leaves an unlocked lock file; one that crashed while closing, none.
    const std::string killed = directory + "/recovery-1-0.kv";
    writeFile(killed, text);
    writeFile(directory + "/recovery-1-0.lock", "");
    const std::string ended = running->path();
    running.reset();
    EXPECT_TRUE(fs::exists(ended));
    std::vector<std::string> orphans = other.orphans();
    ASSERT_EQ(orphans.size(), 2u);
    EXPECT_TRUE((orphans[0] == killed && orphans[1] == ended) ||
                (orphans[0] == ended && orphans[1] == killed));

    // A lock held by another process (here: another open file of this one) keeps it out.
    const int fd = ::open((directory + "/recovery-1-0.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(other.orphans(), std::vector<std::string>{ended});
    ::close(fd);

    ASSERT_TRUE(other.adopt(ended));
    EXPECT_EQ(readFile(other.path()), text);
    EXPECT_FALSE(fs::exists(ended));
    Recovery::discard(killed);
    EXPECT_TRUE(other.orphans().empty());
    other.remove();
    EXPECT_FALSE(fs::exists(other.path()));
}

TEST(RecoveryFiles, DirectoryFollowsTheDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string home = std::getenv("HOME");
    struct Case {
        const char* value; // null: unset
        std::string expected;
    } cases[] = {
        {nullptr, home + "/.local/share/korvane"},
        {"", home + "/.local/share/korvane"},
        {"relative/data", home + "/.local/share/korvane"},
        {"/srv/data", "/srv/data/korvane"},
    };
    for (const Case& c : cases) {
        if (c.value) {
            setenv("XDG_DATA_HOME", c.value, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(Recovery::defaultDirectory(), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (saved) {
        setenv("XDG_DATA_HOME", saved, 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(RecoveryFiles, AnUnusableDirectoryWritesNothing) {
    const std::string blocker = tempDir() + "/not-a-directory";
    writeFile(blocker, "x");
    Recovery recovery(blocker + "/korvane");
    EXPECT_FALSE(recovery.usable());
    EXPECT_FALSE(recovery.write({}));
    EXPECT_TRUE(recovery.orphans().empty());
}
