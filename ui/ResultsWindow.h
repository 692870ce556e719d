// The Results tool window: what an opened calculation output says (program, method, energy,
// whether it finished) and its geometry frames as a list with an energy plot. Picking a frame
// shows that geometry in the view without touching the undo history; "Use This Geometry" keeps
// the shown one as a single undoable step, and closing the window puts back what was there.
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

class Frame;
class wxButton;
class wxListBox;
class wxStaticText;

namespace KV::QC {
struct Result;
}

// The summary lines of a result: program, method and basis, charge and multiplicity, final
// energy and whether the job finished ("-" for what the file does not say).
std::string resultSummary(const KV::QC::Result& result);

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

  private:
    Frame& frame;
    std::shared_ptr<const KV::QC::Result> result_;
    // The molecule's atoms in the output's order, when it has exactly the output's atoms.
    KV::AtomVector atoms;
    // Where the atoms stood in the history before the first frame was shown.
    std::vector<glm::vec3> base;
    bool preview = false;
    int shown = -1;
    wxTimer timer;

    // Puts back the positions the history knows, ending a preview.
    void restore();
    void refreshButtons();
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
};
