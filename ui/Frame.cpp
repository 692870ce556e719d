#include "ui/Frame.h"

#include <filesystem>

#include <gtk/gtk.h>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/stockitem.h>

#include "EmbeddedImages.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/Actions.h"
#include "ui/FatalError.h"
#include "ui/FrameCalculation.h"
#include "ui/FrameChemistry.h"
#include "ui/FrameRecovery.h"
#include "ui/FrameSettings.h"
#include "ui/Preferences.h"
#include "ui/ResultsWindow.h"
#include "ui/ShapingWindow.h"
#include "ui/StatusFields.h"
#include "ui/Tutorial.h"
#include "ui/TutorialWindow.h"

const std::string Frame::LABEL_MENU_SELECT = "Select";
const std::string Frame::LABEL_MENU_VIEW = "View";
const std::string Frame::LABEL_MENU_TOOLS = "Tools";
const std::string Frame::LABEL_MENU_WINDOWS = "Windows";
const std::string Frame::LABEL_FILE_NEW = "New";
const std::string Frame::LABEL_FILE_OPEN = "Open";
const std::string Frame::LABEL_FILE_SAVE = "Save";
const std::string Frame::LABEL_FILE_SAVEAS = "Save As...";
const std::string Frame::LABEL_EDIT_UNDO = "Undo";
const std::string Frame::LABEL_EDIT_REDO = "Redo";
const std::string Frame::LABEL_EDIT_DELETE = "Delete";
const std::string Frame::LABEL_EDIT_CHARGE_UP = "Increase Charge";
const std::string Frame::LABEL_EDIT_CHARGE_DOWN = "Decrease Charge";
const std::string Frame::LABEL_SELECT_ALL_DE = "Deselect All";
const std::string Frame::LABEL_SELECT_FREEFORM = "Free-form";
const std::string Frame::LABEL_VIEW_RESET = "Reset";
const std::string Frame::LABEL_VIEW_ZOOM_IN = "Zoom in";
const std::string Frame::LABEL_VIEW_ZOOM_OUT = "Zoom out";
const std::string Frame::LABEL_VIEW_MODEL_SF = "Space-filling";
const std::string Frame::LABEL_VIEW_MODEL_BS = "Ball-and-stick";
const std::string Frame::LABEL_VIEW_MODEL_ST = "Sticks";
const std::string Frame::LABEL_VIEW_FIT = "Fit";
const std::string Frame::LABEL_TOOL_SHAPING = "Shaping";
const std::string Frame::LABEL_TOOL_HYDROGENATE = "Hydrogenate";
const std::string Frame::LABEL_TOOL_SCREENSHOT = "Screenshot";
const std::string Frame::LABEL_TOOL_CENTER = "Center";
const std::string Frame::LABEL_WINDOW_CLOSE_ALL = "Close All";
const std::string Frame::LABEL_WINDOW_ELEMENTS = "Elements";
const std::string Frame::LABEL_WINDOW_CONTROLS = "Controls";
const std::string Frame::LABEL_WINDOW_INSERT = "Insert";
const std::string Frame::LABEL_WINDOW_SHAPING = "Shaping";
const std::string Frame::LABEL_HELP_TUTORIAL = "Tutorial";
const std::string Frame::LABEL_HELP_WHATSNEW = "What's new";
const std::string Frame::LABEL_HELP_LICENSE = "License";
const std::string Frame::LABEL_HELP_ABOUT = "About";
const std::string Frame::HELP_FILE_NEW = "Create a new molecule";
const std::string Frame::HELP_FILE_OPEN = "Load an existing molecule";
const std::string Frame::HELP_FILE_SAVE = "Save the current molecule";
const std::string Frame::HELP_FILE_SAVEAS = "Save the current molecule as";
const std::string Frame::HELP_FILE_PREFERENCES = "Open the preferences window";
const std::string Frame::HELP_EDIT_UNDO = "Undo last action";
const std::string Frame::HELP_EDIT_REDO = "Redo last action";
const std::string Frame::HELP_EDIT_DELETE = "Delete selection";
const std::string Frame::HELP_EDIT_CHARGE_UP =
    "Raise the formal charge of the selected atoms by one";
const std::string Frame::HELP_EDIT_CHARGE_DOWN =
    "Lower the formal charge of the selected atoms by one";
const std::string Frame::HELP_SELECT_ALL = "Select all";
const std::string Frame::HELP_SELECT_ALL_DE = "Deselect all";
const std::string Frame::HELP_SELECT_FREEFORM = "Free-form selection";
const std::string Frame::HELP_VIEW_RESET = "Reset to default view";
const std::string Frame::HELP_VIEW_ZOOM_IN = "Zoom in";
const std::string Frame::HELP_VIEW_ZOOM_OUT = "Zoom out";
const std::string Frame::HELP_VIEW_MODEL_SF = "Change to space-filling view model";
const std::string Frame::HELP_VIEW_MODEL_BS = "Change to ball-and-stick view model";
const std::string Frame::HELP_VIEW_MODEL_ST = "Change to sticks view model";
const std::string Frame::HELP_VIEW_FIT = "Zoom and move the view to show the whole molecule";
const std::string Frame::HELP_TOOL_SHAPING = "Start or stop shaping";
const std::string Frame::HELP_TOOL_HYDROGENATE = "Add hydrogens automatically";
const std::string Frame::HELP_TOOL_SCREENSHOT = "Save a screenshot";
const std::string Frame::HELP_TOOL_CENTER = "Center molecule";
const std::string Frame::HELP_WINDOW_CLOSE_ALL = "Close all windows";
const std::string Frame::HELP_WINDOW_ELEMENTS = "Open the elements window";
const std::string Frame::HELP_WINDOW_CONTROLS = "Open the controls window";
const std::string Frame::HELP_WINDOW_INSERT = "Open the insert window";
const std::string Frame::HELP_WINDOW_SHAPING = "Open the shaping window";
const std::string Frame::HELP_HELP_TUTORIAL = "Show tutorial";
const std::string Frame::HELP_HELP_WHATSNEW = "Show what's new";
const std::string Frame::HELP_HELP_LICENSE = "Show license";
const std::string Frame::HELP_HELP_ABOUT = "Show about dialog";
const std::string Frame::KV_DATA_FORMAT = "application/korvane";

const char* const SETTING_FRAME_X = "/frame/x";
const char* const SETTING_FRAME_Y = "/frame/y";
const char* const SETTING_FRAME_WIDTH = "/frame/width";
const char* const SETTING_FRAME_HEIGHT = "/frame/height";
const char* const SETTING_FRAME_MAXIMIZED = "/frame/maximized";
const char* const SETTING_WINDOWS = "/windows";

namespace {

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

wxBitmap embeddedBitmap(const unsigned char* data, size_t size) {
    return wxBitmap::NewFromPNGData(data, size);
}

} // namespace

Frame::Frame() : wxFrame(nullptr, wxID_ANY, "New - Korvane") {
    // The toolkit derives the file name from the application name; replacing an earlier store
    // flushes it first.
    delete wxConfigBase::Set(
        new wxFileConfig("", "", "", "", wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_SUBDIR));
    // The store's file lives in this directory; settings stored before the first close (recent
    // files, export settings) cannot be written until it exists.
    wxFileName::Mkdir(wxStandardPaths::Get().GetUserDataDir(), 0777, wxPATH_MKDIR_FULL);

    preferences = std::make_unique<Preferences>();
    const KV::Settings& settings = preferences->GetSettings();

    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxIcon icon;
    icon.CopyFromBitmap(embeddedBitmap(KV_IMAGE_APP, KV_IMAGE_APP_SIZE));
    SetIcon(icon);

    buildMenus();
    buildToolBar();

    commandProcessor = createHistory();
    commandProcessor->SetEditMenu(GetMenuBar()->GetMenu(1));
    commandProcessor->Initialize();

    model = std::make_shared<KV::Model>(getResDir(), "config", settings);
    // The renderer reads the settings through the model on its own thread.
    preferences->setSettingsLock(&model->mutex);
    GetMenuBar()->Check(ID_VIEW_MODEL_SF + static_cast<int>(model->molModel.load()), true);

    canvas = new VulkanCanvas(this, *this, model);
    acceptDroppedFiles();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(toolBar, 0, wxEXPAND, 0);
    sizer->Add(canvas, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Fit();

    CreateStatusBar(5);
    SetStatusWidths(5, STATUS_WIDTHS);
    setStatus("Ready to build");

    restoreGeometry();

    shaping = std::make_unique<KV::Shaping>([this](bool first) { makeShapingStep(first); },
                                            static_cast<unsigned>(settings.shapingSleep));
    watchShapingRuns();
    tutorial = std::make_unique<KV::Tutorial>(model);
    chemistry = std::make_unique<FrameChemistry>(*this);
    calculation = std::make_unique<FrameCalculation>(*this);
    calculation->showResult = [this](std::shared_ptr<const KV::QC::Result> result) {
        ResultsWindow::show(*this, std::move(result));
    };

    Bind(EVT_CANVAS_SIZE, &Frame::OnCanvasSize, this);
    Bind(EVT_SHAPING_UPDATE, &Frame::OnShapingUpdate, this);
    Bind(EVT_PREFERENCES_UPDATE, &Frame::OnPreferencesUpdate, this);
    Bind(wxEVT_SHOW, &Frame::OnShow, this);
    firstShow = true;
    Bind(wxEVT_CLOSE_WINDOW, &Frame::OnClose, this);
    Bind(wxEVT_MOVE, &Frame::OnMove, this);
    // Menu keys of disabled items do nothing, so the enabled states follow the document at
    // once rather than when a menu is opened.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        refreshActions();
        event.Skip();
    });
    // Last: it watches the finished window's document.
    recovery = std::make_unique<RecoveryKeeper>(*this);
}

Frame::~Frame() {
    // Its writer holds a copy of the molecule, nothing of ours; it is waited for.
    recovery.reset();
    // Chemistry work is joined before the model, the history or the window go away.
    calculation.reset();
    chemistry.reset();
    // Normally the close handler has stopped the worker already; it must never outlive us.
    if (shaping) {
        shaping->setRunHooks(nullptr, nullptr);
        shaping->stop();
    }
    // The renderer reads the model, whose settings live in the preferences released below:
    // end the drawing panel (and its render thread) first.
    if (canvas) {
        delete canvas;
        canvas = nullptr;
    }
}

void Frame::buildMenus() {
    auto* bar = new wxMenuBar;
    for (const MenuLayout& layout : menuLayout()) {
        auto* menu = new wxMenu;
        for (int id : layout.items) {
            if (id == SEPARATOR) {
                menu->AppendSeparator();
                continue;
            }
            if (id == ID_FILE_RECENT) {
                // The recently used files, a submenu kept by the file history.
                addRecentMenu(menu);
                continue;
            }
            const Action* action = findAction(id);
            if (!action) {
                continue;
            }
            wxMenuItem* item =
                menu->Append(id, wx(action->menuLabel()), wx(action->help), action->kind);
            // A stock item may come with the toolkit's own help text; ours is the one shown.
            if (!action->help.empty()) {
                item->SetHelp(wx(action->help));
            }
            Bind(wxEVT_MENU, &Frame::OnAction, this, id);
        }
        bar->Append(menu,
                    layout.stockTitle != 0 ? wxGetStockLabel(layout.stockTitle) : wx(layout.title));
    }
    SetMenuBar(bar);
    // Second keys of actions, which a menu item does not show. They are keys of the menu item
    // itself, so they work wherever its shown key works and the toolkit prefers them to a key
    // they contain (Ctrl+Shift+Z is not taken for Ctrl+Z).
    for (const Action& action : actions()) {
        wxAcceleratorEntry key;
        wxMenu* menu = nullptr;
        wxMenuItem* item = action.alsoKey.empty() ? nullptr : bar->FindItem(action.id, &menu);
        if (!item || !menu || !key.FromString(wx(action.alsoKey)) || key.GetKeyCode() > 0x7f) {
            continue;
        }
        const int flags = key.GetFlags();
        const GdkModifierType modifiers =
            static_cast<GdkModifierType>(((flags & wxACCEL_CTRL) ? GDK_CONTROL_MASK : 0) |
                                         ((flags & wxACCEL_SHIFT) ? GDK_SHIFT_MASK : 0) |
                                         ((flags & wxACCEL_ALT) ? GDK_MOD1_MASK : 0));
        gtk_widget_add_accelerator(item->GetMenuItem(), "activate", menu->m_accel,
                                   gdk_unicode_to_keyval(wxTolower(key.GetKeyCode())), modifiers,
                                   GtkAccelFlags(0));
    }
    refreshActions();
}

void Frame::buildToolBar() {
    // A child placed by our sizer, not the frame's own toolbar slot.
    toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTB_FLAT | wxTB_TEXT | wxTB_NODIVIDER | wxBORDER_NONE);
    toolBar->SetToolBitmapSize(wxSize(24, 24));
    for (const ToolLayout& tool : toolLayout()) {
        const Action* action = tool.id == SEPARATOR ? nullptr : findAction(tool.id);
        if (!action) {
            toolBar->AddSeparator();
            continue;
        }
        // Tool clicks are menu commands of the same identifier, bound with the menus.
        toolBar->AddTool(tool.id, wx(action->name), embeddedBitmap(tool.icon, tool.iconSize),
                         tool.quiet ? wxString() : wx(action->name), action->kind);
        const std::string& help = action->toolHelp.empty() ? action->help : action->toolHelp;
        toolBar->SetToolLongHelp(tool.id, tool.quiet ? wxString() : wx(help));
    }
    toolBar->Realize();
}

void Frame::OnAction(wxCommandEvent& event) {
    const Action* action = findAction(event.GetId());
    if (action && action->handler) {
        action->handler(*this, event);
    }
}

void Frame::refreshActions() {
    wxMenuBar* bar = GetMenuBar();
    for (const Action& action : actions()) {
        if (!action.enabledWhen) {
            continue;
        }
        const bool enabled = action.enabledWhen(*this);
        if (wxMenuItem* item = bar ? bar->FindItem(action.id) : nullptr;
            item && item->IsEnabled() != enabled) {
            item->Enable(enabled);
        }
        if (toolBar && toolBar->FindById(action.id) &&
            toolBar->GetToolEnabled(action.id) != enabled) {
            toolBar->EnableTool(action.id, enabled);
        }
    }
}

void Frame::restoreGeometry() {
    wxConfigBase* config = wxConfigBase::Get();
    const int x = config->ReadLong(SETTING_FRAME_X, 300);
    const int y = config->ReadLong(SETTING_FRAME_Y, 100);
    const int width = config->ReadLong(SETTING_FRAME_WIDTH, 1300);
    const int height = config->ReadLong(SETTING_FRAME_HEIGHT, 800);
    const bool maximized = config->ReadBool(SETTING_FRAME_MAXIMIZED, false);
    SetSize(x, y, width, height);
    if (maximized) {
        Maximize();
    }
}

void Frame::setStatus(std::string text) {
    SetStatusText(wx(text), 0);
    const std::vector<std::string> info = model->getInfo();
    const int fields = GetStatusBar()->GetFieldsCount();
    for (size_t i = 0; i < info.size() && static_cast<int>(i) + 1 < fields; ++i) {
        SetStatusText(wx(info[i]), static_cast<int>(i) + 1);
    }
    fitStatusFields(GetStatusBar(), *model);
    if (chemistry) {
        chemistry->updateMeasurement();
    }
}

bool Frame::submit(wxCommand* command, bool storeIt) {
    // A running clean-up ends, and enters the history, before any other edit.
    if (chemistry) {
        chemistry->stopCleanUp();
    }
    return commandProcessor->Submit(command, storeIt);
}

bool Frame::submitEdit(wxCommand* command) {
    return submit(command, true);
}

void Frame::clicked() {
    advanceTutorial();
}

void Frame::selectionChanged() {
    if (chemistry) {
        chemistry->updateMeasurement();
    }
}

void Frame::renderFailed(const std::string& message) {
    endWithError(this, message);
}

std::string Frame::getResDir() {
    // The kernel's link names the executable itself, with every symbolic link resolved, so an
    // installed program started through a link in bin/ finds the resources beside it. The
    // bytes are kept as they are: they name the directory whatever the locale.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && exe.is_absolute()) {
        return exe.parent_path().string();
    }
    wxFileName path(wxStandardPaths::Get().GetExecutablePath());
    return path.GetPath(wxPATH_GET_VOLUME).utf8_string();
}

void Frame::updateUI(int id, bool checked) {
    if (wxMenuItem* item = GetMenuBar()->FindItem(id)) {
        item->Check(checked);
    }
    if (toolBar && toolBar->FindById(id)) {
        toolBar->ToggleTool(id, checked);
    }
    if (id == ID_TOOL_SHAPING) {
        // A running shaping is an unsaved change.
        refreshTitle();
    }
    if ((id == ID_TOOL_SHAPING || id == ID_WINDOW_SHAPING) && shaping) {
        if (auto* window = dynamic_cast<ShapingWindow*>(getWindow(ID_WINDOW_SHAPING))) {
            window->toggle(shaping->isRunning());
        }
    }
    if (id == ID_HELP_TUTORIAL && tutorial) {
        tutorial->setActive(checked);
        if (auto* window = dynamic_cast<TutorialWindow*>(getWindow(ID_HELP_TUTORIAL))) {
            window->updateText(tutorial->getText());
        }
    }
}
