// The Results tool window: what an opened calculation output says (program, method, energy,
// whether it finished) and its geometry frames as a list with an energy plot. Picking a frame
// shows that geometry in the view without touching the undo history; "Use This Geometry" keeps
// the shown one as a single undoable step, and closing the window puts back what was there.
// Orbitals (or a cube file's volume) are listed; picking one computes its grid in the background
// and shows its iso-surface in the view until the molecule is edited.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <wx/minifram.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "model/Model.h"
#include "model/Snapshot.h"
#include "qc/IrLines.h"
#include "ui/OrbitalSurface.h"

namespace KV {
class ThreadJob;
}
namespace KV::QC {
class Wavefunction;
}

class Frame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxListView;
class wxSlider;
class wxSpinCtrlDouble;
class wxStaticText;

// The summary lines of a result: program, method and basis, charge and multiplicity, final
// energy and whether the job finished ("-" for what the file does not say).
std::string resultSummary(const KV::QC::Result& result);

// A vibration's frequency as the table shows it: "1650.32", an imaginary one "231.05i".
std::string frequencyText(double frequency);

// A frame energy as the list shows it: "-76.02676211 Eh", or "-" when there is none.
std::string frameEnergyText(double energy);

// Energies of the frames as a line, the shown frame marked; a click picks the nearest frame.
class EnergyPlot : public wxPanel {
  public:
    EnergyPlot(wxWindow* parent, std::vector<double> energies);
    void setCurrent(int index);
    // Called with the frame a click picked.
    std::function<void(int)> picked;
    // Frame nearest to a point of the panel, -1 when there are no frames.
    int frameAt(int x) const;

  private:
    std::vector<double> energies;
    int current = -1;
    void OnPaint(wxPaintEvent& event);
    void OnClick(wxMouseEvent& event);
};

// The colour of an atom with partial charge `charge` when `limit` is the largest magnitude shown:
// red for negative, white for none, blue for positive, saturated at the limit.
glm::vec3 chargeColour(double charge, double limit);

// The colour scale of charges from -limit to +limit, with its ends and middle labelled.
class ChargeLegend : public wxPanel {
  public:
    explicit ChargeLegend(wxWindow* parent);
    void setLimit(double limit);

  private:
    double limit = 1;
    void OnPaint(wxPaintEvent& event);
};

// The broadened IR spectrum, wavenumbers falling to the right.
class SpectrumPlot : public wxPanel {
  public:
    explicit SpectrumPlot(wxWindow* parent);
    void setPoints(std::vector<KV::QC::SpectrumPoint> points);

  private:
    std::vector<KV::QC::SpectrumPoint> points;
    void OnPaint(wxPaintEvent& event);
};

class ResultsWindow : public wxMiniFrame {
  public:
    static const std::string LABEL_TITLE;
    static const std::string LABEL_PLAY;
    static const std::string LABEL_PAUSE;
    static const std::string LABEL_USE_GEOMETRY;
    // Time between frames while playing.
    static constexpr int PLAY_INTERVAL_MS = 250;

    // Shows the result in the frame's Results window, opening it when needed; a null result
    // closes the window (the molecule shown is no longer the output's).
    static void show(Frame& frame, std::shared_ptr<const KV::QC::Result> result);
    // The frame's Results window, or null.
    static ResultsWindow* of(wxWindow* frame);

    ResultsWindow(Frame& frame, std::shared_ptr<const KV::QC::Result> result);
    ~ResultsWindow() override;

    const KV::QC::Result& result() const { return *result_; }
    // Shows frame `index` in the view, outside the undo history; false when it cannot be shown
    // (no such frame, or the molecule no longer has the output's atoms).
    bool showFrame(int index);
    int shownFrame() const { return shown; }
    // Whether the view shows a frame the history does not know of.
    bool previewing() const { return preview; }
    // Keeps the shown frame as one undoable step; false when there is nothing to keep.
    bool useShownGeometry();
    // Starts or stops stepping through the frames.
    void play(bool on);
    bool playing() const { return timer.IsRunning(); }

    wxStaticText* summary = nullptr;
    wxListBox* frameList = nullptr;
    EnergyPlot* plot = nullptr;
    wxButton* playButton = nullptr;
    wxButton* useButton = nullptr;

    // ---- vibrations (present only when the result has them) ----
    static const std::string LABEL_STOP_MODE;
    static const std::string LABEL_SAVE_SPECTRUM;
    // Time between pictures of an animated mode, and pictures per period.
    static constexpr int MODE_INTERVAL_MS = 40;
    static constexpr int MODE_STEPS = 24;
    // Animates mode `index` about the final geometry, outside the undo history; false when it
    // cannot be shown (no such mode, no displacements, or the molecule lost the output's atoms).
    bool animateMode(int index);
    // Stops an animated mode and puts back the positions the history knows.
    void stopMode();
    int animatedMode() const { return mode; }
    // Largest displacement of any atom in an animated mode, in ångström.
    double amplitude() const { return amplitude_; }
    void setAmplitude(double angstrom);
    // Full width at half maximum of the spectrum's lines, in cm⁻¹.
    double lineWidth() const { return width; }
    void setLineWidth(double fwhm);
    const std::vector<KV::QC::SpectrumPoint>& spectrum() const { return spectrum_; }
    // Writes the spectrum as SVG (a path ending in .svg) or CSV; "" or the reason it failed.
    std::string saveSpectrum(const std::string& path) const;

    // ---- partial charges (present only when the result has them) ----
    static const std::string LABEL_COLOUR_BY_CHARGE;
    // Colours the atoms by the charges of the chosen scheme in the view, or gives them back their
    // element colours; false when there is nothing to colour.
    bool colourByCharge(bool on);
    bool chargesShown() const { return chargesOn; }
    // Chooses the scheme by its place in the result's list; the colours follow when shown.
    void setChargeScheme(int index);
    // The largest charge magnitude of the chosen scheme, the legend's ends.
    double chargeLimit() const;

    wxCheckBox* chargeCheck = nullptr;
    wxChoice* schemeChoice = nullptr;
    ChargeLegend* legend = nullptr;

    wxListView* modeList = nullptr;
    wxSlider* amplitudeSlider = nullptr;
    wxSpinCtrlDouble* widthControl = nullptr;
    SpectrumPlot* spectrumPlot = nullptr;
    wxButton* stopModeButton = nullptr;
    wxButton* saveSpectrumButton = nullptr;

    // ---- orbitals and surfaces (present when the result has orbitals or a volume) ----
    static const std::string LABEL_ISO_VALUE;
    // Default iso values of an orbital's lobes and of a density's surface.
    static constexpr double ORBITAL_ISO = 0.04;
    static constexpr double DENSITY_ISO = 0.02;
    // Shows the surface of a choice: the grid is computed in the background (or reused when the
    // choice was shown last), then contoured at the iso value the choice's kind has. A choice of
    // kind None hides the surface. False when the choice is not in the list or the molecule no
    // longer has the output's atoms.
    bool showSurface(const SurfaceChoice& choice);
    const SurfaceChoice& surfaceChoice() const { return chosen; }
    // The iso value of the shown kind; a change contours the grid again without computing it.
    double isoValue() const;
    void setIsoValue(double iso);
    // Whether the view shows a surface of this window's, and whether one is being made.
    bool surfaceShown() const { return surfaceOn; }
    bool surfaceBusy() const { return surfaceJob != nullptr; }
    // Triangles of the shown surface; what the surface line says (its name, or a failure).
    std::size_t surfaceTriangles() const { return triangles; }
    // Grids computed so far (an iso value's change computes none).
    int gridsComputed() const { return grids; }
    std::string surfaceMessage() const;
    const std::vector<OrbitalRow>& orbitalRows() const { return rows; }

    wxListView* orbitalList = nullptr;
    wxSpinCtrlDouble* isoControl = nullptr;
    wxStaticText* surfaceText = nullptr;

  private:
    Frame& frame;
    std::shared_ptr<const KV::QC::Result> result_;
    // The molecule's atoms in the output's order, when it has exactly the output's atoms.
    KV::AtomVector atoms;
    // Where the atoms stood in the history before the first frame was shown.
    std::vector<glm::vec3> base;
    bool preview = false;
    // What the window last put in the view; anything else there came from elsewhere.
    std::vector<glm::vec3> applied;
    // Ends a preview whose positions were changed by something else (an edit, an undo): the
    // history owns them then, and nothing is put back over them.
    void checkPreview();
    // Puts the positions in the view, outside the history.
    void apply(std::vector<glm::vec3> positions);
    int shown = -1;
    wxTimer timer;
    int mode = -1;
    int modeStep = 0;
    double amplitude_ = 0.3;
    double width = 20;
    std::vector<KV::QC::SpectrumPoint> spectrum_;
    wxTimer modeTimer;
    // Kept so that the colours can be taken back however the window goes.
    std::shared_ptr<KV::Model> model;
    bool chargesOn = false;
    int scheme = 0;

    wxSizer* buildCharges();

    // The surface: rows of the list, what is chosen and what is asked for while a job runs.
    std::vector<OrbitalRow> rows;
    SurfaceChoice chosen;
    double orbitalIso = ORBITAL_ISO;
    double densityIso = DENSITY_ISO;
    struct SurfaceWork;
    std::unique_ptr<KV::ThreadJob> surfaceJob;
    std::shared_ptr<SurfaceWork> work;
    bool surfaceWanted = false; // a new request came while the job ran
    // The grid of the last computed choice, and the wavefunction once it is made.
    SurfaceChoice gridChoice;
    std::shared_ptr<const KV::QC::Volume> grid;
    std::shared_ptr<const KV::QC::Wavefunction> wavefunction;
    bool surfaceOn = false;
    bool volumeSigned = false; // the cube file's values take both signs
    bool selecting = false;    // the list's selection is being set to the choice
    std::size_t triangles = 0;
    int grids = 0;
    // Where the molecule's atoms stood when the surface was shown: an edit hides it.
    KV::AtomPositions surfaceAtoms;
    wxTimer surfaceTimer;

    wxSizer* buildOrbitals();
    bool isSigned(const SurfaceChoice& choice) const;
    void startSurfaceJob();
    void pollSurfaceJob();
    void hideSurface(const std::string& why);
    void setSurfaceText(const std::string& text);

    wxSizer* buildVibrations();
    void showModeStep();
    void askSaveSpectrum();
    // Puts back the positions the history knows, ending a preview.
    void restore();
    void refreshButtons();
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
};
