// The table of the main window's actions and the layouts of its menus, toolbar and controls
// window. A new action is one entry here, its place in a layout, and its handler.
#include "ui/Actions.h"

#include <algorithm>
#include <memory>

#include <wx/aboutdlg.h>
#include <wx/accel.h>
#include <wx/event.h>
#include <wx/menu.h>
#include <wx/stockitem.h>

#include "EmbeddedImages.h"
#include "interaction/VulkanCanvas.h"
#include "ui/ConformerSearchWindow.h"
#include "ui/ConstraintsWindow.h"
#include "ui/CoordinateEditor.h"
#include "ui/Frame.h"
#include "ui/FrameCalculation.h"
#include "ui/FrameChemistry.h"
#include "ui/Preferences.h"
#include "ui/SetGeometryDialog.h"

// Each entry names only the fields it sets; the others keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Used as enabledWhen predicates. Each returns false when the frame's part is null, so the action
// is disabled until that part exists.
bool chemistryRunning(Frame& f) {
    return f.chemistry && f.chemistry->isBusy();
}

bool calculationRunning(Frame& f) {
    return f.calculation && f.calculation->isRunning();
}

// Not the negation of calculationRunning: with no calculation object both are false, so the start
// actions and Stop are all disabled at once.
bool calculationIdle(Frame& f) {
    return f.calculation && !f.calculation->isRunning();
}

// True only when a model exists and at least one atom is selected; it gates the charge keys and
// Set Geometry.
bool atomsSelected(Frame& f) {
    return f.model && f.model->getSelectedCount() > 0;
}

} // namespace

// For a stock item the empty result leaves label and key to the toolkit. Otherwise, for example,
// the name "Export..." with key "Ctrl+E" and no mnemonic gives "Export...\tCtrl+E"; the tab
// separates the shown label from its accelerator.
std::string Action::menuLabel() const {
    if (stockLabel) {
        return {};
    }
    // The "&" goes in front of the whole name, so the mnemonic is always the name's first
    // character.
    std::string label = mnemonic ? "&" + name : name;
    if (!key.empty()) {
        // Without a key the label is the name alone, with no trailing tab.
        label += "\t" + key;
    }
    return label;
}

// The table is built once, on the first call, by the initialiser lambda. It lives in static
// storage, so pointers handed out by findAction stay valid for the rest of the program.
const std::vector<Action>& actions() {
    using F = Frame;
    using E = wxCommandEvent;
    static const std::vector<Action> table = [] {
        std::vector<Action> a;
        // Entries keep the order of the add calls. controlRows lists the keyed actions it has no
        // fixed row for in this order.
        auto add = [&a](Action action) { a.push_back(std::move(action)); };

        // ---- File ----
        add({.id = wxID_NEW,
             .name = F::LABEL_FILE_NEW,
             .help = F::HELP_FILE_NEW,
             .handler = [](F& f, E&) { f.newMolecule(); },
             .stockLabel = true});
        // Stock entries give no key: the toolkit's stock item for the identifier brings its own,
        // and actionKeys reads it back from there.
        add({.id = wxID_OPEN,
             .name = F::LABEL_FILE_OPEN,
             .help = F::HELP_FILE_OPEN,
             .handler = [](F& f, E&) { f.openMolecule(); },
             .stockLabel = true});
        add({.id = wxID_SAVE,
             .name = F::LABEL_FILE_SAVE,
             .help = F::HELP_FILE_SAVE,
             .handler = [](F& f, E&) { f.save(); },
             .stockLabel = true});
        // Not marked stockLabel, so its menu label and key both come from this entry, even though
        // the identifier is a toolkit one.
        add({.id = wxID_SAVEAS,
             .name = F::LABEL_FILE_SAVEAS,
             .key = "Ctrl+Shift+S",
             .help = F::HELP_FILE_SAVEAS,
             .handler = [](F& f, E&) { f.saveAs(); }});
        add({.id = ID_FILE_EXPORT,
             .name = "Export...",
             .key = "Ctrl+E",
             .help = "Write the molecule in another program's format",
             .handler = [](F& f, E&) { f.exportMolecule(); }});
        // The handler passes the frame as the parent of the preferences window it shows.
        add({.id = wxID_PREFERENCES,
             .name = "Preferences",
             .help = F::HELP_FILE_PREFERENCES,
             .handler = [](F& f, E&) { f.preferences->show(&f); },
             .stockLabel = true});
        // No help is set; an empty help string means the item has no status-bar help.
        add({.id = wxID_EXIT,
             .name = "Exit",
             .handler = [](F& f, E&) { f.exit(); },
             .stockLabel = true});

        // ---- Edit ----
        add({.id = wxID_UNDO,
             .name = F::LABEL_EDIT_UNDO,
             .handler = [](F& f, E&) { f.undo(); },
             .stockLabel = true,
             .toolHelp = F::HELP_EDIT_UNDO});
        // The primary key comes from the stock item; actionKeys joins it with alsoKey, and the
        // second key shows only in the controls window.
        add({.id = wxID_REDO,
             .name = F::LABEL_EDIT_REDO,
             .handler = [](F& f, E&) { f.redo(); },
             .stockLabel = true,
             .toolHelp = F::HELP_EDIT_REDO,
             .alsoKey = "Ctrl+Shift+Z"});
        // Cut and Copy differ only in the flag passed to copySelection. Refresh(false) asks for a
        // redraw of the canvas without erasing its background.
        add({.id = wxID_CUT,
             .name = "Cut",
             .handler =
                 [](F& f, E&) {
                     f.copySelection(true);
                     f.canvas->Refresh(false);
                 },
             .stockLabel = true});
        add({.id = wxID_COPY,
             .name = "Copy",
             .handler =
                 [](F& f, E&) {
                     f.copySelection(false);
                     f.canvas->Refresh(false);
                 },
             .stockLabel = true});
        add({.id = wxID_PASTE,
             .name = "Paste",
             .handler =
                 [](F& f, E&) {
                     f.paste();
                     f.canvas->Refresh(false);
                 },
             .stockLabel = true});
        // Its key also appears in the fixed "Delete" row of the controls window, so controlRows
        // skips this entry.
        add({.id = ID_EDIT_DELETE,
             .name = F::LABEL_EDIT_DELETE,
             .key = "Del",
             .help = F::HELP_EDIT_DELETE,
             .handler = [](F& f, E&) { f.deleteSelected(); }});
        add({.id = ID_EDIT_INSERT_SMILES,
             .name = FrameChemistry::LABEL_EDIT_INSERT_SMILES,
             .key = "Ctrl+I",
             .help = FrameChemistry::HELP_EDIT_INSERT_SMILES,
             .handler = [](F& f, E& e) { f.chemistry->OnInsertSmiles(e); }});
        add({.id = ID_EDIT_COPY_SMILES,
             .name = FrameChemistry::LABEL_EDIT_COPY_SMILES,
             .key = "Ctrl+Shift+C",
             .help = FrameChemistry::HELP_EDIT_COPY_SMILES,
             .handler = [](F& f, E& e) { f.chemistry->OnCopySmiles(e); }});
        // The bare "]" and "[" keys change the charge of the selection by +1 and -1; both are
        // disabled while nothing is selected.
        add({.id = ID_EDIT_CHARGE_UP,
             .name = F::LABEL_EDIT_CHARGE_UP,
             .key = "]",
             .help = F::HELP_EDIT_CHARGE_UP,
             .handler = [](F& f, E&) { f.changeCharges(1); },
             .enabledWhen = atomsSelected});
        add({.id = ID_EDIT_CHARGE_DOWN,
             .name = F::LABEL_EDIT_CHARGE_DOWN,
             .key = "[",
             .help = F::HELP_EDIT_CHARGE_DOWN,
             .handler = [](F& f, E&) { f.changeCharges(-1); },
             .enabledWhen = atomsSelected});
        // The identifier, label and help come from the dialog's own class, so that class owns its
        // menu text.
        add({.id = SetGeometryDialog::ID_EDIT_SET_GEOMETRY,
             .name = SetGeometryDialog::LABEL,
             .help = SetGeometryDialog::HELP,
             .handler = [](F& f, E&) { SetGeometryDialog::run(f); },
             .enabledWhen = atomsSelected});
        add({.id = CoordinateEditor::ID_EDIT_COORDINATES,
             .name = CoordinateEditor::LABEL,
             .help = CoordinateEditor::HELP,
             .handler = [](F& f, E&) { CoordinateEditor::show(f); }});
        add({.id = ConstraintsWindow::ID_EDIT_CONSTRAINTS,
             .name = ConstraintsWindow::LABEL,
             .help = ConstraintsWindow::HELP,
             .handler = [](F& f, E&) { ConstraintsWindow::show(f); }});

        // ---- Select ----
        add({.id = wxID_SELECTALL,
             .name = "Select All",
             .help = F::HELP_SELECT_ALL,
             .handler = [](F& f, E&) { f.selectAll(true); },
             .stockLabel = true});
        add({.id = ID_SELECT_ALL_DE,
             .name = F::LABEL_SELECT_ALL_DE,
             .key = "Ctrl+Shift+A",
             .help = F::HELP_SELECT_ALL_DE,
             .handler = [](F& f, E&) { f.selectAll(false); }});
        // A check item: the handler passes the event's checked state on as the new free-form
        // setting.
        add({.id = ID_SELECT_FREEFORM,
             .name = F::LABEL_SELECT_FREEFORM,
             .key = "F",
             .help = F::HELP_SELECT_FREEFORM,
             .kind = wxITEM_CHECK,
             .handler = [](F& f, E& e) { f.setFreeForm(e.IsChecked()); }});

        // ---- View ----
        add({.id = ID_VIEW_RESET,
             .name = F::LABEL_VIEW_RESET,
             .key = "R",
             .help = F::HELP_VIEW_RESET,
             .handler = [](F& f, E&) { f.changeView(ID_VIEW_RESET); }});
        // The zoom and view handlers all call changeView, passing the entry's own identifier as
        // the request.
        add({.id = wxID_ZOOM_IN,
             .name = F::LABEL_VIEW_ZOOM_IN,
             .key = "+",
             .help = F::HELP_VIEW_ZOOM_IN,
             .handler = [](F& f, E&) { f.changeView(wxID_ZOOM_IN); }});
        add({.id = wxID_ZOOM_OUT,
             .name = F::LABEL_VIEW_ZOOM_OUT,
             .key = "-",
             .help = F::HELP_VIEW_ZOOM_OUT,
             .handler = [](F& f, E&) { f.changeView(wxID_ZOOM_OUT); }});
        // These three radio items follow each other in the View menu's layout, so the menu treats
        // them as one group with exactly one checked.
        add({.id = ID_VIEW_MODEL_SF,
             .name = F::LABEL_VIEW_MODEL_SF,
             .help = F::HELP_VIEW_MODEL_SF,
             .kind = wxITEM_RADIO,
             .handler = [](F& f, E&) { f.changeView(ID_VIEW_MODEL_SF); }});
        add({.id = ID_VIEW_MODEL_BS,
             .name = F::LABEL_VIEW_MODEL_BS,
             .help = F::HELP_VIEW_MODEL_BS,
             .kind = wxITEM_RADIO,
             .handler = [](F& f, E&) { f.changeView(ID_VIEW_MODEL_BS); }});
        add({.id = ID_VIEW_MODEL_ST,
             .name = F::LABEL_VIEW_MODEL_ST,
             .help = F::HELP_VIEW_MODEL_ST,
             .kind = wxITEM_RADIO,
             .handler = [](F& f, E&) { f.changeView(ID_VIEW_MODEL_ST); }});
        add({.id = ID_VIEW_FIT,
             .name = F::LABEL_VIEW_FIT,
             .key = "Home",
             .help = F::HELP_VIEW_FIT,
             .handler = [](F& f, E&) { f.changeView(ID_VIEW_FIT); }});

        // ---- Tools ----
        add({.id = ID_TOOL_SHAPING,
             .name = F::LABEL_TOOL_SHAPING,
             .key = "S",
             .help = F::HELP_TOOL_SHAPING,
             .kind = wxITEM_CHECK,
             .handler = [](F& f, E& e) { f.OnShaping(e); },
             .mnemonic = true});
        // Hydrogenate, Screenshot and Center use bare letter keys; controlRows lists them among
        // its fixed rows.
        add({.id = ID_TOOL_HYDROGENATE,
             .name = F::LABEL_TOOL_HYDROGENATE,
             .key = "H",
             .help = F::HELP_TOOL_HYDROGENATE,
             .handler = [](F& f, E&) { f.hydrogenate(); }});
        add({.id = ID_TOOL_SCREENSHOT,
             .name = F::LABEL_TOOL_SCREENSHOT,
             .key = "T",
             .help = F::HELP_TOOL_SCREENSHOT,
             .handler = [](F& f, E&) { f.screenshot(); }});
        add({.id = ID_TOOL_CENTER,
             .name = F::LABEL_TOOL_CENTER,
             .key = "C",
             .help = F::HELP_TOOL_CENTER,
             .handler = [](F& f, E&) { f.centerMolecule(); }});
        // A check item whose handler receives the event, and with it the checked state.
        add({.id = ID_TOOL_CLEANUP,
             .name = FrameChemistry::LABEL_TOOL_CLEANUP,
             .key = "U",
             .help = FrameChemistry::HELP_TOOL_CLEANUP,
             .kind = wxITEM_CHECK,
             .handler = [](F& f, E& e) { f.chemistry->OnCleanUp(e); }});
        // Enabled only while work runs, so that Escape is free for others otherwise (a menu
        // key reaches the window wherever the keyboard focus is).
        add({.id = ID_TOOL_STOP_CHEMISTRY,
             .name = FrameChemistry::LABEL_TOOL_STOP_CHEMISTRY,
             .key = "Esc",
             .help = FrameChemistry::HELP_TOOL_STOP_CHEMISTRY,
             .handler = [](F& f, E& e) { f.chemistry->OnStop(e); },
             .enabledWhen = chemistryRunning});
        // No key, so controlRows gives it no row.
        add({.id = ID_TOOL_COMPOSITION,
             .name = FrameChemistry::LABEL_TOOL_COMPOSITION,
             .help = FrameChemistry::HELP_TOOL_COMPOSITION,
             .handler = [](F& f, E&) { f.chemistry->showComposition(); }});
        add({.id = ConformerSearchWindow::ID_TOOL_CONFORMERS,
             .name = ConformerSearchWindow::LABEL,
             .help = ConformerSearchWindow::HELP,
             .handler = [](F& f, E&) { ConformerSearchWindow::start(f); }});

        // ---- Calculate: outside programs ----
        using C = FrameCalculation;
        // The three start actions are enabled only while a calculation object exists and is not
        // running.
        add({.id = ID_CALC_OPTIMISE,
             .name = C::LABEL_CALC_OPTIMISE,
             .help = C::HELP_CALC_OPTIMISE,
             .handler = [](F& f, E& e) { f.calculation->OnOptimise(e); },
             .enabledWhen = calculationIdle});
        add({.id = ID_CALC_FREQUENCIES,
             .name = C::LABEL_CALC_FREQUENCIES,
             .help = C::HELP_CALC_FREQUENCIES,
             .handler = [](F& f, E& e) { f.calculation->OnFrequencies(e); },
             .enabledWhen = calculationIdle});
        add({.id = ID_CALC_CHARGES,
             .name = C::LABEL_CALC_CHARGES,
             .help = C::HELP_CALC_CHARGES,
             .handler = [](F& f, E& e) { f.calculation->OnCharges(e); },
             .enabledWhen = calculationIdle});
        // The opposite gate: Stop is enabled only while a calculation is running.
        add({.id = ID_CALC_STOP,
             .name = C::LABEL_CALC_STOP,
             .help = C::HELP_CALC_STOP,
             .handler = [](F& f, E& e) { f.calculation->OnStop(e); },
             .enabledWhen = calculationRunning});

        // ---- Windows and Help: the check items open and close tool windows ----
        auto window = [](F& f, E& e) { f.OnWindow(e); };
        // Every window entry shares one handler, which receives the event and, with it, the
        // identifier of the item chosen.
        add({.id = ID_WINDOW_CLOSE_ALL,
             .name = F::LABEL_WINDOW_CLOSE_ALL,
             .help = F::HELP_WINDOW_CLOSE_ALL,
             .handler = window});
        add({.id = ID_WINDOW_ELEMENTS,
             .name = F::LABEL_WINDOW_ELEMENTS,
             .help = F::HELP_WINDOW_ELEMENTS,
             .kind = wxITEM_CHECK,
             .handler = window,
             .mnemonic = true});
        add({.id = ID_WINDOW_CONTROLS,
             .name = F::LABEL_WINDOW_CONTROLS,
             .help = F::HELP_WINDOW_CONTROLS,
             .kind = wxITEM_CHECK,
             .handler = window,
             .mnemonic = true});
        add({.id = ID_WINDOW_INSERT,
             .name = F::LABEL_WINDOW_INSERT,
             .help = F::HELP_WINDOW_INSERT,
             .kind = wxITEM_CHECK,
             .handler = window,
             .mnemonic = true});
        add({.id = ID_WINDOW_SHAPING,
             .name = F::LABEL_WINDOW_SHAPING,
             .help = F::HELP_WINDOW_SHAPING,
             .kind = wxITEM_CHECK,
             .handler = window,
             .mnemonic = true});
        // A check item in the Help menu that uses the same window handler as the Windows menu
        // entries.
        add({.id = ID_HELP_TUTORIAL,
             .name = F::LABEL_HELP_TUTORIAL,
             .help = F::HELP_HELP_TUTORIAL,
             .kind = wxITEM_CHECK,
             .handler = window,
             .mnemonic = true});
        // The label constant is passed along with the path to showTextFile as well as serving as
        // the menu label.
        add({.id = ID_HELP_WHATSNEW,
             .name = F::LABEL_HELP_WHATSNEW,
             .help = F::HELP_HELP_WHATSNEW,
             .handler = [](F& f, E&) { f.showTextFile("/whatsnew.txt", F::LABEL_HELP_WHATSNEW); },
             .mnemonic = true});
        add({.id = ID_HELP_LICENSE,
             .name = F::LABEL_HELP_LICENSE,
             .help = F::HELP_HELP_LICENSE,
             .handler = [](F& f, E&) { f.showTextFile("/License.txt", F::LABEL_HELP_LICENSE); },
             .mnemonic = true});
        // Not stockLabel, so its label, mnemonic and F1 key come from this entry rather than from
        // the toolkit's About item.
        add({.id = wxID_ABOUT,
             .name = F::LABEL_HELP_ABOUT,
             .key = "F1",
             .help = F::HELP_HELP_ABOUT,
             .handler = [](F& f, E&) { wxAboutBox(f.aboutInfo(), &f); },
             .mnemonic = true});
        return a;
    }();
    return table;
}

// A linear search over the table; with duplicate identifiers the first entry wins. An identifier
// with no entry, such as ID_FILE_RECENT, gives null.
const Action* findAction(int id) {
    for (const Action& action : actions()) {
        if (action.id == id) {
            return &action;
        }
    }
    return nullptr;
}

// Menus run left to right in vector order. A nonzero stockTitle takes the toolkit's title for
// File, Edit and Help; the others prefix "&", so their first letter is the mnemonic.
const std::vector<MenuLayout>& menuLayout() {
    // New items go after the long-standing ones of their menu.
    static const std::vector<MenuLayout> layout = {
        {wxID_FILE,
         "",
         {wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_SAVEAS, ID_FILE_EXPORT, SEPARATOR, wxID_PREFERENCES,
          SEPARATOR, wxID_EXIT, ID_FILE_RECENT}},
        {wxID_EDIT,
         "",
         {wxID_UNDO, wxID_REDO, SEPARATOR, wxID_CUT, wxID_COPY, wxID_PASTE, SEPARATOR,
          ID_EDIT_DELETE, SEPARATOR, ID_EDIT_INSERT_SMILES, ID_EDIT_COPY_SMILES, SEPARATOR,
          ID_EDIT_CHARGE_UP, ID_EDIT_CHARGE_DOWN, SEPARATOR,
          SetGeometryDialog::ID_EDIT_SET_GEOMETRY, CoordinateEditor::ID_EDIT_COORDINATES,
          ConstraintsWindow::ID_EDIT_CONSTRAINTS}},
        {0,
         "&" + Frame::LABEL_MENU_SELECT,
         {wxID_SELECTALL, ID_SELECT_ALL_DE, SEPARATOR, ID_SELECT_FREEFORM}},
        {0,
         "&" + Frame::LABEL_MENU_VIEW,
         {ID_VIEW_RESET, wxID_ZOOM_IN, wxID_ZOOM_OUT, SEPARATOR, ID_VIEW_MODEL_SF, ID_VIEW_MODEL_BS,
          ID_VIEW_MODEL_ST, SEPARATOR, ID_VIEW_FIT}},
        {0,
         "&" + Frame::LABEL_MENU_TOOLS,
         {ID_TOOL_SHAPING, SEPARATOR, ID_TOOL_HYDROGENATE, ID_TOOL_SCREENSHOT, ID_TOOL_CENTER,
          SEPARATOR, ID_TOOL_CLEANUP, ID_TOOL_STOP_CHEMISTRY, SEPARATOR, ID_TOOL_COMPOSITION,
          ConformerSearchWindow::ID_TOOL_CONFORMERS}},
        {0,
         "&" + Frame::LABEL_MENU_WINDOWS,
         {ID_WINDOW_CLOSE_ALL, SEPARATOR, ID_WINDOW_ELEMENTS, ID_WINDOW_CONTROLS, ID_WINDOW_INSERT,
          ID_WINDOW_SHAPING}},
        {wxID_HELP, "", {ID_HELP_TUTORIAL, ID_HELP_WHATSNEW, ID_HELP_LICENSE, wxID_ABOUT}},
        // After the long-standing menus, which keep their places.
        {0,
         "&" + FrameCalculation::LABEL_MENU_CALCULATE,
         {ID_CALC_OPTIMISE, ID_CALC_FREQUENCIES, ID_CALC_CHARGES, SEPARATOR, ID_CALC_STOP}},
    };
    return layout;
}

// A ToolLayout built from SEPARATOR alone keeps its null icon and zero size. The zoom tools set
// quiet and show no tooltip or help.
const std::vector<ToolLayout>& toolLayout() {
    static const std::vector<ToolLayout> layout = {
        {wxID_NEW, KV_IMAGE_NEW, KV_IMAGE_NEW_SIZE},
        {wxID_OPEN, KV_IMAGE_OPEN, KV_IMAGE_OPEN_SIZE},
        {wxID_SAVE, KV_IMAGE_SAVE, KV_IMAGE_SAVE_SIZE},
        {SEPARATOR},
        {wxID_UNDO, KV_IMAGE_UNDO, KV_IMAGE_UNDO_SIZE},
        {wxID_REDO, KV_IMAGE_REDO, KV_IMAGE_REDO_SIZE},
        {SEPARATOR},
        {wxID_ZOOM_IN, KV_IMAGE_ZOOM_IN, KV_IMAGE_ZOOM_IN_SIZE, true},
        {wxID_ZOOM_OUT, KV_IMAGE_ZOOM_OUT, KV_IMAGE_ZOOM_OUT_SIZE, true},
        {SEPARATOR},
        {ID_SELECT_FREEFORM, KV_IMAGE_FREEFORM, KV_IMAGE_FREEFORM_SIZE},
        {ID_WINDOW_ELEMENTS, KV_IMAGE_ELEMENTS, KV_IMAGE_ELEMENTS_SIZE},
        {ID_TOOL_SHAPING, KV_IMAGE_SHAPING, KV_IMAGE_SHAPING_SIZE},
        {ID_TOOL_CLEANUP, KV_IMAGE_CLEANUP, KV_IMAGE_CLEANUP_SIZE},
    };
    return layout;
}

// Takes the entry's own key first. Only a stock item without one looks further, and the second key
// is appended last.
std::string actionKeys(const Action& action, const wxMenuBar* menus) {
    std::string key = action.key;
    if (key.empty() && action.stockLabel) {
        // Stock items carry the toolkit's key for their identifier.
        const wxMenuItem* item = menus ? menus->FindItem(action.id) : nullptr;
        // The accelerator comes from the item the toolkit put in the menu bar when there is one,
        // otherwise it is parsed from the stock label built with its accelerator. Either call may
        // give null; the unique_ptr frees whatever was created.
        const std::unique_ptr<wxAcceleratorEntry> stock(
            item ? item->GetAccel()
                 : wxAcceleratorEntry::Create(wxGetStockLabel(
                       action.id, wxSTOCK_WITH_MNEMONIC | wxSTOCK_WITH_ACCELERATOR)));
        // A stock identifier whose label carries no accelerator leaves the key empty.
        if (stock && stock->IsOk()) {
            key = stock->ToString().utf8_string();
        }
    }
    // With no primary key the second key alone is returned; when that is empty too, controlRows
    // drops the action.
    if (key.empty()) {
        return action.alsoKey;
    }
    // Example: key "Ctrl+Shift+S" with no second key is returned as it is; a stock key with
    // alsoKey "Ctrl+Shift+Z" gives the stock key, a line break and "(or Ctrl+Shift+Z)".
    return action.alsoKey.empty() ? key : key + "\n(or " + action.alsoKey + ")";
}

// The rows come in four blocks: fixed mouse rows, the actions in `first`, more mouse rows, then
// every remaining keyed action. Skipping `first` and Delete in the last block keeps any action
// from being listed twice.
std::vector<ControlRow> controlRows(const wxMenuBar* menus) {
    // LMB, MMB and RMB are the left, middle and right mouse buttons.
    std::vector<ControlRow> rows = {
        {"Add/Select", "LMB click"},
        {"Delete", "RMB click\n(or Del)"},
        {"Selection", "LMB drag"},
        {"Rotate", "MMB drag\n(or Shift+RMB)"},
        {"Pan", "RMB drag"},
        {"Zoom", "Wheel"},
        {"Select bonded", "Double click"},
    };
    // The long-standing actions on the drawing chosen with a bare key, and the charge keys.
    const std::vector<int> first = {ID_SELECT_FREEFORM, ID_TOOL_HYDROGENATE, ID_TOOL_SCREENSHOT,
                                    ID_TOOL_CENTER,     ID_TOOL_SHAPING,     ID_EDIT_CHARGE_UP,
                                    ID_EDIT_CHARGE_DOWN};
    for (int id : first) {
        if (const Action* action = findAction(id)) {
            // The entry's key is used as it stands: these actions set their keys in the table and
            // have neither a stock label nor a second key.
            rows.push_back({action->name, action->key});
        }
    }
    // What the mouse does beyond the rows above, on the drawing and in the elements window.
    const std::vector<ControlRow> mouse = {
        {"Bond, raise order", "LMB click on a\nsecond atom"},
        {"Move atoms", "LMB drag on an atom"},
        {"Toggle atom in selection", "Ctrl+LMB click"},
        {"Add to selection", "Shift+LMB drag"},
        {"Remove from selection", "Ctrl+LMB drag"},
        {"Change selected atoms", "Ctrl+click an element"},
        {"Periodic table", "RMB click in Elements"},
    };
    rows.insert(rows.end(), mouse.begin(), mouse.end());
    // Every other action that has a key, in the order of the table, so none is left out.
    for (const Action& action : actions()) {
        // Delete has its row above.
        if (action.id == ID_EDIT_DELETE ||
            std::find(first.begin(), first.end(), action.id) != first.end()) {
            continue;
        }
        // Stock actions such as New get their keys here from the menu bar or the stock label, so
        // they are listed like the others.
        const std::string keys = actionKeys(action, menus);
        if (!keys.empty()) {
            rows.push_back({action.name, keys});
        }
    }
    return rows;
}
