// The molecule as a document: whether it has unsaved changes, the title that shows it, the
// question before such changes would be closed, the recently used files and dropped files.
#include <filesystem>

#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"
#include "ui/FrameRecovery.h"

namespace {

const std::string TITLE_SUFFIX = " - Korvane";
const std::string TITLE_NEW = "New";
const char* const MARK_MODIFIED = "*";
// Group of the recently used files in the configuration store: "file1" (newest) to "file9".
const char* const SETTING_RECENT = "/recent";
const size_t RECENT_FILES = 9;
const std::string LABEL_FILE_RECENT = "Open &Recent";
const std::string HELP_FILE_RECENT = "Load a recently used molecule";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Keeps the list at once, so it survives a program that does not end normally, and offers the
// submenu only when it has something.
void storeRecentFiles(wxFileHistory& history, wxMenuBar& bar) {
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->SetPath(SETTING_RECENT);
        history.Save(*config);
        config->SetPath("/");
        config->Flush();
    }
    bar.Enable(ID_FILE_RECENT, history.GetCount() > 0);
}

// The undo history tells the frame after every change, whoever made it, so the title always
// shows whether there are unsaved changes. It also knows whether the saved molecule can still be
// reached by undo and redo: the toolkit's own record of it cannot tell "saved before the first
// command" from "the saved state was dropped by a new command".
class History : public wxCommandProcessor {
  public:
    explicit History(Frame& frame) : wxCommandProcessor(-1), frame(frame) {}

    bool Submit(wxCommand* command, bool storeIt) override {
        const bool done = wxCommandProcessor::Submit(command, storeIt);
        if (done && !storeIt) {
            // Nothing undoes an edit that was not stored.
            savedLost = true;
        }
        frame.refreshTitle();
        return done;
    }
    void Store(wxCommand* command) override {
        // A new command drops every command after the current one.
        wxList::compatibility_iterator node =
            m_currentCommand ? m_currentCommand->GetNext() : m_commands.GetFirst();
        for (; node && saved; node = node->GetNext()) {
            if (node->GetData() == saved) {
                savedLost = true;
            }
        }
        wxCommandProcessor::Store(command);
    }
    bool Undo() override {
        const bool done = wxCommandProcessor::Undo();
        frame.refreshTitle();
        return done;
    }
    bool Redo() override {
        const bool done = wxCommandProcessor::Redo();
        frame.refreshTitle();
        return done;
    }
    void ClearCommands() override {
        if (GetCurrentCommand() != saved) {
            savedLost = true;
        }
        saved = nullptr;
        wxCommandProcessor::ClearCommands();
        frame.refreshTitle();
    }
    bool IsDirty() const override { return savedLost || GetCurrentCommand() != saved; }
    void markSaved() {
        MarkAsSaved();
        saved = GetCurrentCommand();
        savedLost = false;
    }

  private:
    Frame& frame;
    // The last command done when the molecule was saved; null for the start of the history.
    const wxObject* saved = nullptr;
    bool savedLost = false;
};

// Files dropped on the main window open as File > Open would open them.
class DropTarget : public wxFileDropTarget {
  public:
    explicit DropTarget(Frame* frame) : frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        if (files.empty()) {
            return false;
        }
        // Opened after the drop has ended: a message box inside the drag would hold it up.
        const std::string path = files[0].utf8_string();
        frame->CallAfter([frame = frame, path] { frame->openFile(path); });
        return true;
    }

  private:
    Frame* frame;
};

} // namespace

std::unique_ptr<wxCommandProcessor> Frame::createHistory() {
    return std::make_unique<History>(*this);
}

bool Frame::isModified() const {
    // A running shaping moves atoms; the run enters the history as one change when it stops.
    return (commandProcessor && commandProcessor->IsDirty()) || (shaping && shaping->isRunning());
}

void Frame::markUnchanged() {
    if (auto* history = dynamic_cast<History*>(commandProcessor.get())) {
        history->markSaved();
    }
    refreshTitle();
}

void Frame::refreshTitle() {
    const std::string name = filename.empty() ? TITLE_NEW : getFilename(filename);
    const wxString title = wx((isModified() ? MARK_MODIFIED : "") + name + TITLE_SUFFIX);
    if (GetTitle() != title) {
        SetTitle(title);
    }
    // Every change of the document passes here, so the recovery file follows it.
    if (recovery) {
        recovery->changed();
    }
}

bool Frame::confirmClose() {
    return askToSave("Close &without saving");
}

bool Frame::confirmDiscard() {
    return askToSave("&Discard");
}

bool Frame::askToSave(const std::string& discardLabel) {
    // A running clean-up enters the history first, so the question knows of its changes.
    if (chemistry) {
        chemistry->stopCleanUp();
    }
    if (!isModified()) {
        return true;
    }
    wxMessageDialog question(this,
                             wx("Save changes to " + getFilename(filename) + " before closing?"),
                             "Korvane", wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    question.SetYesNoCancelLabels("&Save", wx(discardLabel), "&Cancel");
    switch (question.ShowModal()) {
    case wxID_YES:
        // The file gets the positions shaping has reached, and the run enters the history.
        if (shaping->isRunning()) {
            shaping->toggle();
            updateUI(ID_TOOL_SHAPING, false);
        }
        // Closes only when the molecule really was written.
        // A file of another format is never overwritten with Korvane's.
        return filename.empty() || filenameForeign ? saveAs() : saveTo(filename);
    case wxID_NO:
        return true;
    default:
        return false;
    }
}

void Frame::addRecentMenu(wxMenu* file) {
    fileHistory = std::make_unique<wxFileHistory>(RECENT_FILES, wxID_FILE1);
    auto* recent = new wxMenu;
    file->AppendSeparator();
    file->AppendSubMenu(recent, wx(LABEL_FILE_RECENT), wx(HELP_FILE_RECENT))->SetId(ID_FILE_RECENT);
    fileHistory->UseMenu(recent);
    if (wxConfigBase* config = wxConfigBase::Get()) {
        config->SetPath(SETTING_RECENT);
        // Fills the submenu too.
        fileHistory->Load(*config);
        config->SetPath("/");
    }
    file->Enable(ID_FILE_RECENT, fileHistory->GetCount() > 0);
    Bind(wxEVT_MENU, &Frame::OnRecent, this, wxID_FILE1, wxID_FILE9);
}

void Frame::rememberFile(const std::string& path) {
    if (!fileHistory || path.empty()) {
        return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    fileHistory->AddFileToHistory(wx(error ? path : absolute.string()));
    storeRecentFiles(*fileHistory, *GetMenuBar());
}

void Frame::openFile(const std::string& path) {
    if (confirmDiscard()) {
        loadFile(path, true);
    }
}

void Frame::OnRecent(wxCommandEvent& event) {
    const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
    if (!fileHistory || index >= fileHistory->GetCount()) {
        return;
    }
    const std::string path = fileHistory->GetHistoryFile(index).utf8_string();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // A file that has gone is reported as any file that cannot be opened, and forgotten.
        processBadFileStatus(path, KV::FileStatus::CannotOpen);
        fileHistory->RemoveFileFromHistory(index);
        storeRecentFiles(*fileHistory, *GetMenuBar());
        return;
    }
    openFile(path);
}

void Frame::acceptDroppedFiles() {
    SetDropTarget(new DropTarget(this));
    // The drawing panel covers most of the window and takes drops of its own.
    canvas->SetDropTarget(new DropTarget(this));
}
