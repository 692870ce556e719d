/*
 * Runs one outside calculation at a time on the model's atoms and brings its geometry and numbers
 * back into the view. start stops shaping and clean-up, copies the atoms and their positions,
 * builds a request that ask may change, and hands it to a KV::Calc::Calculation worker. A timer on
 * the main thread then polls the worker, moving the atoms to each step it reports and showing its
 * text. finish joins the worker and either puts the saved positions back or submits the final ones
 * as one undoable PositionsCommand, then reports the energy and ranges and hands the result to
 * showResult. A non-null job is the running state that every handler checks.
 */
#include "ui/FrameCalculation.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "calc/Molecule.h"
#include "calc/Xtb.h"
#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/Snapshot.h"
#include "shaping/Shaping.h"
#include "ui/CalculateDialog.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"

const std::string FrameCalculation::LABEL_MENU_CALCULATE = "Calculate";
const std::string FrameCalculation::LABEL_CALC_OPTIMISE = "Optimise...";
const std::string FrameCalculation::LABEL_CALC_FREQUENCIES = "Frequencies...";
const std::string FrameCalculation::LABEL_CALC_CHARGES = "Charges...";
const std::string FrameCalculation::LABEL_CALC_STOP = "Stop Calculation";
const std::string FrameCalculation::HELP_CALC_OPTIMISE =
    "Optimise the geometry with xtb (GFN2-xTB, GFN1-xTB or GFN-FF)";
const std::string FrameCalculation::HELP_CALC_FREQUENCIES =
    "Optimise the geometry with xtb, then compute the vibrations and the IR spectrum";
const std::string FrameCalculation::HELP_CALC_CHARGES =
    "Compute the energy and the atoms' partial charges with xtb at this geometry";
const std::string FrameCalculation::HELP_CALC_STOP =
    "Stop the calculation and leave the molecule as it was";

namespace {

// 40 ms gives about 25 polls a second, so steps show up smoothly without busy polling.
constexpr int WATCH_INTERVAL_MS = 40;

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// The classic locale keeps the decimal point a dot whatever the user's locale, e.g. -5.07 becomes
// "-5.0700000000 Eh".
std::string hartree(double energy) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(10) << energy << " Eh";
    return text.str();
}

} // namespace

FrameCalculation::FrameCalculation(Frame& frame_)
    : program(std::make_shared<KV::Calc::Xtb>()), frame(frame_), timer(this) {
    // On cancel the request is left as it was and false makes start return without starting
    // anything.
    ask = [this](KV::Calc::Request& request, const std::string& dialogTitle) {
        CalculateDialog dialog(&frame, dialogTitle, request);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        request = dialog.chosen();
        return true;
    };
    // Bound to this timer's id, so only its ticks reach OnTimer.
    Bind(wxEVT_TIMER, &FrameCalculation::OnTimer, this, timer.GetId());
}

// The timer stops first so no tick runs during teardown; join waits until the worker has ended
// before the members are destroyed.
FrameCalculation::~FrameCalculation() {
    timer.Stop();
    if (job) {
        job->cancel();
        job->join();
    }
}

void FrameCalculation::OnOptimise(wxCommandEvent&) {
    start(KV::Calc::Task::Optimise, "Optimise");
}

void FrameCalculation::OnFrequencies(wxCommandEvent&) {
    start(KV::Calc::Task::Frequencies, "Frequencies");
}

void FrameCalculation::OnCharges(wxCommandEvent&) {
    start(KV::Calc::Task::Charges, "Charges");
}

void FrameCalculation::start(KV::Calc::Task task_, const std::string& title_) {
    // A second menu command while a job runs only reports on the status bar.
    if (job) {
        frame.setStatus("A calculation is running (Calculate > Stop Calculation ends it)");
        return;
    }
    // Shaping and clean-up move the atoms too: they end before the calculation copies them.
    if (frame.shaping && frame.shaping->isRunning()) {
        frame.shaping->stop();
        frame.updateUI(ID_TOOL_SHAPING, false);
    }
    if (frame.chemistry)
        frame.chemistry->stopCleanUp();

    // taken.atoms and taken.positions stay index-aligned; they become atoms and before once the
    // user accepts.
    KV::AtomPositions taken = KV::takePositions(*frame.model);
    if (taken.atoms.empty()) {
        frame.setStatus("Nothing to calculate");
        return;
    }
    std::string error;
    KV::Calc::Request request =
        KV::Calc::requestFor(taken.atoms, std::nullopt, std::nullopt, error);
    // Any error text from requestFor stops here, before the dialog is shown.
    if (!error.empty()) {
        wxMessageBox(wx("Cannot calculate this molecule: " + error), "Error", wxOK | wxICON_ERROR,
                     &frame);
        return;
    }
    KV::Calc::addConstraints(request, *frame.model, taken.atoms);
    // The dialog opens with the method and solvent it last remembered.
    request.method = CalculateDialog::rememberedMethod();
    request.solvent = CalculateDialog::rememberedSolvent();
    request.task = task_;
    if (!ask || !ask(request, title_))
        return;
    // Set again after ask, so the task always follows the menu command whatever the dialog
    // returned.
    request.task = task_;

    // The members change only once the dialog is accepted, so a cancel leaves the last run's atoms
    // and result untouched.
    task = task_;
    title = title_;
    atoms = std::move(taken.atoms);
    before = std::move(taken.positions);
    // Cleared so that a failure of this run is reported as a failure, not as a stop left over from
    // an earlier run.
    stopRequested = false;
    job = std::make_unique<KV::Calc::Calculation>(program, request);
    job->start();
    setRunning(true);
    // With a solvent set, the status reads "<title> with <method> in <solvent>"; without one, the
    // " in" part is dropped.
    const std::string what = KV::Calc::methodName(request.method) +
                             (request.solvent.empty() ? "" : " in " + request.solvent);
    frame.setStatus(title + " with " + what + " (Calculate > Stop Calculation ends it)");
    timer.Start(WATCH_INTERVAL_MS);
}

void FrameCalculation::OnTimer(wxTimerEvent&) {
    if (!job)
        return;
    // The finished check comes first, so the last positions come from finish rather than from this
    // tick.
    if (job->finished()) {
        finish();
        return;
    }
    // Each step's geometry goes in here, on the main thread, for the atoms still in the model.
    const KV::JobProgress progress = job->takeProgress();
    if (!progress.positions.empty()) {
        // The reported positions line up with the job's atoms vector, not with the model's full
        // atom list.
        KV::applyPositions(*frame.model, atoms, progress.positions);
        frame.canvas->Refresh(false);
    }
    if (!progress.text.empty())
        frame.SetStatusText(wx(progress.text), 0);
}

void FrameCalculation::OnStop(wxCommandEvent&) {
    stopAll();
}

void FrameCalculation::stopAll() {
    if (!job)
        return;
    // Set before cancel so finish reports a stop instead of an error box.
    stopRequested = true;
    job->cancel();
    // The worker ends the program within half a second; finish() puts the molecule back.
    job->join();
    finish();
}

void FrameCalculation::setRunning(bool running) {
    if (wxMenuBar* bar = frame.GetMenuBar()) {
        for (int id : {ID_CALC_OPTIMISE, ID_CALC_FREQUENCIES, ID_CALC_CHARGES})
            if (bar->FindItem(id))
                bar->Enable(id, !running);
        if (bar->FindItem(ID_CALC_STOP))
            bar->Enable(ID_CALC_STOP, running);
    }
}

void FrameCalculation::finish() {
    timer.Stop();
    // Moving the job out makes isRunning false before the status is set and showResult is called.
    std::unique_ptr<KV::Calc::Calculation> done = std::move(job);
    done->join();
    setRunning(false);

    // Both cancelled and errored runs land here; stopRequested tells them apart.
    if (done->failed()) {
        // The molecule goes back to where the job found it: a stopped or failed run leaves no
        // trace.
        KV::applyPositions(*frame.model, atoms, before);
        frame.canvas->Refresh(false);
        if (stopRequested) {
            frame.setStatus("Stopped the calculation; the molecule is as it was");
        } else {
            wxMessageBox(wx("The calculation failed: " + done->failure()), "Error",
                         wxOK | wxICON_ERROR, &frame);
            frame.setStatus("The calculation failed; the molecule is as it was");
        }
        return;
    }

    const KV::Calc::Outcome& outcome = done->outcome();
    result = outcome.result;
    // A charges run leaves the geometry as it is, so it adds no undo entry.
    if (task != KV::Calc::Task::Charges) {
        std::vector<glm::vec3> after;
        after.reserve(outcome.positions.size());
        for (const glm::dvec3& p : outcome.positions)
            after.emplace_back(p);
        // One undo step for the whole run, whatever the view showed on the way.
        frame.commandProcessor->Submit(
            new PositionsCommand(frame.model, title, atoms, before, std::move(after)), true);
    }

    std::string text = result->title + ": E = " + hartree(outcome.energy);
    if (!result->vibrations.empty()) {
        // For example, frequencies of -35.2, 120.0 and 3050.7 give "; 3 vibrations from -35.2 to
        // 3050.7 cm-1" and then the imaginary-modes note, because the lowest is negative.
        const auto [low, high] = std::minmax_element(
            result->vibrations.begin(), result->vibrations.end(),
            [](const auto& a, const auto& b) { return a.frequency < b.frequency; });
        std::ostringstream range;
        range.imbue(std::locale::classic());
        range << std::fixed << std::setprecision(1) << "; " << result->vibrations.size()
              << " vibrations from " << low->frequency << " to " << high->frequency << " cm-1";
        text += range.str();
        if (low->frequency < 0)
            text += " (imaginary modes: not a minimum)";
    }
    if (task == KV::Calc::Task::Charges && !result->partialCharges.empty()) {
        // Only the first set of partial charges is used for the range.
        const std::vector<double>& q = result->partialCharges.front().second;
        const auto [low, high] = std::minmax_element(q.begin(), q.end());
        std::ostringstream range;
        range.imbue(std::locale::classic());
        range << std::fixed << std::setprecision(3) << "; partial charges from " << *low << " to "
              << *high;
        text += range.str();
    }
    frame.setStatus(text);
    frame.canvas->Refresh(false);
    // showResult is optional; when it is unset, the status bar text is all that shows the result.
    if (showResult)
        showResult(result);
}
