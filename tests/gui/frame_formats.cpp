// Files of other programs in the main window: opening, inserting, Save after opening one, and
// File > Export with the quantum-chemistry dialog.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "gui/support/GuiTest.h"
#include "io/Registry.h"
#include "ui/Events.h"
#include "ui/ExportDialog.h"
#include "ui/Frame.h"

using namespace kvtest;

namespace {

std::string formatsFixture(const std::string& name) {
    return fixture("formats/" + name);
}

// A private copy of a fixture, so that a test can show it was not touched.
std::string copyOf(const std::string& name) {
    const std::string path = tempDir() + "/" + name;
    writeFile(path, readFile(formatsFixture(name)));
    return path;
}

bool sawError(const std::string& part) {
    for (const SeenDialog& d : seenDialogs())
        if (d.kind == "message" && d.title == "Error" && d.message.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

class FrameFormats : public FrameTest {};

TEST_F(FrameFormats, OpenedSdfFileIsUndoableAndSaveNeverOverwritesIt) {
    const std::string sdf = copyOf("two-records.sdf");
    const std::string before = readFile(sdf);
    std::string wildcard;
    answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        wildcard = files.GetWildcard().utf8_string();
        files.SetPath(wxString::FromUTF8(sdf));
        return wxID_OK;
    });
    command(wxID_OPEN);
    EXPECT_NE(wildcard.find("|MDL SD file (*.sdf;*.sd)|*.sdf;*.sd|"), std::string::npos);
    EXPECT_EQ(title(), "two-records.sdf - Korvane");
    EXPECT_EQ(statusText(), "Loaded two-records.sdf (1 further record was skipped)");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(f->model->bonds.size(), 8u);

    // Save asks for a Korvane file with the same base name.
    std::string proposed;
    const std::string kv = tempDir() + "/propene.kv";
    answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        proposed = files.GetFilename().utf8_string();
        files.SetPath(wxString::FromUTF8(kv));
        return wxID_OK;
    });
    command(wxID_SAVE);
    EXPECT_EQ(proposed, "two-records.kv");
    EXPECT_EQ(readFile(sdf), before);
    EXPECT_EQ(readFile(kv).substr(0, 8), "Korvane\n");
    EXPECT_EQ(title(), "propene.kv - Korvane");
    // Now a Korvane file: Save writes it without asking.
    clearDialogs();
    command(wxID_SAVE);
    EXPECT_TRUE(seenDialogs().empty());

    // Cancelling the Save As of a foreign file writes nothing.
    f->loadFile(sdf, true);
    answerCancel();
    command(wxID_SAVE);
    EXPECT_EQ(readFile(sdf), before);
    EXPECT_EQ(title(), "two-records.sdf - Korvane");

    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Load");
    EXPECT_EQ(f->model->atoms.size(), 9u) << "the molecule of propene.kv is back";
}

TEST_F(FrameFormats, RefusedFilesChangeNothingAndSayWhy) {
    f->loadFile(fixture("ethanol.kv"), true);
    const size_t atoms = f->model->atoms.size();
    clearDialogs();
    f->loadFile(formatsFixture("charge-nine.mol"), true);
    EXPECT_TRUE(sawError("the formal charge 9")) << seenDialogs().size();
    EXPECT_EQ(f->model->atoms.size(), atoms);
    EXPECT_EQ(title(), "ethanol.kv - Korvane");

    // The limit boxes, as for Korvane's files.
    // The live settings belong to the preferences; the model only reads them.
    KV::Settings& live = const_cast<KV::Settings&>(f->model->settings);
    const int32_t saved = live.maxAtoms;
    live.maxAtoms = 5;
    clearDialogs();
    wxCommandEvent insert(EVT_INSERT);
    insert.SetString(wxString::FromUTF8(formatsFixture("phenol-obabel.mol2")));
    f->OnInsert(insert);
    live.maxAtoms = saved;
    EXPECT_TRUE(sawError("Cannot open due to reaching atom limit"));
    EXPECT_EQ(statusText(), "Inserted nothing");
    EXPECT_EQ(f->model->atoms.size(), atoms);
}

TEST_F(FrameFormats, InsertingAForeignFileIsOneUndoableCommand) {
    f->loadFile(fixture("ethanol.kv"), true);
    wxCommandEvent insert(EVT_INSERT);
    insert.SetString(wxString::FromUTF8(formatsFixture("phenol-obabel.mol2")));
    f->OnInsert(insert);
    EXPECT_EQ(statusText(), "Inserted phenol-obabel.mol2");
    EXPECT_EQ(f->model->atoms.size(), 9u + 13u);
    EXPECT_EQ(f->model->getSelectedCount(), 13u);
    EXPECT_EQ(title(), "*ethanol.kv - Korvane") << "still the Korvane file, now changed";
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Insert");
    EXPECT_EQ(f->model->atoms.size(), 9u);
}

TEST_F(FrameFormats, ExportWritesTheChosenFormatAndRemembersQuantumOptions) {
    EXPECT_EQ(menuLabel(ID_FILE_EXPORT), "Export...\tCtrl+E");
    f->loadFile(fixture("ethanol.kv"), true);

    // The filter chosen in the dialog decides for a name without a known extension.
    const std::string bare = tempDir() + "/exported";
    answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        files.SetPath(wxString::FromUTF8(bare));
        // The XYZ entry among the writable formats.
        const auto writable = KV::IO::writeFilterFormats();
        files.SetFilterIndex(
            int(std::find_if(writable.begin(), writable.end(),
                             [](const KV::IO::Format* format) { return format->id == "xyz"; }) -
                writable.begin()));
        return wxID_OK;
    });
    command(ID_FILE_EXPORT);
    EXPECT_EQ(statusText(), "Exported exported.xyz");
    EXPECT_EQ(readFile(bare + ".xyz").substr(0, 10), "9\nethanol\n");
    EXPECT_EQ(title(), "ethanol.kv - Korvane") << "exporting changes no file name";

    const std::string gjf = tempDir() + "/ethanol.gjf";
    answerFile(gjf);
    answerNext([](wxDialog& dialog) {
        auto& d = static_cast<ExportDialog&>(dialog);
        EXPECT_EQ(d.keywords->GetValue(), "# B3LYP/6-31G(d) Opt");
        d.charge->SetValue(1);
        d.multiplicity->SetValue(2);
        d.keywords->SetValue("# HF/STO-3G");
        return wxID_OK;
    });
    command(ID_FILE_EXPORT);
    EXPECT_EQ(statusText(), "Exported ethanol.gjf");
    EXPECT_EQ(readFile(gjf).substr(0, 25), "# HF/STO-3G\n\nethanol\n\n1 2");
    wxConfigBase* config = wxConfigBase::Get();
    EXPECT_EQ(config->ReadLong("/user/export/charge", 0), 1);
    EXPECT_EQ(config->ReadLong("/user/export/multiplicity", 0), 2);
    EXPECT_EQ(config->Read("/user/export/gaussian/keywords", ""), "# HF/STO-3G");

    // The answers come back next time; a cancelled dialog writes nothing.
    const std::string again = tempDir() + "/again.gjf";
    answerFile(again);
    answerNext([](wxDialog& dialog) {
        auto& d = static_cast<ExportDialog&>(dialog);
        EXPECT_EQ(d.charge->GetValue(), 1);
        EXPECT_EQ(d.multiplicity->GetValue(), 2);
        return wxID_CANCEL;
    });
    command(ID_FILE_EXPORT);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(again)));

    // A failure names the path and the reason, and leaves no file.
    // (An empty molecule cannot be exported.)
    command(wxID_NEW);
    const std::string empty = tempDir() + "/empty.sdf";
    clearDialogs();
    answerFile(empty);
    command(ID_FILE_EXPORT);
    EXPECT_TRUE(sawError(empty));
    EXPECT_TRUE(sawError("There are no atoms to write"));
    EXPECT_EQ(statusText(), "Did not export empty.sdf");
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(empty)));
}

TEST_F(FrameFormats, SavingOnCloseAsksForAKorvaneFileInsteadOfOverwritingTheForeignOne) {
    const std::string sdf = copyOf("two-records.sdf");
    const std::string before = readFile(sdf);
    f->loadFile(sdf, true);
    command(wxID_SELECTALL);
    command(ID_EDIT_DELETE); // a change, so there is something to save
    ASSERT_TRUE(f->isModified());

    const std::string kv = tempDir() + "/on-close.kv";
    std::string proposed;
    answerNext([](wxDialog&) { return wxID_YES; }); // "Save changes ... before closing?"
    answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        proposed = files.GetFilename().utf8_string();
        files.SetPath(wxString::FromUTF8(kv));
        return wxID_OK;
    });
    Frame* closing = f;
    ASSERT_TRUE(closing->Close(false));
    EXPECT_TRUE(waitFor([&] { return wxTopLevelWindows.Find(closing) == nullptr; }));
    wxGetApp().frame = nullptr;
    pump();
    EXPECT_EQ(proposed, "two-records.kv");
    EXPECT_EQ(readFile(sdf), before);
    EXPECT_EQ(readFile(kv).substr(0, 8), "Korvane\n");
}

// Korvane's own files may have any name: a file whose extension no readable format claims is
// read as one, with Korvane's own messages, and Save writes back into it.
TEST_F(FrameFormats, FilesNoOtherFormatClaimsAreKorvanesOwn) {
    const std::string dir = tempDir();
    const std::string ethanol = readFile(fixture("ethanol.kv"));
    writeFile(dir + "/ethanol.txt", ethanol);
    writeFile(dir + "/ethanol", ethanol);
    writeFile(dir + "/drawing.cml", "<molecule/>\n"); // a format Korvane only writes
    for (const std::string name : {"ethanol.txt", "ethanol"}) {
        SCOPED_TRACE(name);
        clearDialogs();
        f->loadFile(dir + "/" + name, true);
        EXPECT_TRUE(seenDialogs().empty());
        EXPECT_EQ(statusText(), "Loaded " + name);
        EXPECT_EQ(f->model->atoms.size(), 9u);
        EXPECT_FALSE(f->filenameForeign);
        command(wxID_SAVE);
        EXPECT_TRUE(seenDialogs().empty()) << "saved without asking";
        EXPECT_EQ(readFile(dir + "/" + name), ethanol);
    }

    const std::string cml = dir + "/drawing.cml";
    clearDialogs();
    f->loadFile(cml, true);
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].message, "This file is not a valid KV file:\n\n" + cml);
    wxCommandEvent insert(EVT_INSERT);
    insert.SetString(wxString::FromUTF8(cml));
    f->OnInsert(insert);
    EXPECT_EQ(statusText(), "Inserted nothing");
    EXPECT_EQ(f->model->atoms.size(), 9u);
}
