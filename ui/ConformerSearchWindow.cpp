// The conformer search as the window runs it: a copy of the molecule goes to the worker, a timer
// watches it, and the conformers go to the Results window only when the molecule still has the
// atoms they were searched for.
#include "ui/ConformerSearchWindow.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "chem/Conformers.h"
#include "model/Snapshot.h"
#include "model/ThreadJob.h"
#include "qc/Result.h"
#include "ui/Frame.h"
#include "ui/ResultsWindow.h"
#include "ui/ToolWindowLayout.h"

const std::string ConformerSearchWindow::LABEL = "Conformers...";
const std::string ConformerSearchWindow::HELP =
    "Search the molecule's conformers and browse them, lowest MMFF94 energy first";
const std::string ConformerSearchWindow::TITLE = "Conformers";
const std::string ConformerSearchWindow::LABEL_STOP = "Stop";
const std::string ConformerSearchWindow::METHOD = "MMFF94 conformers";

namespace {

// Name under which the window is created and looked up by of(); each frame finds its one search
// window through it.
const char* const WINDOW_NAME = "conformer search";
// The timer fires every 100 ms, so a finished worker is noticed at most about a tenth of a second
// after it returns.
constexpr int POLL_MS = 100;

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

// Gives plural(1, "atom") = "1 atom", plural(3, "atom") = "3 atoms" and plural(0, "atom") = "0
// atoms".
std::string plural(size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

// A null frame gives null, and so does a window of that name that is not a ConformerSearchWindow,
// because dynamic_cast fails.
ConformerSearchWindow* ConformerSearchWindow::of(wxWindow* frame) {
    return frame ? dynamic_cast<ConformerSearchWindow*>(
                       wxWindow::FindWindowByName(WINDOW_NAME, frame))
                 : nullptr;
}

bool ConformerSearchWindow::running(Frame& frame) {
    const ConformerSearchWindow* window = of(&frame);
    return window && window->busy();
}

// A search that is still busy is never replaced: one already cancelled only reports in the status
// line, and any other is raised. An idle window left over from an earlier search is destroyed, so
// the new search gets a fresh window.
void ConformerSearchWindow::start(Frame& frame) {
    if (ConformerSearchWindow* old = of(&frame)) {
        if (old->busy()) {
            if (old->job->cancelled())
                frame.setStatus("The last conformer search is still stopping");
            else
                old->Raise();
            return;
        }
        old->Destroy();
    }
    // The snapshot gives the atoms in model order and a separate copy. The window keeps the atoms
    // so finish() can compare them with the model, and the copy goes to the worker.
    KV::Snapshot snapshot = KV::takeSnapshot(*frame.model);
    if (snapshot.atoms.empty()) {
        frame.setStatus("No molecule to search");
        wxMessageBox("There is no molecule to search for conformers.", wx(TITLE),
                     wxOK | wxICON_INFORMATION, &frame);
        return;
    }
    auto* window =
        new ConformerSearchWindow(frame, std::move(snapshot.atoms), std::move(snapshot.copy));
    window->Show();
    raiseToolWindow(window);
}

std::shared_ptr<KV::QC::Result>
ConformerSearchWindow::toResult(const KV::Chem::ConformerSearch& search,
                                const KV::Fragment& molecule) {
    auto result = std::make_shared<KV::QC::Result>();
    result->program = "Korvane";
    result->method = METHOD;
    result->title = "Conformers";
    int charge = 0;
    for (const KV::AtomPtr& atom : molecule.first) {
        result->atomicNumbers.push_back(int(atom->element->number));
        charge += atom->charge;
    }
    result->charge = charge;
    for (const KV::Chem::Conformer& conformer : search.conformers) {
        KV::QC::Frame frame;
        frame.positions.assign(conformer.positions.begin(), conformer.positions.end());
        frame.energy = conformer.energy / KCAL_PER_HARTREE;
        result->frames.push_back(std::move(frame));
    }
    if (!result->frames.empty())
        result->totalEnergy = result->frames.front().energy;
    result->finished = true;
    // snprintf cuts a longer line at 159 characters. The notes are written only when there is at
    // least one conformer, and they keep kcal/mol.
    char line[160];
    if (!search.conformers.empty()) {
        std::snprintf(line, sizeof line,
                      "%zu conformers from %zu embedded geometries; %zu rotatable bonds",
                      search.conformers.size(), search.embedded, search.rotatableBonds);
        result->notes.push_back(line);
        std::snprintf(line, sizeof line, "Lowest MMFF94 energy %.4f kcal/mol, highest %.4f",
                      search.conformers.front().energy, search.conformers.back().energy);
        result->notes.push_back(line);
    }
    return result;
}

// search is shared with the worker. The window reads it only after job->finished(), so the two
// threads never touch it at the same time.
ConformerSearchWindow::ConformerSearchWindow(Frame& frame_, KV::AtomVector atoms_,
                                             KV::Fragment copy_)
    : wxMiniFrame(&frame_, wxID_ANY, wx(TITLE), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW, WINDOW_NAME),
      frame(frame_), atoms(std::move(atoms_)), copy(std::move(copy_)),
      search(std::make_shared<KV::Chem::ConformerSearch>()), timer(this) {
    text = new wxStaticText(
        this, wxID_ANY, wx("Searching the conformers of " + plural(atoms.size(), "atom") + "..."),
        wxDefaultPosition, wxSize(320, -1));
    stopButton = new wxButton(this, wxID_ANY, wx(LABEL_STOP));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 0, wxEXPAND | wxALL, 10);
    sizer->Add(stopButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(sizer);

    // After finish() the same button reads "Close", so one handler serves both roles.
    stopButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (busy())
            stop();
        else
            Close();
    });
    Bind(wxEVT_TIMER, &ConformerSearchWindow::OnTimer, this);
    Bind(wxEVT_CLOSE_WINDOW, &ConformerSearchWindow::OnClose, this);

    // The worker owns its copy of the atoms and its result; the window reads the result only
    // once the worker has returned.
    job = std::make_unique<KV::ThreadJob>([search = search, copy = copy](KV::ThreadJob& self) {
        KV::Chem::ConformerOptions options;
        // The search watches the job's stop flag, so job->cancel() ends it at its next check.
        options.stop = &self.stopFlagRef();
        *search = KV::Chem::searchConformers(copy, options);
    });
    // The job starts before the timer, so the first tick already has a job to ask.
    job->start();
    timer.Start(POLL_MS);
    frame.setStatus("Searching conformers...");
}

// The cancel comes first, so join() waits only until the search reaches its next stop check rather
// than to its end.
ConformerSearchWindow::~ConformerSearchWindow() {
    timer.Stop();
    if (job) {
        job->cancel();
        job->join();
    }
}

// No job, or a job whose worker has returned, counts as idle.
bool ConformerSearchWindow::busy() const {
    return job && !job->finished();
}

// The button is disabled so it cannot be pressed twice. The window closes later, when finish()
// sees the cancelled job.
void ConformerSearchWindow::stop() {
    if (!busy())
        return;
    job->cancel();
    text->SetLabel("Stopping...");
    stopButton->Disable();
}

void ConformerSearchWindow::OnTimer(wxTimerEvent&) {
    if (job && job->finished())
        finish();
}

// The order matters. A worker failure is reported before a cancel, and a cancel closes quietly.
// Then come the search's own error, an empty result, and a changed molecule. Only when none of
// these holds do the conformers go to the Results window.
void ConformerSearchWindow::finish() {
    timer.Stop();
    stopButton->SetLabel("Close");
    stopButton->Enable();
    std::string why;
    if (job->failed())
        why = job->failure();
    else if (job->cancelled()) {
        frame.setStatus("Stopped the conformer search");
        Close();
        return;
    } else if (!search->error.empty())
        why = search->error;
    else if (search->conformers.empty())
        why = "the search found none";
    else if (KV::takePositions(*frame.model).atoms != atoms)
        why = "the molecule changed while they were searched";
    // On any reason the window stays open with the message, and the button, now "Close", dismisses
    // it.
    if (!why.empty()) {
        text->SetLabel(wx("No conformers: " + why + "."));
        text->Wrap(320);
        Fit();
        frame.setStatus("No conformers");
        return;
    }
    // The copy gives the atom order and charges, so the frames' positions line up with the
    // searched atoms.
    ResultsWindow::show(frame, toResult(*search, copy));
    frame.setStatus("Found " + plural(search->conformers.size(), "conformer") +
                    " within 10 kcal/mol");
    Close();
}

// A vetoable close of a busy search cancels and hides instead. The timer keeps running, so
// finish() later sees the cancel and calls Close(), which is no longer busy and destroys the
// window. A close that cannot be vetoed destroys at once, and the destructor then waits for the
// worker.
void ConformerSearchWindow::OnClose(wxCloseEvent& event) {
    if (busy() && event.CanVeto()) {
        // The worker stops at its next check; the hidden window goes when it has returned, so
        // closing never waits for it.
        job->cancel();
        Hide();
        event.Veto();
        return;
    }
    timer.Stop();
    Destroy();
}
