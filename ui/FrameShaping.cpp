// The main window's side of live shaping: the worker's step, start and stop, progress.
#include <cstdio>
#include <memory>

#include "interaction/ShapingCommand.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"
#include "ui/ShapingWindow.h"
#include "ui/Tutorial.h"

namespace {

std::string formatFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

} // namespace

void Frame::makeShapingStep(bool first) {
    model->nextStep(first);
    const float energy = model->getEnergy();
    wxThreadEvent event(EVT_SHAPING_UPDATE, -1);
    event.SetString(wxString::FromUTF8(formatFloat(energy)));
    // Queued: the worker never waits for the main thread.
    wxQueueEvent(this, event.Clone());
}

void Frame::OnShaping(wxCommandEvent&) {
    // Shaping and clean-up both move the atoms: starting one stops the other.
    if (!shaping->isRunning() && chemistry) {
        chemistry->stopCleanUp();
    }
    shaping->toggle();
    const bool running = shaping->isRunning();
    updateUI(ID_TOOL_SHAPING, running);
    setStatus(running ? "Shaping started" : "Shaping stopped");
    if (!running) {
        advanceTutorial();
    }
}

void Frame::OnShapingUpdate(wxThreadEvent& event) {
    if (auto* window = dynamic_cast<ShapingWindow*>(getWindow(ID_WINDOW_SHAPING))) {
        window->update(event.GetString().utf8_string(), formatFloat(model->fluct.load()));
    }
    canvas->Refresh(false);
}

void Frame::watchShapingRuns() {
    // The positions when the run started; only the main thread starts and stops runs.
    auto start = std::make_shared<KV::AtomPositions>();
    shaping->setRunHooks([this, start] { *start = KV::takePositions(*model); },
                         [this, start] {
                             std::unique_ptr<PositionsCommand> run =
                                 shapingRunCommand(model, *start);
                             *start = {};
                             if (run) {
                                 submit(run.release(), true);
                             }
                         });
}
