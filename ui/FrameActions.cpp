// What the main window does for its menu items, tools, tool-window requests and closing.
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <wx/aboutdlg.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "EmbeddedImages.h"
#include "Version.h"
#include "interaction/ChargeCommand.h"
#include "interaction/Commands.h"
#include "interaction/VulkanCanvas.h"
#include "io/Registry.h"
#include "shaping/Shaping.h"
#include "ui/FileFolder.h"
#include "ui/Frame.h"
#include "ui/FrameCalculation.h"
#include "ui/FrameChemistry.h"
#include "ui/FrameRecovery.h"
#include "ui/FrameSettings.h"
#include "ui/Preferences.h"
#include "ui/TextDialog.h"
#include "ui/ToolWindowLayout.h"
#include "ui/Tutorial.h"

namespace {

const std::string PRODUCT_NAME = "Korvane";
const std::string FILE_EXTENSION = "kv";
const std::string FILE_FILTER =
    PRODUCT_NAME + " (*." + FILE_EXTENSION + ")|*." + FILE_EXTENSION + "|All files (*.*)|*.*";
const std::string DEFAULT_FILENAME = "Untitled." + FILE_EXTENSION;
const std::string SCREENSHOT_FILTER = "PNG files (*.png)|*.png|BMP files (*.bmp)|*.bmp|JPEG files "
                                      "(*.jpeg)|*.jpeg|All files (*.*)|*.*";
const std::string SCREENSHOT_FILENAME = "Untitled";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Path chosen in a modal file dialog; empty when it was cancelled.
std::string chooseFile(wxWindow* parent, const std::string& message, const std::string& name,
                       const std::string& filter, long style) {
    wxFileDialog dialog(parent, wx(message), lastFileFolder(), wx(name), wx(filter), style);
    if (dialog.ShowModal() != wxID_OK) {
        return {};
    }
    wxString path = dialog.GetPath();
    // The native chooser knows its path only once it has been on screen; a dialog answered
    // through a modal-dialog hook without being shown still has its directory and file name.
    if (path.empty() && !dialog.GetFilename().empty()) {
        path = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    }
    rememberFileFolder(path.utf8_string());
    return path.utf8_string();
}

} // namespace

std::string Frame::getFilename(std::string path) {
    if (path.empty()) {
        return DEFAULT_FILENAME;
    }
    return wxFileName(wx(path)).GetFullName().utf8_string();
}

void Frame::processBadFileStatus(std::string path, KV::FileStatus status) {
    processBadFileStatus(std::move(path), status, "");
}

void Frame::processBadFileStatus(std::string path, KV::FileStatus status,
                                 const std::string& reason) {
    std::string message;
    switch (status) {
    case KV::FileStatus::CannotOpen:
        message = "Cannot open this file:\n\n" + path;
        break;
    case KV::FileStatus::Invalid:
        message = "This file is not a valid KV file:\n\n" + path;
        break;
    case KV::FileStatus::NewerVersion:
        message = "This file was created using a newer version of KV:\n\n" + path +
                  "\n\nPlease update KV";
        break;
    case KV::FileStatus::AtomLimit:
        message = "Cannot open due to reaching atom limit:\n\n" + path;
        break;
    case KV::FileStatus::BondLimit:
        message = "Cannot open due to reaching bond limit:\n\n" + path;
        break;
    default:
        return;
    }
    if (!reason.empty()) {
        message += "\n\n" + reason;
    }
    wxMessageBox(wx(message), "Error", wxOK | wxICON_ERROR, this);
}

std::string Frame::readToString(std::string path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw std::runtime_error("Cannot open file");
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the molecule to `path`. A failed save is reported and changes neither the title nor
// the current file name.
bool Frame::saveTo(const std::string& path) {
    if (!model->saveMolecule(path)) {
        wxMessageBox(wx("Cannot save this file:\n\n" + path), "Error", wxOK | wxICON_ERROR, this);
        setStatus("Did not save " + getFilename(path));
        return false;
    }
    filename = path;
    filenameForeign = false;
    markUnchanged();
    rememberFile(path);
    setStatus("Saved " + getFilename(filename));
    return true;
}

bool Frame::saveAs() {
    const std::string path = chooseFile(this, "Save As", proposedSaveName(), FILE_FILTER,
                                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return !path.empty() && saveTo(path);
}

void Frame::newMolecule() {
    if (!confirmDiscard()) {
        return;
    }
    if (submit(new NewCommand(model), true)) {
        canvas->resetView();
        canvas->Refresh(false);
        filename.clear();
        filenameForeign = false;
        markUnchanged();
        setStatus("New file");
    }
}

void Frame::openMolecule() {
    if (!confirmDiscard()) {
        return;
    }
    const std::string path = chooseFile(this, "Open", "", KV::IO::readFilter(), wxFD_OPEN);
    if (!path.empty()) {
        loadFile(path, true);
    }
}

void Frame::save() {
    // A file of another format is never overwritten with Korvane's: Save acts as Save As.
    if (!filename.empty() && !filenameForeign) {
        saveTo(filename);
    } else {
        saveAs();
    }
}

void Frame::exit() {
    // The forced close cannot be refused, so unsaved changes are asked about first.
    if (confirmClose()) {
        closeConfirmed = true;
        Close(true);
    }
}

void Frame::copySelection(bool cut) {
    if (!wxTheClipboard->Open()) {
        return;
    }
    const KV::AtomVector atoms = model->getSelectedAtoms();
    size_t size = 0;
    char* data = nullptr;
    model->packFrag(atoms, size, data);
    auto* object = new wxCustomDataObject(wxDataFormat(wx(KV_DATA_FORMAT)));
    object->TakeData(size, data);
    wxTheClipboard->SetData(object);
    wxTheClipboard->Close();
    model->pasteOffset = glm::vec3(1.0f, 1.0f, 1.0f);
    if (cut) {
        const KV::AtomVector selected = model->getSelectedAtoms();
        model->deselectAll();
        submit(new CutAtomsCommand(model, selected), true);
        setStatus("Cut " + std::to_string(selected.size()) + " atom(s)");
    } else {
        setStatus("Copied " + std::to_string(atoms.size()) + " atom(s)");
    }
}

void Frame::paste() {
    if (!wxTheClipboard->Open()) {
        return;
    }
    const wxDataFormat format(wx(KV_DATA_FORMAT));
    if (wxTheClipboard->IsSupported(format)) {
        wxCustomDataObject object(format);
        // A block that cannot be read arrives empty and is refused by the unpacker.
        const bool read = wxTheClipboard->GetData(object);
        const void* data = read ? object.GetData() : nullptr;
        const size_t size = read ? object.GetSize() : 0;
        if (submit(new PasteAtomsCommand(model, data, size), true)) {
            setStatus("Pasted " + std::to_string(model->lastCount) + " atom(s)");
        } else {
            setStatus("Did not paste anything");
        }
    } else if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
               wxTheClipboard->IsSupported(wxDF_TEXT)) {
        // Plain text: a SMILES string or a MOL block (FrameChemistry.cpp).
        wxTextDataObject text;
        const bool read = wxTheClipboard->GetData(text);
        wxTheClipboard->Close();
        if (!read || !chemistry || !chemistry->pasteText(text.GetText().utf8_string())) {
            setStatus("Did not paste anything");
        }
        return;
    }
    wxTheClipboard->Close();
}

void Frame::undo() {
    // Undo during a clean-up first records it, so the undo takes back the clean-up.
    if (chemistry) {
        chemistry->stopCleanUp();
    }
    if (commandProcessor->CanUndo()) {
        // The name of the command about to be undone, but the summary of the model after it.
        const std::string name = commandProcessor->GetCurrentCommand()->GetName().utf8_string();
        commandProcessor->Undo();
        setStatus("Undid " + name);
    }
    canvas->Refresh(false);
}

void Frame::redo() {
    if (chemistry) {
        chemistry->stopCleanUp();
    }
    if (commandProcessor->CanRedo()) {
        commandProcessor->Redo();
        setStatus("Redid " + commandProcessor->GetCurrentCommand()->GetName().utf8_string());
    }
    canvas->Refresh(false);
}

void Frame::deleteSelected() {
    const KV::AtomVector atoms = model->getSelectedAtoms();
    model->deselectAll();
    submit(new DelAtomsCommand(model, atoms), true);
    setStatus("Deleted " + std::to_string(atoms.size()) + " atom(s)");
    canvas->Refresh(false);
}

void Frame::changeCharges(int delta) {
    // The atoms stay selected, so the key can be pressed again.
    const KV::AtomVector atoms = model->getSelectedAtoms();
    if (atoms.empty()) {
        setStatus("No atoms selected");
    } else if (submit(ChargeCommand::changingBy(model, atoms, delta).release(), true)) {
        setStatus(std::string(delta > 0 ? "Increased" : "Decreased") + " the charge of " +
                  std::to_string(atoms.size()) + " atom(s)");
    } else {
        setStatus("Cannot change the charge");
    }
    canvas->Refresh(false);
}

void Frame::selectAll(bool select) {
    if (select) {
        model->selectAll();
        setStatus("Selected all");
    } else {
        model->deselectAll();
        setStatus("Deselected all");
    }
    canvas->Refresh(false);
}

void Frame::setFreeForm(bool on) {
    // Menu item and tool agree whichever of the two was used.
    GetMenuBar()->Check(ID_SELECT_FREEFORM, on);
    toolBar->ToggleTool(ID_SELECT_FREEFORM, on);
    model->freeFormSelection = on;
    setStatus(std::string("Switched to ") + (on ? "free-form" : "rectangular") + " selection mode");
    canvas->Refresh(false);
}

void Frame::changeView(int id) {
    switch (id) {
    case wxID_ZOOM_IN:
        canvas->zoom(-1);
        setStatus("Zoomed in");
        break;
    case wxID_ZOOM_OUT:
        canvas->zoom(1);
        setStatus("Zoomed out");
        break;
    case ID_VIEW_RESET:
        canvas->resetView();
        setStatus("Reset view");
        break;
    case ID_VIEW_MODEL_SF:
        model->molModel = KV::MolModel::SpaceFilling;
        setStatus("Changed view model to space-filling");
        break;
    case ID_VIEW_MODEL_BS:
        model->molModel = KV::MolModel::BallAndStick;
        setStatus("Changed view model to ball-and-stick");
        break;
    case ID_VIEW_MODEL_ST:
        model->molModel = KV::MolModel::Sticks;
        setStatus("Changed view model to sticks");
        break;
    case ID_VIEW_FIT:
        // Framed in what the tool windows leave free of the drawing.
        setStatus(canvas->fitView(visibleCanvasArea(canvas, windows)) ? "Fitted view"
                                                                      : "Nothing to fit");
        break;
    default:
        break;
    }
    canvas->Refresh(false);
}

void Frame::screenshot() {
    const std::string path = chooseFile(this, "Save a screenshot", SCREENSHOT_FILENAME,
                                        SCREENSHOT_FILTER, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!path.empty()) {
        // A screenshot that could not be written is reported like a failed save.
        if (canvas->saveScreenshot(path)) {
            setStatus("Saved " + getFilename(path));
        } else {
            wxMessageBox(wx("Cannot save this screenshot:\n\n" + path), "Error",
                         wxOK | wxICON_ERROR, this);
            setStatus("Did not save " + getFilename(path));
        }
    }
    canvas->Refresh(false);
}

void Frame::centerMolecule() {
    model->center();
    setStatus("Centered molecule");
    canvas->Refresh(false);
}

void Frame::hydrogenate() {
    if (submit(new AddHydrogensCommand(model), true)) {
        setStatus("Added " + std::to_string(model->lastCount) + " hydrogens");
    } else {
        setStatus("Did not add any hydrogens");
    }
    advanceTutorial();
    canvas->Refresh(false);
}

void Frame::advanceTutorial() {
    if (tutorial->isActive()) {
        tutorial->advance();
        updateUI(ID_HELP_TUTORIAL, true);
    }
}

void Frame::OnElement(wxCommandEvent& event) {
    const std::string name = event.GetString().utf8_string();
    // The periodic table offers elements the configuration lacks as well.
    const KV::ElementPtr element = model->findAnyElement(name);
    if (element) {
        if (event.GetExtraLong() != 0) {
            const KV::AtomVector atoms = model->getSelectedAtoms();
            model->deselectAll();
            if (submit(new ChangeElementCommand(model, atoms, element), true)) {
                model->currentElement = element;
                setStatus("Changed selected atoms to " + name);
            } else {
                setStatus("Cannot change element");
            }
            advanceTutorial();
        } else {
            model->currentElement = element;
            setStatus("Selected " + name);
            model->deselectAll();
        }
    }
    canvas->SetFocus();
    canvas->Refresh(false);
}

void Frame::OnInsert(wxCommandEvent& event) {
    canvas->SetFocus();
    const std::string path = event.GetString().utf8_string();
    if (path.empty()) {
        model->pasteOffset = glm::vec3(0.0f);
        return;
    }
    insertFile(path);
}

wxAboutDialogInfo Frame::aboutInfo() {
    wxAboutDialogInfo info;
    info.SetName(wx(PRODUCT_NAME));
    info.SetVersion(wx(KV::VERSION));
    info.SetCopyright("(C) 2026 The Korvane developers");
    info.SetWebSite("https://korvane.org", "https://korvane.org");
    wxImage image = wxBitmap::NewFromPNGData(KV_IMAGE_APP, KV_IMAGE_APP_SIZE).ConvertToImage();
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image.Scale(100, 100, wxIMAGE_QUALITY_HIGH)));
    info.SetIcon(icon);
    info.SetDescription(wx("Device: " + canvas->deviceName()));
    return info;
}

void Frame::showTextFile(const std::string& name, const std::string& title) {
    const std::string path = model->getResDir() + name;
    std::string text;
    try {
        text = readToString(path);
    } catch (const std::runtime_error&) {
        // A missing text is no reason to end the program.
        wxMessageBox(wx("Cannot open this file:\n\n" + path), "Error", wxOK | wxICON_ERROR, this);
        return;
    }
    TextDialog dialog(this, wx(title), wx(text));
    dialog.ShowModal();
}

void Frame::OnPreferencesUpdate(wxCommandEvent&) {
    shaping->setSleep(static_cast<unsigned>(preferences->GetSettings().shapingSleep));
    canvas->SendSizeEvent();
}

void Frame::OnClose(wxCloseEvent& event) {
    // A running clean-up enters the history first, so the question below knows of its changes.
    if (chemistry) {
        chemistry->stopCleanUp();
    }
    // Unsaved changes are not lost silently; a close that cannot be refused is not asked about.
    if (event.CanVeto() && !confirmClose()) {
        event.Veto();
        return;
    }
    // The user has decided about unsaved changes, or there are none: the recovery file goes. A
    // close that cannot be refused and was not asked about (the session ending) keeps it.
    if (recovery && (event.CanVeto() || closeConfirmed || !isModified())) {
        recovery->closed();
    }
    if (shaping->isRunning()) {
        shaping->toggle();
    }
    if (chemistry) {
        chemistry->stopAll();
    }
    if (calculation) {
        calculation->stopAll();
    }
    wxFileName::Mkdir(wxStandardPaths::Get().GetUserDataDir(), 0777, wxPATH_MKDIR_FULL);
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(SETTING_FRAME_MAXIMIZED, IsMaximized());
    // A maximised window keeps the last normal geometry.
    if (!IsMaximized()) {
        const wxPoint position = GetPosition();
        // The size without the window manager's decorations: that is what restoring sets on the
        // next start, when the decorations are not known yet. The decorated size would make
        // the window grow by its title bar on every start.
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(GetHandle()), &width, &height);
        const wxSize size(width, height);
        config->Write(SETTING_FRAME_X, position.x);
        config->Write(SETTING_FRAME_Y, position.y);
        config->Write(SETTING_FRAME_WIDTH, size.x);
        config->Write(SETTING_FRAME_HEIGHT, size.y);
    }
    config->DeleteGroup(SETTING_WINDOWS);
    config->SetPath(SETTING_WINDOWS);
    const int index = GetMenuBar()->FindMenu(wx(LABEL_MENU_WINDOWS));
    if (index != wxNOT_FOUND) {
        int counter = 0;
        for (wxMenuItem* item : GetMenuBar()->GetMenu(index)->GetMenuItems()) {
            if (item->IsCheckable() && item->IsChecked()) {
                config->Write(wxString::Format("%d", counter), item->GetItemLabelText());
                ++counter;
            }
        }
    }
    config->SetPath("/");
    config->Flush();
    preferences->dismiss();
    event.Skip();
}
