// The main window's chemistry tools: inserting molecules from SMILES strings and MOL blocks,
// copying SMILES, force-field clean-up, and the measurement of the selected atoms in the status
// bar. Long work runs on a worker (KV::Chem::ChemJob) that the main thread watches with a timer;
// the positions a clean-up reaches are put into the model here, on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/timer.h>

#include "model/Model.h"

class Frame;
namespace KV::Chem {
class ChemJob;
class ModelCleanUp;
struct Built;
struct Parsed;
} // namespace KV::Chem

// Command identifiers of the chemistry tools.
enum {
    ID_EDIT_INSERT_SMILES = 6140,
    ID_EDIT_COPY_SMILES = 6141,
    ID_TOOL_CLEANUP = 6142,
    ID_TOOL_STOP_CHEMISTRY = 6143,
    ID_TOOL_COMPOSITION = 6144,
};

class FrameChemistry : public wxEvtHandler {
  public:
    static const std::string LABEL_EDIT_INSERT_SMILES;
    static const std::string LABEL_EDIT_COPY_SMILES;
    static const std::string LABEL_TOOL_CLEANUP;
    static const std::string LABEL_TOOL_STOP_CHEMISTRY;
    static const std::string LABEL_TOOL_COMPOSITION;
    static const std::string HELP_EDIT_INSERT_SMILES;
    static const std::string HELP_EDIT_COPY_SMILES;
    static const std::string HELP_TOOL_CLEANUP;
    static const std::string HELP_TOOL_STOP_CHEMISTRY;
    static const std::string HELP_TOOL_COMPOSITION;
    // Index of the status-bar field that shows a measurement; the field exists only while two to
    // four atoms are selected, after the five fields of messages and model summary.
    static constexpr int MEASUREMENT_FIELD = 5;
    // Work that ends within this many milliseconds is finished before the handler returns, so
    // small molecules go in at once; longer work goes on while the window keeps drawing. 0 sends
    // all work on, however quick.
    static inline int quickWorkMs = 250;

    // Adds the menu items after the existing ones of the Edit and Tools menus, the clean-up tool
    // to the toolbar, and binds the handlers on the frame.
    explicit FrameChemistry(Frame& frame);
    // Stops and joins any running work.
    ~FrameChemistry() override;

    void OnInsertSmiles(wxCommandEvent& event);
    void OnCopySmiles(wxCommandEvent& event);
    void OnCleanUp(wxCommandEvent& event);
    // Escape: stops building a molecule or cleaning up.
    void OnStop(wxCommandEvent& event);

    // Inserts `text` as a SMILES string as Insert SMILES does; a failure shows a box.
    void insertSmiles(const std::string& text);
    // Pasting plain text: tried as a SMILES string, then as a MOL block. False when it is
    // neither (the caller reports it).
    bool pasteText(const std::string& text);

    // Moves a molecule from outside (a SMILES string, another program's file) so that, inserted
    // with InsertCommand (which adds the paste offset), it lands at the middle of the part of the
    // drawing that tool windows leave free, clear of the atoms already there.
    void placeInView(KV::Fragment& fragment) const;

    bool isBusy() const;
    bool isCleaningUp() const;
    // Ends a running clean-up and records what it did as one undoable command.
    void stopCleanUp();
    // Stops any work without recording it; for closing the window.
    void stopAll();
    // Brings the measurement field in line with the selection and the atoms' positions.
    void updateMeasurement();
    // Says in the status line the formula in Hill order and the molecular mass of the selected
    // atoms, or of all atoms when none is selected.
    void showComposition();

    // The work of a clean-up on the worker, when set instead of ModelCleanUp::run (a test's way
    // to make the work fail).
    std::function<void(KV::Chem::ModelCleanUp&, KV::Chem::ChemJob&)> cleanUpWork;

  private:
    enum class Kind { None, Insert, CleanUp };

    void startInsert(const KV::Chem::Parsed& parsed, bool fromPaste);
    void finish();
    // Enables the Stop item (and with it the Escape key) while work runs.
    void setRunning(bool running);
    void finishInsert();
    void finishCleanUp();
    // Work that threw: the reason in a box, the model as it was before the work.
    void failed(Kind finished, const std::string& reason);
    void showError(const std::string& message);
    void OnTimer(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnIdle(wxIdleEvent& event);

    Frame& frame;
    wxTimer timer;
    Kind kind = Kind::None;
    std::unique_ptr<KV::Chem::ChemJob> job;
    std::shared_ptr<KV::Chem::Built> built;
    std::shared_ptr<KV::Chem::ModelCleanUp> cleanUp;
    bool insertFromPaste = false;
    // Escape came while building: nothing goes in, even if the worker had just finished.
    bool insertCancelled = false;
    std::string lastSmiles;
    std::string measurement;
};
