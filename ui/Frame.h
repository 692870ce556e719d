// The main window: menus, toolbar, drawing panel, status line and the services the rest of
// the program calls on it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/cmdproc.h>
#include <wx/event.h>
#include <wx/filehistory.h>
#include <wx/frame.h>
#include <wx/toolbar.h>

#include "interaction/CanvasHost.h"
#include "model/Model.h"
#include "ui/Events.h"

class VulkanCanvas;
class Preferences;
class FrameChemistry;
class FrameCalculation;
class RecoveryKeeper;

namespace KV {
class Shaping;
class Tutorial;
} // namespace KV

// Own command identifiers. Handlers bind ranges of them and compute with them (the checked
// view-model item is ID_VIEW_MODEL_SF + molModel), so values and order are fixed.
enum {
    ID_EDIT_DELETE = 6001,
    ID_SELECT_ALL_DE = 6002,
    ID_SELECT_FREEFORM = 6003,
    ID_VIEW_RESET = 6004,
    ID_VIEW_MODEL_SF = 6005,
    ID_VIEW_MODEL_BS = 6006,
    ID_VIEW_MODEL_ST = 6007,
    ID_TOOL_SHAPING = 6008,
    ID_TOOL_HYDROGENATE = 6009,
    ID_TOOL_SCREENSHOT = 6010,
    ID_TOOL_CENTER = 6011,
    ID_WINDOW_CLOSE_ALL = 6012,
    ID_WINDOW_ELEMENTS = 6013,
    ID_WINDOW_CONTROLS = 6014,
    ID_WINDOW_INSERT = 6015,
    ID_WINDOW_SHAPING = 6016,
    ID_HELP_TUTORIAL = 6017,
    ID_HELP_WHATSNEW = 6018,
    ID_HELP_LICENSE = 6019,
    // File > Open Recent (its entries use the toolkit's wxID_FILE1 to wxID_FILE9).
    ID_FILE_RECENT = 6160,
    // File > Export.
    ID_FILE_EXPORT = 6120,
};

// View commands beyond the original menu.
enum {
    ID_VIEW_FIT = 6100,
};

// Formal charges of the selected atoms.
enum {
    ID_EDIT_CHARGE_UP = 6180,
    ID_EDIT_CHARGE_DOWN = 6181,
};

struct Action;

class Frame : public wxFrame, public CanvasHost {
  public:
    // ---- labels and help texts ----
    static const std::string LABEL_MENU_SELECT;
    static const std::string LABEL_MENU_VIEW;
    static const std::string LABEL_MENU_TOOLS;
    static const std::string LABEL_MENU_WINDOWS;
    static const std::string LABEL_FILE_NEW;
    static const std::string LABEL_FILE_OPEN;
    static const std::string LABEL_FILE_SAVE;
    static const std::string LABEL_FILE_SAVEAS;
    static const std::string LABEL_EDIT_UNDO;
    static const std::string LABEL_EDIT_REDO;
    static const std::string LABEL_EDIT_DELETE;
    static const std::string LABEL_EDIT_CHARGE_UP;
    static const std::string LABEL_EDIT_CHARGE_DOWN;
    static const std::string LABEL_SELECT_ALL_DE;
    static const std::string LABEL_SELECT_FREEFORM;
    static const std::string LABEL_VIEW_RESET;
    static const std::string LABEL_VIEW_ZOOM_IN;
    static const std::string LABEL_VIEW_ZOOM_OUT;
    static const std::string LABEL_VIEW_MODEL_SF;
    static const std::string LABEL_VIEW_MODEL_BS;
    static const std::string LABEL_VIEW_MODEL_ST;
    static const std::string LABEL_VIEW_FIT;
    static const std::string LABEL_TOOL_SHAPING;
    static const std::string LABEL_TOOL_HYDROGENATE;
    static const std::string LABEL_TOOL_SCREENSHOT;
    static const std::string LABEL_TOOL_CENTER;
    static const std::string LABEL_WINDOW_CLOSE_ALL;
    static const std::string LABEL_WINDOW_ELEMENTS;
    static const std::string LABEL_WINDOW_CONTROLS;
    static const std::string LABEL_WINDOW_INSERT;
    static const std::string LABEL_WINDOW_SHAPING;
    static const std::string LABEL_HELP_TUTORIAL;
    static const std::string LABEL_HELP_WHATSNEW;
    static const std::string LABEL_HELP_LICENSE;
    static const std::string LABEL_HELP_ABOUT;
    static const std::string HELP_FILE_NEW;
    static const std::string HELP_FILE_OPEN;
    static const std::string HELP_FILE_SAVE;
    static const std::string HELP_FILE_SAVEAS;
    static const std::string HELP_FILE_PREFERENCES;
    static const std::string HELP_EDIT_UNDO;
    static const std::string HELP_EDIT_REDO;
    static const std::string HELP_EDIT_DELETE;
    static const std::string HELP_EDIT_CHARGE_UP;
    static const std::string HELP_EDIT_CHARGE_DOWN;
    static const std::string HELP_SELECT_ALL;
    static const std::string HELP_SELECT_ALL_DE;
    static const std::string HELP_SELECT_FREEFORM;
    static const std::string HELP_VIEW_RESET;
    static const std::string HELP_VIEW_ZOOM_IN;
    static const std::string HELP_VIEW_ZOOM_OUT;
    static const std::string HELP_VIEW_MODEL_SF;
    static const std::string HELP_VIEW_MODEL_BS;
    static const std::string HELP_VIEW_MODEL_ST;
    static const std::string HELP_VIEW_FIT;
    static const std::string HELP_TOOL_SHAPING;
    static const std::string HELP_TOOL_HYDROGENATE;
    static const std::string HELP_TOOL_SCREENSHOT;
    static const std::string HELP_TOOL_CENTER;
    static const std::string HELP_WINDOW_CLOSE_ALL;
    static const std::string HELP_WINDOW_ELEMENTS;
    static const std::string HELP_WINDOW_CONTROLS;
    static const std::string HELP_WINDOW_INSERT;
    static const std::string HELP_WINDOW_SHAPING;
    static const std::string HELP_HELP_TUTORIAL;
    static const std::string HELP_HELP_WHATSNEW;
    static const std::string HELP_HELP_LICENSE;
    static const std::string HELP_HELP_ABOUT;
    // Clipboard format of packed molecule fragments.
    static const std::string KV_DATA_FORMAT;

    // ---- members (declaration order is destruction order, reversed) ----
    wxToolBar* toolBar = nullptr;
    VulkanCanvas* canvas = nullptr;
    std::shared_ptr<KV::Model> model;
    std::unique_ptr<wxCommandProcessor> commandProcessor;
    std::unique_ptr<KV::Shaping> shaping;
    std::unique_ptr<KV::Tutorial> tutorial;
    std::unique_ptr<Preferences> preferences;
    std::string filename;
    bool firstShow = false;
    // The molecule file named on the command line, loaded (outside the undo history) once the
    // window is first shown; empty when none was given.
    std::string fileToLoad;
    // Open tool windows by their menu identifier; the window tree owns them.
    std::map<int, wxWindow*> windows;
    // SMILES, clean-up and measurements (FrameChemistry.cpp); stopped before the rest goes.
    std::unique_ptr<FrameChemistry> chemistry;
    // The Calculate menu: calculations by outside programs (FrameCalculation.cpp).
    std::unique_ptr<FrameCalculation> calculation;
    // Keeps unsaved work in a recovery file and offers back that of a session that did not end
    // normally (FrameRecovery.cpp); null until the window is built.
    std::unique_ptr<RecoveryKeeper> recovery;

    Frame();
    ~Frame() override;

    // ---- services ----
    // Message in field 0, model summary in fields 1 to 4.
    void setStatus(std::string text) override;
    // Hands the command to the undo history, which takes ownership of it.
    bool submit(wxCommand* command, bool storeIt);
    // Directory of the executable, without a trailing separator.
    std::string getResDir();
    // Brings menu item, tool and the dependent tool window in line with a checked state.
    void updateUI(int id, bool checked);

    // ---- actions ----
    std::string getFilename(std::string path);
    void processBadFileStatus(std::string path, KV::FileStatus status);
    // The same with the reader's reason (a sentence) below the message; none when it is empty.
    void processBadFileStatus(std::string path, KV::FileStatus status, const std::string& reason);
    void loadFile(std::string path, bool storeIt);
    std::string readToString(std::string path);
    // Advances an active tutorial and refreshes its window.
    void advanceTutorial();

    // ---- what the drawing panel reports ----
    bool submitEdit(wxCommand* command) override;
    void clicked() override;
    void selectionChanged() override;
    // Ends the program: without its drawing it cannot go on.
    void renderFailed(const std::string& message) override;

    // ---- molecule files of every format (FrameExport.cpp) ----
    // Set while `filename` names a file of another format: Save then asks for a Korvane file.
    bool filenameForeign = false;
    // Inserts a file of any format Korvane reads (loadFile opens one); the file is read whole
    // first, or the reason it cannot be is shown, and its atoms go in as one undoable command.
    void insertFile(const std::string& path);
    // The name Save As proposes: a foreign file's base name with Korvane's extension.
    std::string proposedSaveName();
    // File > Export: the molecule in a format chosen in the file dialog.
    void exportMolecule();

    // Runs the handler of the action with the event's identifier (menu items and tools).
    void OnAction(wxCommandEvent& event);
    // Brings the enabled state of menu items and tools in line with their actions.
    void refreshActions();
    void OnElement(wxCommandEvent& event);
    void OnInsert(wxCommandEvent& event);
    void OnPreferencesUpdate(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    // First show: restores the tool windows and loads the file named on the command line
    // (FrameShow.cpp; uses showWindow and askAboutTutorial below).
    void OnShow(wxShowEvent& event);

    // ---- shaping ----
    // Runs on the shaping worker thread.
    void makeShapingStep(bool first);
    void OnShaping(wxCommandEvent& event);
    void OnShapingUpdate(wxThreadEvent& event);
    // Every stop of a shaping run that moved atoms, from any path, adds a "Shaping" command.
    void watchShapingRuns();

    // ---- tool windows ----
    // (registry, creation, placement and closing of the tool windows; FrameWindows.cpp)
    wxWindow* getWindow(int id);
    wxWindow* createWindow(int id);
    void showWindow(int id, bool show);
    void repositionWindows();
    void askAboutTutorial();
    // Puts every open tool window above the main window, without taking the focus.
    void raiseToolWindows();
    void OnWindow(wxCommandEvent& event);
    void OnWindowClose(wxCloseEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnCanvasSize(wxCommandEvent& event);
    void OnFluctChange(wxCommandEvent& event);
    void OnFluctAuto(wxCommandEvent& event);
    // ---- end of tool windows ----

    // Contents of the About box.
    wxAboutDialogInfo aboutInfo();

    // ---- the document: unsaved changes, title, recent files, dropped files ----
    // (FrameDocument.cpp)
    // True when the molecule has changed since it was started, loaded or saved (or shaping is
    // moving it); undoing back to that state counts as unchanged.
    bool isModified() const;
    // Takes the current molecule as the unchanged one (after a load, save or New).
    void markUnchanged();
    // The title for the current file, with a leading "*" while there are unsaved changes.
    void refreshTitle();
    // Asks whether to save unsaved changes before they are closed; false when the user keeps
    // the window (Cancel, or a save that did not happen).
    bool confirmClose();
    // The same question before New or Open would replace the molecule; its second button reads
    // "Discard". False when the user keeps the molecule.
    bool confirmDiscard();
    // Puts a file that was opened or saved at the top of File > Open Recent.
    void rememberFile(const std::string& path);
    // Opens a molecule file as File > Open does (recent files, dropped files).
    void openFile(const std::string& path);
    void OnRecent(wxCommandEvent& event);
    // The last files opened or saved, kept in the configuration store.
    std::unique_ptr<wxFileHistory> fileHistory;
    // ---- end of the document ----

  private:
    // The handlers of the table of actions (Actions.cpp, FrameActions.cpp).
    friend const std::vector<Action>& actions();
    void newMolecule();
    void openMolecule();
    void save();
    // File > Exit: asks about unsaved changes first, since the forced close cannot be refused.
    void exit();
    void undo();
    void redo();
    void deleteSelected();
    // Moves the formal charges of the selected atoms by `delta` as one undoable command.
    void changeCharges(int delta);
    void selectAll(bool select);
    void setFreeForm(bool on);
    // The View menu's commands, by identifier.
    void changeView(int id);
    void hydrogenate();
    void screenshot();
    void centerMolecule();
    // Writes the molecule; a failure is reported and leaves title and file name alone.
    bool saveTo(const std::string& path);
    // Asks for a file name and saves there; false when cancelled or failed.
    bool saveAs();
    // The undo history, which tells the frame whenever it changes.
    std::unique_ptr<wxCommandProcessor> createHistory();
    // A successful edit that did not enter the history (nothing undoes it).
    bool changedOutsideHistory = false;
    // File > Exit has asked about unsaved changes, so its forced close is a normal end.
    bool closeConfirmed = false;
    // Asks whether to save unsaved changes; `discardLabel` is the second button's label.
    bool askToSave(const std::string& discardLabel);
    void addRecentMenu(wxMenu* file);
    void acceptDroppedFiles();
    void copySelection(bool cut);
    void paste();
    // Shows a text file of the resource directory; a missing one is reported, not fatal.
    void showTextFile(const std::string& name, const std::string& title);
    void buildMenus();
    void buildToolBar();
    void restoreGeometry();
};
