// The Results window's orbitals: the list, computing a grid in the background, contouring it at
// the iso value, and the surface in the view while the molecule stays where it was.
#include "ui/ResultsWindow.h"

#include <algorithm>
#include <stdexcept>

#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "interaction/VulkanCanvas.h"
#include "model/ThreadJob.h"
#include "qc/Result.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"
#include "ui/Frame.h"

const std::string ResultsWindow::LABEL_ISO_VALUE = "Iso value";

namespace {

// The timer polls quickly while a job runs and more slowly when it is only watching the molecule.
constexpr int SURFACE_POLL_MS = 50;
constexpr int WATCH_MS = 250;
constexpr int ID_SURFACE_TIMER = 3; // beside the play and mode timers
// Ångström to bohr: 1.0 Å becomes about 1.8897 bohr.
constexpr double BOHR_PER_ANGSTROM = 1.0 / 0.529177210903;
// These bounds apply both to the spin control and to `setIsoValue`.
constexpr double SMALLEST_ISO = 1e-5;
constexpr double LARGEST_ISO = 10.0;

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

} // namespace

// What one job is given and hands back. The job alone touches it until it has finished.
struct ResultsWindow::SurfaceWork {
    SurfaceChoice choice;
    double iso = 0;
    bool bothSigns = false;
    std::shared_ptr<const KV::QC::Result> result;
    // Carried over from the window, so the wavefunction is built only once across jobs.
    std::shared_ptr<const KV::QC::Wavefunction> wavefunction; // made by the job when null
    // Reused when it was made for the same choice; an output volume choice uses the output's own
    // grid.
    std::shared_ptr<const KV::QC::Volume> grid;               // computed by the job when null
    std::shared_ptr<const SurfaceMesh> mesh;
    // `pollSurfaceJob` adds it to `grids`.
    bool computed = false; // the grid is new
};

wxSizer* ResultsWindow::buildOrbitals() {
    rows = ::orbitalRows(*result_);
    // With fewer than two rows, no orbital section is built and nullptr is returned.
    if (rows.size() < 2)
        return nullptr;
    // Decides whether the output's volume is contoured at both signs and uses `orbitalIso`.
    if (result_->volume)
        volumeSigned = hasBothSigns(*result_->volume);
    orbitalList = new wxListView(this, wxID_ANY, wxDefaultPosition, wxSize(390, 200),
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
    orbitalList->AppendColumn("Orbital");
    orbitalList->AppendColumn("Spin");
    orbitalList->AppendColumn("Energy (Eh)");
    orbitalList->AppendColumn("Occupation");
    orbitalList->AppendColumn("");
    const int widths[] = {70, 55, 95, 85, 60};
    for (int c = 0; c < 5; ++c)
        orbitalList->SetColumnWidth(c, widths[c]);
    int homoRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OrbitalRow& r = rows[i];
        const long row = orbitalList->InsertItem(long(i), wx(r.number));
        orbitalList->SetItem(row, 1, wx(r.spin));
        orbitalList->SetItem(row, 2, wx(r.energy));
        orbitalList->SetItem(row, 3, wx(r.occupation));
        orbitalList->SetItem(row, 4, wx(r.mark));
        if (!r.mark.empty()) {
            wxFont bold = orbitalList->GetFont();
            bold.MakeBold();
            orbitalList->SetItemFont(row, bold);
            if (r.mark == "HOMO" && homoRow < 0)
                homoRow = int(i);
        }
    }
    // The selection handler is bound only below, so this initial selection shows no surface.
    orbitalList->Select(0);
    // Surfaces stand around the output's atoms: a molecule without them gets none.
    orbitalList->Enable(!atoms.empty());
    orbitalList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        const long index = event.GetIndex();
        // `selecting` is set while `showSurface` selects a row itself, so the event that selection
        // raises is ignored here.
        if (!selecting && index >= 0 && std::size_t(index) < rows.size())
            showSurface(rows[std::size_t(index)].choice);
    });

    isoControl =
        new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxSize(110, -1),
                             wxSP_ARROW_KEYS, SMALLEST_ISO, LARGEST_ISO, orbitalIso, 0.002);
    isoControl->SetDigits(4);
    isoControl->SetMinSize(isoControl->GetBestSize());
    isoControl->Bind(wxEVT_SPINCTRLDOUBLE,
                     [this](wxSpinDoubleEvent& event) { setIsoValue(event.GetValue()); });
    surfaceText = new wxStaticText(this, wxID_ANY, "");
    surfaceTimer.SetOwner(this, ID_SURFACE_TIMER);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { pollSurfaceJob(); }, ID_SURFACE_TIMER);

    auto* isoRow = new wxBoxSizer(wxHORIZONTAL);
    isoRow->Add(new wxStaticText(this, wxID_ANY, wx(LABEL_ISO_VALUE)),
                wxSizerFlags(0).CenterVertical().Border(wxRIGHT, 6));
    isoRow->Add(isoControl, wxSizerFlags(0).CenterVertical());
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY, "Orbitals and surfaces"),
             wxSizerFlags(0).Border(wxLEFT | wxRIGHT | wxTOP, 6));
    box->Add(orbitalList, wxSizerFlags(1).Expand().Border(wxALL, 6));
    box->Add(isoRow, wxSizerFlags(0).Border(wxLEFT | wxRIGHT, 6));
    box->Add(surfaceText, wxSizerFlags(0).Expand().Border(wxALL, 6));
    // Scrolls so the HOMO and up to three rows after it are visible. A HOMO at row 10 of 40 gives
    // EnsureVisible(13); the value is clamped to the last row.
    if (homoRow >= 0)
        orbitalList->EnsureVisible(std::min<long>(homoRow + 3, long(rows.size()) - 1));
    return box;
}

bool ResultsWindow::isSigned(const SurfaceChoice& choice) const {
    using Kind = SurfaceChoice::Kind;
    // Orbitals always have both signs; the output's volume has them only when `volumeSigned` is
    // set; density never does.
    return choice.kind == Kind::Orbital || (choice.kind == Kind::Volume && volumeSigned);
}

double ResultsWindow::isoValue() const {
    // With nothing chosen, the spin control shows `orbitalIso`.
    return isSigned(chosen) || chosen.kind == SurfaceChoice::Kind::None ? orbitalIso : densityIso;
}

void ResultsWindow::setIsoValue(double iso) {
    // A typed -0.05 becomes 0.05, and 20 becomes 10.
    iso = std::clamp(std::fabs(iso), SMALLEST_ISO, LARGEST_ISO);
    if (isSigned(chosen) || chosen.kind == SurfaceChoice::Kind::None)
        orbitalIso = iso;
    else
        densityIso = iso;
    if (isoControl && isoControl->GetValue() != iso)
        isoControl->SetValue(iso);
    if (chosen.kind == SurfaceChoice::Kind::None)
        return;
    // A running job is not interrupted: `surfaceWanted` makes `pollSurfaceJob` start a fresh job
    // with this value once the current one ends.
    surfaceWanted = true;
    if (!surfaceJob)
        startSurfaceJob();
}

bool ResultsWindow::showSurface(const SurfaceChoice& choice) {
    const int row = rowOf(rows, choice);
    if (row < 0)
        return false;
    if (choice.kind != SurfaceChoice::Kind::None && atoms.empty())
        return false; // the molecule is not the output's: a surface would stand beside it
    chosen = choice;
    if (orbitalList && !orbitalList->IsSelected(row)) {
        selecting = true;
        orbitalList->Select(row);
        orbitalList->EnsureVisible(row);
        selecting = false;
    }
    if (isoControl)
        isoControl->SetValue(isoValue());
    if (choice.kind == SurfaceChoice::Kind::None) {
        surfaceWanted = false;
        // The cancelled job's mesh is dropped by the poll, because `chosen` is now None.
        if (surfaceJob)
            surfaceJob->cancel();
        hideSurface("");
        return true;
    }
    // The surface belongs to the final geometry: a vibration or another frame gives way to it.
    if (mode >= 0)
        stopMode();
    // The last frame holds the final geometry that the surface is computed for.
    const int last = int(result_->frames.size()) - 1;
    if (preview && shown != last)
        showFrame(last);
    surfaceWanted = true;
    if (!surfaceJob)
        startSurfaceJob();
    return true;
}

void ResultsWindow::startSurfaceJob() {
    // Cleared before the work is captured, so any request made after this point queues a further
    // job.
    surfaceWanted = false;
    work = std::make_shared<SurfaceWork>();
    work->choice = chosen;
    work->iso = isoValue();
    work->bothSigns = isSigned(chosen);
    work->result = result_;
    work->wavefunction = wavefunction;
    // Only a grid made for exactly the chosen surface is reused. Any other choice starts without a
    // grid, which makes the job compute one.
    if (grid && gridChoice == chosen)
        work->grid = grid;
    else if (chosen.kind == SurfaceChoice::Kind::Volume)
        work->grid = result_->volume;
    // Only used to pick the status text.
    const bool computing = !work->grid;
    // The job holds its own shared_ptr to the work, so the work stays alive for as long as the job
    // runs.
    surfaceJob = std::make_unique<KV::ThreadJob>([w = work](KV::ThreadJob& job) {
        using Kind = SurfaceChoice::Kind;
        if (!w->grid) {
            if (!w->wavefunction) {
                std::string error;
                auto made = KV::QC::Wavefunction::make(*w->result, error);
                // Errors leave the job by throwing with their reason text.
                if (!made)
                    throw std::runtime_error(error);
                w->wavefunction = std::make_shared<const KV::QC::Wavefunction>(std::move(*made));
            }
            std::vector<glm::dvec3> atomsBohr;
            for (const glm::dvec3& p : w->result->finalGeometry())
                atomsBohr.push_back(p * BOHR_PER_ANGSTROM);
            auto volume = std::make_shared<KV::QC::Volume>(surfaceGrid(atomsBohr));
            if (w->choice.kind == Kind::Orbital) {
                std::string error;
                if (!w->wavefunction->fillOrbital(*volume, w->choice.orbital, w->choice.beta,
                                                  error))
                    throw std::runtime_error(error);
            } else {
                w->wavefunction->fillDensity(*volume);
            }
            w->grid = std::move(volume);
            w->computed = true;
        }
        // Cancelling is checked only between the grid and the contouring; a grid computed by then
        // is still kept by the poll.
        if (job.stopping())
            return;
        w->mesh = std::make_shared<const SurfaceMesh>(
            surfaceMesh(*w->grid, w->iso, w->bothSigns, DENSITY_COLOUR));
    });
    surfaceJob->start();
    setSurfaceText(computing ? "Computing the grid..." : "Contouring...");
    surfaceTimer.Start(SURFACE_POLL_MS);
}

void ResultsWindow::pollSurfaceJob() {
    if (surfaceJob && surfaceJob->finished()) {
        surfaceJob->join();
        const bool failed = surfaceJob->failed();
        const std::string reason = surfaceJob->failure();
        surfaceJob.reset();
        // The work is taken out of the window, so the next job starts from fresh work.
        std::shared_ptr<SurfaceWork> done = std::move(work);
        grids += done->computed ? 1 : 0;
        // A wavefunction built by a job that later failed is still kept.
        if (done->wavefunction)
            wavefunction = done->wavefunction;
        if (failed) {
            hideSurface("Cannot show the surface: " + reason);
        } else if (done->grid && done->choice.kind != SurfaceChoice::Kind::Volume) {
            grid = done->grid;
            gridChoice = done->choice;
        }
        // The mesh is shown only when no newer request is waiting and it was made for the current
        // choice. Otherwise it is discarded, and the check below starts the pending job.
        if (!failed && !surfaceWanted && done->mesh && done->choice == chosen &&
            chosen.kind != SurfaceChoice::Kind::None) {
            surfaceOn = true;
            triangles = done->mesh->indices.size() / 3;
            // A snapshot of the positions at this moment, compared on every later tick.
            surfaceAtoms = KV::takePositions(*model);
            if (frame.canvas)
                frame.canvas->setSurfaces(done->mesh);
            const int row = rowOf(rows, chosen);
            std::string name = row >= 0 ? rows[std::size_t(row)].number : "";
            if (chosen.kind == SurfaceChoice::Kind::Orbital) {
                name = "Orbital " + name;
                if (result_->unrestricted())
                    name += chosen.beta ? " (beta)" : " (alpha)";
                if (!rows[std::size_t(row)].mark.empty())
                    name += ", " + rows[std::size_t(row)].mark;
            }
            // For example, "Orbital 12 (beta), HOMO at ±0.02: 5400 triangles"; %g prints 1e-05 as
            // "1e-05".
            char iso[32];
            std::snprintf(iso, sizeof iso, "%g", done->iso);
            setSurfaceText(name + " at " + (done->bothSigns ? "\u00b1" : "") + iso + ": " +
                           std::to_string(triangles) + " triangles");
        }
    }
    // Starts any request that arrived while the finished job was running.
    if (surfaceWanted && !surfaceJob && chosen.kind != SurfaceChoice::Kind::None)
        startSurfaceJob();
    // A surface stands where the atoms stood when it was made: any edit hides it.
    if (surfaceOn) {
        const KV::AtomPositions now = KV::takePositions(*model);
        // An edit that adds or removes atoms or moves any of them hides the surface.
        if (now.atoms != surfaceAtoms.atoms || now.positions != surfaceAtoms.positions)
            hideSurface("The molecule changed: the surface is hidden");
    }
    // With no job and no surface, nothing is left to poll or watch, so the timer stops.
    if (!surfaceJob && !surfaceOn)
        surfaceTimer.Stop();
    else if (!surfaceJob && surfaceTimer.GetInterval() != WATCH_MS)
        surfaceTimer.Start(WATCH_MS); // only watching the molecule now
    else if (surfaceJob && surfaceTimer.GetInterval() != SURFACE_POLL_MS)
        surfaceTimer.Start(SURFACE_POLL_MS);
}

void ResultsWindow::hideSurface(const std::string& why) {
    // The canvas is cleared only when a surface was actually shown.
    if (surfaceOn && frame.canvas)
        frame.canvas->setSurfaces(nullptr);
    surfaceOn = false;
    triangles = 0;
    surfaceAtoms = {};
    setSurfaceText(why);
}

void ResultsWindow::setSurfaceText(const std::string& text) {
    if (surfaceText)
        surfaceText->SetLabel(wx(text));
}

std::string ResultsWindow::surfaceMessage() const {
    // Empty when the orbital section was never built.
    return surfaceText ? surfaceText->GetLabel().utf8_string() : "";
}
