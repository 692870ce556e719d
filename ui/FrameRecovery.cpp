#include "ui/FrameRecovery.h"

#include <filesystem>

#include <wx/msgdlg.h>

#include "interaction/Commands.h"
#include "interaction/VulkanCanvas.h"
#include "io/Registry.h"
#include "model/Snapshot.h"
#include "shaping/Shaping.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"

namespace {

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string atomsText(size_t n) {
    return std::to_string(n) + (n == 1 ? " atom" : " atoms");
}

} // namespace

RecoveryKeeper::RecoveryKeeper(Frame& frame_, const std::string& directory)
    : frame(frame_), recovery(directory), timer(this) {
    Bind(wxEVT_TIMER, &RecoveryKeeper::OnTimer, this);
}

RecoveryKeeper::~RecoveryKeeper() {
    timer.Stop();
    recovery.wait();
}

void RecoveryKeeper::changed() {
    if (!frame.isModified()) {
        // Saved, loaded, new or undone to the saved molecule: nothing is left to lose.
        dirty = false;
        timer.Stop();
        if (written) {
            recovery.remove();
            written = false;
        }
        return;
    }
    dirty = true;
    if (!timer.IsRunning()) {
        timer.StartOnce(INTERVAL_MS);
    }
}

void RecoveryKeeper::OnTimer(wxTimerEvent&) {
    if (!frame.isModified()) {
        changed();
        return;
    }
    // Shaping and clean-up move atoms without a change of the history until they stop.
    const bool moving = (frame.shaping && frame.shaping->isRunning()) ||
                        (frame.chemistry && frame.chemistry->isBusy());
    if (recovery.busy()) {
        // The previous write is still going: this one comes a little later.
        timer.StartOnce(INTERVAL_MS);
        return;
    }
    if (dirty || moving) {
        dirty = false;
        // Copied under the model's lock; the worker writes the copy.
        written = recovery.write(KV::takeSnapshot(*frame.model).copy) || written;
    }
    if (moving) {
        timer.StartOnce(INTERVAL_MS);
    }
}

bool RecoveryKeeper::offer() {
    for (const std::string& orphan : recovery.orphans()) {
        if (recover(orphan)) {
            return true;
        }
    }
    return false;
}

bool RecoveryKeeper::recover(const std::string& orphan) {
    const KV::IO::Format* format = KV::IO::formatById("kv");
    KV::IO::ReadResult result = KV::IO::readMoleculeFile(orphan, *format, *frame.model);
    if (!result.ok()) {
        // Left where it is, under a name that is not offered again, for the user to look at.
        const std::filesystem::path path(orphan);
        const std::filesystem::path kept =
            path.parent_path() / ("unreadable-" + path.filename().string());
        std::error_code ec;
        std::filesystem::rename(path, kept, ec);
        wxMessageBox(
            wx("Cannot recover the molecule that was not saved:\n\n" +
               (ec ? orphan : kept.string()) + "\n\n" +
               (result.error.empty() ? std::string("The file cannot be read.") : result.error)),
            "Error", wxOK | wxICON_ERROR, &frame);
        Recovery::discard(orphan);
        return false;
    }
    const size_t atoms = result.fragment.first.size();
    if (atoms == 0) {
        // An emptied molecule: there is nothing to bring back.
        Recovery::discard(orphan);
        return false;
    }
    wxMessageDialog question(
        &frame,
        wx("Korvane did not close normally, and a molecule that was not saved (" +
           atomsText(atoms) + ") was kept.\n\nRecover it?"),
        "Korvane", wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
    question.SetYesNoLabels("&Recover", "&Discard");
    if (question.ShowModal() != wxID_YES) {
        Recovery::discard(orphan);
        return false;
    }
    // Outside the history, so nothing undoes it and the molecule counts as unsaved.
    if (!frame.submit(new LoadCommand(frame.model, std::move(result.fragment)), false)) {
        wxMessageBox(wx("Cannot recover the molecule that was not saved:\n\n" + orphan), "Error",
                     wxOK | wxICON_ERROR, &frame);
        return false;
    }
    // It stays on disk as this session's file until the molecule is saved or closed.
    written = recovery.adopt(orphan);
    dirty = !written;
    frame.canvas->resetView();
    frame.canvas->fitViewIfOutside();
    frame.canvas->Refresh(false);
    frame.refreshTitle();
    frame.setStatus("Recovered " + atomsText(atoms));
    return true;
}

void RecoveryKeeper::closed() {
    timer.Stop();
    dirty = false;
    recovery.remove();
    written = false;
}
