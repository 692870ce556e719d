// The main window's chemistry tools.
#include "ui/FrameChemistry.h"

#include <chrono>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include "EmbeddedImages.h"
#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "chem/Smiles.h"
#include "interaction/Commands.h"
#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/Formula.h"
#include "model/Measure.h"
#include "model/Placement.h"
#include "model/Snapshot.h"
#include "shaping/Shaping.h"
#include "ui/Frame.h"
#include "ui/StatusFields.h"
#include "ui/ToolWindowLayout.h"

const std::string FrameChemistry::LABEL_EDIT_INSERT_SMILES = "Insert SMILES...";
const std::string FrameChemistry::LABEL_EDIT_COPY_SMILES = "Copy as SMILES";
const std::string FrameChemistry::LABEL_TOOL_CLEANUP = "Clean up";
const std::string FrameChemistry::LABEL_TOOL_STOP_CHEMISTRY = "Stop";
const std::string FrameChemistry::LABEL_TOOL_COMPOSITION = "Formula and Mass";
const std::string FrameChemistry::HELP_TOOL_COMPOSITION =
    "Show the formula in Hill order and the molecular mass of the selection, or of all atoms";
const std::string FrameChemistry::HELP_TOOL_STOP_CHEMISTRY =
    "Stop building a molecule or cleaning up";
const std::string FrameChemistry::HELP_EDIT_INSERT_SMILES =
    "Insert a molecule from a SMILES string";
const std::string FrameChemistry::HELP_EDIT_COPY_SMILES =
    "Copy the selected atoms, or all atoms, as a SMILES string";
const std::string FrameChemistry::HELP_TOOL_CLEANUP =
    "Minimise the energy with a force field; start or stop";

namespace {

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// How often the main thread looks at running work (redraw, progress, the end).
constexpr int WATCH_INTERVAL_MS = 40;

// The measurement field leaves room for the size grip as the last field.
const int FIELD_WIDTHS[6] = {-1, 150, 150, 100, 100, 190};

} // namespace

FrameChemistry::FrameChemistry(Frame& frame_) : frame(frame_), timer(this) {
    // The menu items and the tool are the frame's actions, whose handlers call the ones here.
    frame.Bind(wxEVT_CHAR_HOOK, &FrameChemistry::OnCharHook, this);
    frame.Bind(wxEVT_IDLE, &FrameChemistry::OnIdle, this);
    Bind(wxEVT_TIMER, &FrameChemistry::OnTimer, this);
}

FrameChemistry::~FrameChemistry() {
    stopAll();
    frame.Unbind(wxEVT_CHAR_HOOK, &FrameChemistry::OnCharHook, this);
    frame.Unbind(wxEVT_IDLE, &FrameChemistry::OnIdle, this);
}

// ---- inserting ----

void FrameChemistry::OnInsertSmiles(wxCommandEvent&) {
    if (isBusy()) {
        frame.setStatus("Inserted nothing");
        return;
    }
    wxTextEntryDialog dialog(&frame, "SMILES string:", "Insert SMILES", wx(lastSmiles));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string text = dialog.GetValue().utf8_string();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    lastSmiles = text;
    insertSmiles(text);
}

void FrameChemistry::insertSmiles(const std::string& text) {
    KV::Chem::Parsed parsed = KV::Chem::parseSmiles(text);
    if (!parsed.molecule) {
        showError(parsed.error);
        frame.setStatus("Inserted nothing");
        return;
    }
    startInsert(parsed, false);
}

bool FrameChemistry::pasteText(const std::string& text) {
    if (isBusy())
        return false;
    KV::Chem::Parsed parsed = KV::Chem::parsePastedText(text);
    if (!parsed.molecule)
        return false;
    startInsert(parsed, true);
    return true;
}

void FrameChemistry::startInsert(const KV::Chem::Parsed& parsed, bool fromPaste) {
    kind = Kind::Insert;
    insertFromPaste = fromPaste;
    insertCancelled = false;
    built = std::make_shared<KV::Chem::Built>();
    std::shared_ptr<KV::Model> model = frame.model;
    auto result = built;
    // The worker builds from its own copy of the parsed molecule and reads only the model's
    // tables, which never change.
    job = std::make_unique<KV::Chem::ChemJob>([parsed, model, result](KV::Chem::ChemJob& j) {
        *result = KV::Chem::build3D(parsed, *model, &j.stopFlagRef());
    });
    setRunning(true);
    if (quickWorkMs > 0 && job->waitFor(std::chrono::milliseconds(quickWorkMs))) {
        finish();
        return;
    }
    frame.setStatus("Building the 3D structure of " + std::to_string(parsed.heavyAtoms()) +
                    " heavy atoms (Escape cancels)");
    timer.Start(WATCH_INTERVAL_MS);
}

void FrameChemistry::finishInsert() {
    const std::string nothing = insertFromPaste ? "Did not paste anything" : "Inserted nothing";
    std::shared_ptr<KV::Chem::Built> result = std::move(built);
    if (result->stopped || insertCancelled) {
        frame.setStatus(nothing);
        return;
    }
    if (!result->error.empty()) {
        showError(result->error);
        frame.setStatus(nothing);
        return;
    }
    const KV::Model& model = *frame.model;
    // Whole or not at all: no half-inserted molecule at the limits.
    if (model.atoms.size() + result->fragment.first.size() > size_t(model.settings.maxAtoms)) {
        showError("Cannot insert due to reaching atom limit");
        frame.setStatus(nothing);
        return;
    }
    if (model.bonds.size() + result->fragment.second.size() > size_t(model.settings.maxBonds)) {
        showError("Cannot insert due to reaching bond limit");
        frame.setStatus(nothing);
        return;
    }
    placeInView(result->fragment);
    if (!frame.submit(new InsertCommand(frame.model, result->fragment), true)) {
        frame.setStatus(nothing);
    } else {
        // What the model could not keep follows, as it does for files of other programs.
        std::string message = "Inserted " + std::to_string(frame.model->lastCount) + " atoms";
        std::string notes;
        for (const std::string& note : result->notes)
            notes += (notes.empty() ? "" : "; ") + note;
        frame.setStatus(notes.empty() ? message : message + " (" + notes + ")");
        // Set aside from the atoms already there, the molecule may reach beyond what is free of
        // the view: then the view frames everything in the free part.
        const wxRect area = visibleCanvasArea(frame.canvas, frame.windows);
        if (!frame.canvas->showsInArea(
                KV::takePositions(*frame.model, result->fragment.first).positions, area, 1.0f))
            frame.canvas->fitView(area);
    }
    frame.canvas->Refresh(false);
}

void FrameChemistry::placeInView(KV::Fragment& fragment) const {
    if (!frame.canvas)
        return;
    const wxRect area = visibleCanvasArea(frame.canvas, frame.windows);
    const glm::vec2 middle(float(area.GetLeft()) + 0.5f * float(area.GetWidth()),
                           float(area.GetTop()) + 0.5f * float(area.GetHeight()));
    const glm::vec3 centre = frame.canvas->modelPointAt(middle);
    const glm::vec3 across = frame.canvas->modelDisplacement({1.0f, 0.0f});
    KV::placeClear(fragment, KV::takePositions(*frame.model).positions, centre, across);
    // InsertCommand adds the paste offset (and steps it on, as for every insert).
    for (const KV::AtomPtr& atom : fragment.first)
        atom->position -= frame.model->pasteOffset;
}

// ---- copying ----

void FrameChemistry::OnCopySmiles(wxCommandEvent&) {
    const KV::Model& model = *frame.model;
    // The writer reads positions of its own copy; the shaping worker may move these.
    const KV::Fragment fragment =
        KV::takeSnapshot(model, model.selection.empty() ? model.atoms : model.getSelectionOrder())
            .copy;
    const std::string smiles = KV::Chem::toSmiles(fragment);
    if (smiles.empty()) {
        frame.setStatus("Did not copy anything");
        return;
    }
    if (!wxTheClipboard->Open()) {
        frame.setStatus("Did not copy anything");
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(wx(smiles)));
    wxTheClipboard->Close();
    frame.setStatus("Copied " + smiles);
}

// ---- clean-up ----

void FrameChemistry::OnCleanUp(wxCommandEvent&) {
    if (kind == Kind::CleanUp) {
        stopCleanUp();
        return;
    }
    if (kind != Kind::None) {
        // Building a molecule: one piece of work at a time.
        frame.updateUI(ID_TOOL_CLEANUP, false);
        return;
    }
    if (frame.model->atoms.empty()) {
        frame.updateUI(ID_TOOL_CLEANUP, false);
        frame.setStatus("Nothing to clean up");
        return;
    }
    // Shaping and clean-up both move the atoms: starting one stops the other.
    if (frame.shaping && frame.shaping->isRunning()) {
        frame.shaping->stop();
        frame.updateUI(ID_TOOL_SHAPING, false);
    }
    kind = Kind::CleanUp;
    cleanUp = std::make_shared<KV::Chem::ModelCleanUp>(frame.model, true);
    auto work = cleanUp;
    job = std::make_unique<KV::Chem::ChemJob>(
        [work, run = cleanUpWork](KV::Chem::ChemJob& j) { run ? run(*work, j) : work->run(j); });
    setRunning(true);
    frame.updateUI(ID_TOOL_CLEANUP, true);
    if (quickWorkMs > 0 && job->waitFor(std::chrono::milliseconds(quickWorkMs))) {
        finish();
        return;
    }
    frame.setStatus("Cleaning up " + cleanUp->scope() + " (Escape stops)");
    timer.Start(WATCH_INTERVAL_MS);
}

void FrameChemistry::finishCleanUp() {
    std::shared_ptr<KV::Chem::ModelCleanUp> result = std::move(cleanUp);
    frame.updateUI(ID_TOOL_CLEANUP, false);
    // A run that moved nothing makes no history entry.
    if (!result->forceField.empty() && result->steps > 0) {
        // Submitted straight to the history: the frame's submit would stop clean-up first.
        frame.commandProcessor->Submit(new PositionsCommand(frame.model, "Clean up", result->atoms,
                                                            result->before, result->after),
                                       true);
    }
    frame.setStatus(result->describe());
    frame.canvas->Refresh(false);
}

void FrameChemistry::stopCleanUp() {
    if (kind != Kind::CleanUp || !job)
        return;
    job->cancel();
    finish();
}

// ---- the running work ----

bool FrameChemistry::isBusy() const {
    return kind != Kind::None;
}

bool FrameChemistry::isCleaningUp() const {
    return kind == Kind::CleanUp;
}

void FrameChemistry::setRunning(bool running) {
    if (wxMenuBar* bar = frame.GetMenuBar())
        if (bar->FindItem(ID_TOOL_STOP_CHEMISTRY))
            bar->Enable(ID_TOOL_STOP_CHEMISTRY, running);
}

void FrameChemistry::finish() {
    timer.Stop();
    setRunning(false);
    std::string failure;
    if (job) {
        job->join();
        if (job->failed())
            failure = job->failure();
        job.reset();
    }
    const Kind finished = kind;
    kind = Kind::None;
    if (!failure.empty())
        failed(finished, failure);
    else if (finished == Kind::Insert)
        finishInsert();
    else if (finished == Kind::CleanUp)
        finishCleanUp();
}

void FrameChemistry::failed(Kind finished, const std::string& reason) {
    if (finished == Kind::Insert) {
        built.reset();
        // After Escape nothing was wanted any more: no box for how it ended.
        if (!insertCancelled)
            showError("Cannot build the molecule: " + reason);
        frame.setStatus(insertFromPaste ? "Did not paste anything" : "Inserted nothing");
        return;
    }
    if (finished == Kind::CleanUp) {
        // The atoms go back to where the clean-up found them: a failed run leaves no trace.
        std::shared_ptr<KV::Chem::ModelCleanUp> result = std::move(cleanUp);
        KV::applyPositions(*frame.model, result->atoms, result->before);
        frame.updateUI(ID_TOOL_CLEANUP, false);
        showError("Cannot clean up: " + reason);
        frame.setStatus("Did not clean up");
        frame.canvas->Refresh(false);
    }
}

void FrameChemistry::stopAll() {
    timer.Stop();
    setRunning(false);
    if (job) {
        job->cancel();
        job->join();
        job.reset();
    }
    kind = Kind::None;
    built.reset();
    cleanUp.reset();
}

void FrameChemistry::OnTimer(wxTimerEvent&) {
    if (!job)
        return;
    if (job->finished()) {
        finish();
        return;
    }
    if (kind == Kind::CleanUp) {
        // The worker hands positions over; they go in here, on the main thread.
        const KV::JobProgress progress = job->takeProgress();
        if (!progress.positions.empty())
            KV::applyPositions(*frame.model, cleanUp->atoms, progress.positions);
        if (!progress.text.empty())
            frame.SetStatusText(wx(progress.text + " (Escape stops)"), 0);
        frame.canvas->Refresh(false);
    }
}

void FrameChemistry::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || !job) {
        event.Skip();
        return;
    }
    wxCommandEvent stop(wxEVT_MENU, ID_TOOL_STOP_CHEMISTRY);
    OnStop(stop);
}

void FrameChemistry::OnStop(wxCommandEvent&) {
    if (!job)
        return;
    if (kind == Kind::CleanUp) {
        stopCleanUp();
    } else {
        job->cancel();
        insertCancelled = true;
        frame.setStatus("Stopping...");
    }
}

void FrameChemistry::showError(const std::string& message) {
    wxMessageBox(wx(message), "Error", wxOK | wxICON_ERROR, &frame);
}

// ---- measurement ----

void FrameChemistry::OnIdle(wxIdleEvent& event) {
    updateMeasurement();
    event.Skip();
}

void FrameChemistry::updateMeasurement() {
    wxStatusBar* bar = frame.GetStatusBar();
    if (!bar)
        return;
    const KV::Model& model = *frame.model;
    // Only the main thread changes the selection: its size needs no lock.
    const size_t count = model.selection.size();
    const std::string text = count >= 2 && count <= 4 ? KV::describeSelection(model) : "";
    if (text == measurement && (text.empty() || bar->GetFieldsCount() > MEASUREMENT_FIELD))
        return;
    measurement = text;
    // The other fields keep the widths they have; the measurement takes what its widest value
    // needs, and the size grip's room moves to whichever field is last.
    int widths[MEASUREMENT_FIELD + 1];
    for (int i = 0; i < MEASUREMENT_FIELD; ++i)
        widths[i] = i < bar->GetFieldsCount() ? bar->GetStatusWidth(i) : FIELD_WIDTHS[i];
    widths[MEASUREMENT_FIELD] =
        bar->GetTextExtent(wx("Dihedral -180.00\u00b0")).x + 16 + bar->GetClientSize().y;
    if (text.empty()) {
        if (bar->GetFieldsCount() > MEASUREMENT_FIELD) {
            bar->SetFieldsCount(MEASUREMENT_FIELD, widths);
            fitStatusFields(bar, *frame.model);
        }
        return;
    }
    if (bar->GetFieldsCount() <= MEASUREMENT_FIELD) {
        bar->SetFieldsCount(MEASUREMENT_FIELD + 1, widths);
        fitStatusFields(bar, *frame.model);
    }
    bar->SetStatusText(wx(text), MEASUREMENT_FIELD);
}

// ---- composition ----

void FrameChemistry::showComposition() {
    const KV::Composition composition = KV::composition(*frame.model);
    if (composition.atoms == 0) {
        frame.setStatus("Nothing to weigh");
        return;
    }
    // Only the main thread changes the selection: its size needs no lock.
    const std::string text = KV::describeComposition(composition);
    frame.setStatus(frame.model->selection.empty() ? text : "Selected atoms: " + text);
}
