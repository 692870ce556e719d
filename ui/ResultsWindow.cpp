/*
 * Builds the Results tool window and the three small painted panels it uses: an energy plot, a
 * charge legend and an IR spectrum plot. The window holds the shared result and previews frames or
 * vibrational modes by writing atom positions straight into the model through apply. It keeps
 * `base`, the positions the history knows, and `applied`, what it last wrote, so checkPreview can
 * tell when something else has moved the atoms. List picks, plot clicks and the play timer all go
 * through showFrame, and the mode timer drives showModeStep. The charge and vibration sections are
 * built only when the result has data for them, so their widget pointers may stay null and each
 * use checks them.
 */
#include "ui/ResultsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/AtomColours.h"
#include "model/Snapshot.h"
#include "model/ThreadJob.h"
#include "qc/Result.h"
#include "ui/Frame.h"
#include "ui/ToolWindowLayout.h"

const std::string ResultsWindow::LABEL_TITLE = "Results";
const std::string ResultsWindow::LABEL_PLAY = "Play";
const std::string ResultsWindow::LABEL_PAUSE = "Pause";
const std::string ResultsWindow::LABEL_USE_GEOMETRY = "Use This Geometry";
const std::string ResultsWindow::LABEL_COLOUR_BY_CHARGE = "Colour atoms by charge";
const std::string ResultsWindow::LABEL_STOP_MODE = "Stop Vibration";
const std::string ResultsWindow::LABEL_SAVE_SPECTRUM = "Save Spectrum...";

namespace {

// Name given to the mini frame so of() can find this window among the frame's children.
const char* const WINDOW_NAME = "results";
// Both timers send wxEVT_TIMER to this window, and these ids let the two Bind calls tell them
// apart.
constexpr int ID_PLAY_TIMER = 1;
constexpr int ID_MODE_TIMER = 2;
constexpr double PI = 3.14159265358979323846;

// Decodes as UTF-8 rather than by the current locale, so names with non-ASCII characters come
// through intact.
wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string orDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

} // namespace

std::string frameEnergyText(double energy) {
    // A non-finite energy marks a frame that has none.
    if (!std::isfinite(energy))
        return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.8f Eh", energy);
    return buffer;
}

std::string frequencyText(double frequency) {
    char buffer[64];
    // A negative frequency is an imaginary mode, so the magnitude is printed with an "i" suffix:
    // -231.046 gives "231.05i".
    std::snprintf(buffer, sizeof buffer, "%.2f%s", std::fabs(frequency), frequency < 0 ? "i" : "");
    return buffer;
}

std::string resultSummary(const KV::QC::Result& result) {
    std::string program = orDash(result.program);
    // A version is added only after a named program, so it never follows the "-" placeholder.
    if (!result.program.empty() && !result.version.empty())
        program += " " + result.version;
    std::string text = "Program: " + program + "\n";
    text += "Method: " + orDash(result.method) + "\n";
    text += "Basis: " + orDash(result.basisName) + "\n";
    text += "Charge: " + std::to_string(result.charge) +
            "   Multiplicity: " + std::to_string(result.multiplicity) + "\n";
    text += "Final energy: " + frameEnergyText(result.totalEnergy) + "\n";
    // One line for each correlated energy, in the order the result stores them.
    for (const auto& [name, energy] : result.correlatedEnergies)
        text += name + " energy: " + frameEnergyText(energy) + "\n";
    text += result.finished ? "Finished normally" : "Did not finish";
    return text;
}

// ---- the energy plot ----

namespace {
constexpr int PLOT_MARGIN = 8;
}

EnergyPlot::EnergyPlot(wxWindow* parent, std::vector<double> energies_)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(280, 110)),
      energies(std::move(energies_)) {
    // Paint-only background with an auto-buffered DC, so repaints don't flicker through an erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &EnergyPlot::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &EnergyPlot::OnClick, this);
}

void EnergyPlot::setCurrent(int index) {
    current = index;
    Refresh(false);
}

// Maps x across the inner width (client width minus both margins) onto frame indices 0..n-1 and
// rounds to the nearest. For example, a 296 px panel has an inner width of 280; with 5 frames, a
// click at x=148 gives 140/280*4 = 2, so frame 2. Clicks in the margins clamp to the first or last
// frame.
int EnergyPlot::frameAt(int x) const {
    if (energies.empty())
        return -1;
    if (energies.size() == 1)
        return 0;
    // Kept at least 1 so a panel narrower than its margins doesn't divide by zero.
    const int width = std::max(1, GetClientSize().x - 2 * PLOT_MARGIN);
    const double t = double(x - PLOT_MARGIN) / width * double(energies.size() - 1);
    return std::clamp(int(std::lround(t)), 0, int(energies.size()) - 1);
}

void EnergyPlot::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    const int w = size.x - 2 * PLOT_MARGIN;
    const int h = size.y - 2 * PLOT_MARGIN;
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.DrawRectangle(PLOT_MARGIN, PLOT_MARGIN, w, h);

    // Only finite energies set the vertical range, so a frame without an energy doesn't stretch
    // the scale.
    double low = INFINITY, high = -INFINITY;
    for (double e : energies)
        if (std::isfinite(e)) {
            low = std::min(low, e);
            high = std::max(high, e);
        }
    // Nothing is plotted when no energy is finite or the panel is too small to hold the frame.
    if (!std::isfinite(low) || w <= 0 || h <= 0) {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText("No energies", PLOT_MARGIN + 4, PLOT_MARGIN + 4);
        return;
    }
    // A flat series gets range 1 to avoid dividing by zero, and every point is drawn at
    // mid-height.
    const double range = high > low ? high - low : 1.0;
    auto point = [&](size_t i) {
        // A single frame sits in the horizontal middle.
        const double fx = energies.size() > 1 ? double(i) / double(energies.size() - 1) : 0.5;
        const double fy = high > low ? (energies[i] - low) / range : 0.5;
        // The y axis is flipped: the lowest energy (fy 0) lands on the bottom edge and the highest
        // on the top.
        return wxPoint(PLOT_MARGIN + int(std::lround(fx * w)),
                       PLOT_MARGIN + h - int(std::lround(fy * h)));
    };
    dc.SetPen(wxPen(wxColour(40, 90, 200), 2));
    bool havePrevious = false;
    wxPoint previous;
    for (size_t i = 0; i < energies.size(); ++i) {
        // A frame without an energy breaks the line, so no segment bridges the gap.
        if (!std::isfinite(energies[i])) {
            havePrevious = false;
            continue;
        }
        const wxPoint p = point(i);
        if (havePrevious)
            dc.DrawLine(previous, p);
        dc.DrawCircle(p, 2);
        previous = p;
        havePrevious = true;
    }
    // The red ring is drawn only for a valid current index whose energy is finite.
    if (current >= 0 && size_t(current) < energies.size() && std::isfinite(energies[current])) {
        dc.SetPen(wxPen(wxColour(200, 30, 30), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(point(size_t(current)), 5);
    }
    dc.SetTextForeground(wxColour(90, 90, 90));
    char buffer[64];
    // Converts the hartree span to kcal/mol: a range of 0.01 Eh prints "range 6.28 kcal/mol".
    std::snprintf(buffer, sizeof buffer, "range %.2f kcal/mol", (high - low) * 627.5094740631);
    dc.DrawText(buffer, PLOT_MARGIN + 4, PLOT_MARGIN + 2);
}

void EnergyPlot::OnClick(wxMouseEvent& event) {
    const int index = frameAt(event.GetX());
    // `picked` may be unset, and -1 means there are no frames, so both cases do nothing.
    if (index >= 0 && picked)
        picked(index);
}

// ---- charges ----

glm::vec3 chargeColour(double charge, double limit) {
    // t is the charge as a fraction of the limit, clamped to [-1, 1]. A non-positive limit or a
    // non-finite charge gives white. Example: limit 0.8 and charge -0.4 give t = -0.5, so the
    // colour is halfway from white to red, (0.925, 0.55, 0.55).
    const double t =
        limit > 0 && std::isfinite(charge) ? std::clamp(charge / limit, -1.0, 1.0) : 0.0;
    const float f = float(std::fabs(t));
    const glm::vec3 white(1.0f, 1.0f, 1.0f);
    const glm::vec3 end = t < 0 ? glm::vec3(0.85f, 0.1f, 0.1f) : glm::vec3(0.1f, 0.25f, 0.9f);
    return white + f * (end - white);
}

ChargeLegend::ChargeLegend(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(240, 40)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ChargeLegend::OnPaint, this);
}

void ChargeLegend::setLimit(double limit_) {
    limit = limit_;
    Refresh(false);
}

// Each pixel column i maps linearly to a charge from -limit on the left to +limit on the right and
// is painted with chargeColour, so the bar uses exactly the atom colours.
void ChargeLegend::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    const int w = size.x - 2 * PLOT_MARGIN;
    if (w <= 0)
        return;
    for (int i = 0; i < w; ++i) {
        // max(1, w-1) keeps a one-pixel-wide bar from dividing by zero. Column 0 is -limit and
        // column w-1 is +limit.
        const glm::vec3 c = chargeColour((2.0 * i / std::max(1, w - 1) - 1.0) * limit, limit);
        dc.SetPen(wxPen(wxColour((unsigned char)(255 * c.r), (unsigned char)(255 * c.g),
                                 (unsigned char)(255 * c.b))));
        dc.DrawLine(PLOT_MARGIN + i, 2, PLOT_MARGIN + i, 18);
    }
    dc.SetTextForeground(GetForegroundColour());
    // %+ always prints the sign, so the ends read like "-0.420" and "+0.420".
    const wxString low = wxString::Format("%+.3f", -limit), high = wxString::Format("%+.3f", limit);
    dc.DrawText(low, PLOT_MARGIN, 20);
    // The "0" label is centred under the bar's middle, and the high label is right-aligned to its
    // end.
    dc.DrawText("0", PLOT_MARGIN + w / 2 - dc.GetTextExtent("0").x / 2, 20);
    dc.DrawText(high, PLOT_MARGIN + w - dc.GetTextExtent(high).x, 20);
}

// ---- the spectrum plot ----

SpectrumPlot::SpectrumPlot(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(320, 150)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SpectrumPlot::OnPaint, this);
}

// Takes the points by value and repaints without erasing.
void SpectrumPlot::setPoints(std::vector<KV::QC::SpectrumPoint> points_) {
    points = std::move(points_);
    Refresh(false);
}

void SpectrumPlot::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    // Leaves 16 px under the plot for the tick labels.
    const int bottomText = 16;
    const int w = size.x - 2 * PLOT_MARGIN;
    const int h = size.y - 2 * PLOT_MARGIN - bottomText;
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.DrawRectangle(PLOT_MARGIN, PLOT_MARGIN, w, h);
    // Fewer than two points can't form a line, so only the frame is drawn.
    if (points.size() < 2 || w <= 0 || h <= 0)
        return;
    // The first point's wavenumber maps to the right edge and the last point's to the left.
    const double from = points.front().wavenumber, to = points.back().wavenumber;
    // The scale starts at 0, and a spectrum with no positive value gets top 1, so drawing never
    // divides by zero.
    double top = 0;
    for (const auto& p : points)
        top = std::max(top, p.value);
    if (top <= 0)
        top = 1;
    // Wavenumbers fall to the right; strong absorption reaches down, as IR spectra are drawn.
    auto x = [&](double wavenumber) {
        return PLOT_MARGIN + int(std::lround((to - wavenumber) / (to - from) * w));
    };
    dc.SetTextForeground(wxColour(90, 90, 90));
    // Ticks fall on multiples of 500 inside the range: points from 400 to 4000 give ticks at 500,
    // 1000, … 4000.
    for (int tick = int(std::ceil(from / 500) * 500); tick <= to; tick += 500) {
        dc.DrawLine(x(tick), PLOT_MARGIN + h, x(tick), PLOT_MARGIN + h + 3);
        const wxString label = wxString::Format("%d", tick);
        const int half = dc.GetTextExtent(label).x / 2;
        // Each label is kept inside the panel, so labels near the edges aren't cut off.
        const int left = std::clamp(x(tick) - half, 0, std::max(0, size.x - 2 * half));
        dc.DrawText(label, left, PLOT_MARGIN + h + 3);
    }
    std::vector<wxPoint> line;
    line.reserve(points.size());
    for (const auto& p : points)
        line.emplace_back(x(p.wavenumber), PLOT_MARGIN + int(std::lround(p.value / top * h)));
    dc.SetPen(wxPen(wxColour(200, 30, 30), 1));
    dc.DrawLines(int(line.size()), line.data());
}

// ---- the window ----

ResultsWindow* ResultsWindow::of(wxWindow* frame) {
    // Searches only the given frame's children. The dynamic_cast gives null if a window of that
    // name is some other type.
    return frame ? dynamic_cast<ResultsWindow*>(wxWindow::FindWindowByName(WINDOW_NAME, frame))
                 : nullptr;
}

void ResultsWindow::show(Frame& frame, std::shared_ptr<const KV::QC::Result> result) {
    if (ResultsWindow* old = of(&frame)) {
        // The molecule shown is already the new one: the old window has nothing to put back.
        old->preview = false;
        // Destroy of a top-level window is delayed until idle time, so the timers stop here to
        // keep a later tick from moving atoms of the new molecule.
        old->timer.Stop();
        old->modeTimer.Stop();
        // Destroy sends no close event, so OnClose's cleanup of colours and surface is done here
        // by hand.
        old->colourByCharge(false);
        old->hideSurface("");
        old->Hide();
        old->Destroy();
    }
    // A null or frameless result only closes the old window.
    if (!result || result->frames.empty())
        return;
    auto* window = new ResultsWindow(frame, std::move(result));
    window->Show();
    raiseToolWindow(window);
    // The molecule stays in sight: framed in what the tool windows and this one leave free of
    // the drawing, however little that is.
    if (frame.canvas) {
        // A copy of the frame's tool windows plus the new one, so the view is fitted around all of
        // them.
        std::map<int, wxWindow*> covers = frame.windows;
        covers.emplace(wxID_ANY, window);
        frame.canvas->fitView(visibleCanvasArea(frame.canvas, covers, 0.05));
        frame.canvas->Refresh(false);
    }
}

ResultsWindow::ResultsWindow(Frame& frame_, std::shared_ptr<const KV::QC::Result> result)
    : wxMiniFrame(&frame_, wxID_ANY, wx(LABEL_TITLE), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, WINDOW_NAME),
      frame(frame_), result_(std::move(result)), timer(this, ID_PLAY_TIMER),
      modeTimer(this, ID_MODE_TIMER), model(frame_.model) {
    // The molecule holds the output's atoms in its order when it was loaded from it.
    KV::AtomPositions taken = KV::takePositions(*frame.model);
    // Atoms are taken only when the count matches the output. Otherwise `atoms` stays empty, and
    // frame, play and mode actions refuse or stay disabled.
    if (taken.atoms.size() == result_->atomicNumbers.size())
        atoms = std::move(taken.atoms);

    summary = new wxStaticText(this, wxID_ANY, wx(resultSummary(*result_)));

    wxArrayString items;
    std::vector<double> energies;
    // One pass builds both the list rows and the plot values, so row i and plot point i are always
    // the same frame. Rows are numbered from 1.
    for (size_t i = 0; i < result_->frames.size(); ++i) {
        energies.push_back(result_->frames[i].energy);
        items.Add(wx(std::to_string(i + 1) + "   " + frameEnergyText(result_->frames[i].energy)));
    }
    frameList =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(280, 90), items, wxLB_SINGLE);
    plot = new EnergyPlot(this, std::move(energies));
    playButton = new wxButton(this, wxID_ANY, wx(LABEL_PLAY));
    useButton = new wxButton(this, wxID_ANY, wx(LABEL_USE_GEOMETRY));

    // The molecule shows the final geometry, the last frame.
    shown = int(result_->frames.size()) - 1;
    // Selection and marker are set directly instead of through showFrame, so opening the window
    // moves no atoms and starts no preview.
    frameList->SetSelection(shown);
    plot->setCurrent(shown);

    // A list selection's index is the frame index, because rows were added in frame order.
    frameList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { showFrame(event.GetInt()); });
    plot->picked = [this](int index) { showFrame(index); };
    playButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { play(!playing()); });
    useButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { useShownGeometry(); });
    Bind(wxEVT_TIMER, &ResultsWindow::OnTimer, this, ID_PLAY_TIMER);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { showModeStep(); }, ID_MODE_TIMER);
    Bind(wxEVT_CLOSE_WINDOW, &ResultsWindow::OnClose, this);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(playButton, wxSizerFlags(0).Border(wxRIGHT, 6));
    buttons->Add(useButton);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(summary, wxSizerFlags(0).Border(wxALL, 6));
    box->Add(new wxStaticText(this, wxID_ANY,
                              wx("Frames (" + std::to_string(result_->frames.size()) + ")")),
             wxSizerFlags(0).Border(wxLEFT | wxRIGHT, 6));
    box->Add(frameList, wxSizerFlags(1).Expand().Border(wxALL, 6));
    box->Add(plot, wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT, 6));
    box->Add(buttons, wxSizerFlags(0).Center().Border(wxALL, 6));
    // Charges go under the frame controls. Vibrations and orbitals each become an extra column to
    // the right, only when their builders return a sizer.
    if (wxSizer* charges = buildCharges())
        box->Add(charges, wxSizerFlags(0).Expand().Border(wxALL, 6));
    wxSizer* vibrations = buildVibrations();
    wxSizer* orbitals = buildOrbitals();
    if (vibrations || orbitals) {
        auto* columns = new wxBoxSizer(wxHORIZONTAL);
        columns->Add(box, wxSizerFlags(1).Expand());
        if (vibrations)
            columns->Add(vibrations, wxSizerFlags(1).Expand());
        if (orbitals)
            columns->Add(orbitals, wxSizerFlags(1).Expand());
        SetSizer(columns);
    } else {
        SetSizer(box);
    }
    // Called after all optional widgets exist, since it also sets the stop-mode button when there
    // is one.
    refreshButtons();
    fitToolWindow(this);
    if (frame.canvas) {
        const wxPoint c = frame.canvas->GetScreenPosition();
        const wxSize cs = frame.canvas->GetSize();
        // Puts the window near the canvas's top-right corner, inset by 20 px.
        Move(c.x + cs.x - GetSize().x - 20, c.y + 20);
    }
}

ResultsWindow::~ResultsWindow() {
    // The surface timer is stopped as well. Colours are cleared through the model pointer held
    // since construction, not through frame.model.
    timer.Stop();
    modeTimer.Stop();
    surfaceTimer.Stop();
    if (chargesOn)
        KV::setAtomColours(*model, {});
}

wxSizer* ResultsWindow::buildCharges() {
    // Needs both charges and atoms mapped in the output's order, since colours are matched to
    // atoms by index.
    if (result_->partialCharges.empty() || atoms.empty())
        return nullptr;
    chargeCheck = new wxCheckBox(this, wxID_ANY, wx(LABEL_COLOUR_BY_CHARGE));
    wxArrayString names;
    for (const auto& [name, values] : result_->partialCharges)
        names.Add(wx(name));
    // Entries follow the result's scheme order, so a choice index is the scheme index
    // setChargeScheme expects.
    schemeChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    schemeChoice->SetSelection(0);
    legend = new ChargeLegend(this);
    legend->setLimit(chargeLimit());
    chargeCheck->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent& event) { colourByCharge(event.IsChecked()); });
    schemeChoice->Bind(wxEVT_CHOICE,
                       [this](wxCommandEvent& event) { setChargeScheme(event.GetSelection()); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(chargeCheck, wxSizerFlags(0).CenterVertical().Border(wxRIGHT, 6));
    row->Add(schemeChoice, wxSizerFlags(0).CenterVertical());
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(row);
    box->Add(legend, wxSizerFlags(0).Expand().Border(wxTOP, 4));
    // The legend stays greyed out until colouring is on.
    legend->Enable(false);
    return box;
}

// The largest |q| among the scheme's finite charges: {-0.42, 0.21, 0.21} gives 0.42. It is 0 with
// no valid scheme, and chargeColour then makes every atom white.
double ResultsWindow::chargeLimit() const {
    if (scheme < 0 || size_t(scheme) >= result_->partialCharges.size())
        return 0;
    double limit = 0;
    for (double q : result_->partialCharges[size_t(scheme)].second)
        if (std::isfinite(q))
            limit = std::max(limit, std::fabs(q));
    return limit;
}

bool ResultsWindow::colourByCharge(bool on) {
    // A request to show colours is refused when the scheme is missing or its charge count differs
    // from the atom count.
    if (on && (scheme < 0 || size_t(scheme) >= result_->partialCharges.size() ||
               result_->partialCharges[size_t(scheme)].second.size() != atoms.size()))
        on = false;
    KV::AtomColourMap colours;
    if (on) {
        const std::vector<double>& charges = result_->partialCharges[size_t(scheme)].second;
        const double limit = chargeLimit();
        for (size_t i = 0; i < atoms.size(); ++i)
            colours.emplace(atoms[i].get(), chargeColour(charges[i], limit));
    }
    // The model is touched when turning on, or when turning off while on; turning off when already
    // off changes nothing there.
    const bool changed = on || chargesOn;
    chargesOn = on;
    if (changed)
        KV::setAtomColours(*model, std::move(colours));
    // Programmatic SetValue sends no checkbox event, so syncing the box can't call back into this
    // method.
    if (chargeCheck && chargeCheck->GetValue() != on)
        chargeCheck->SetValue(on);
    if (legend) {
        legend->setLimit(chargeLimit());
        legend->Enable(on);
    }
    if (frame.canvas)
        frame.canvas->Refresh(false);
    return on;
}

void ResultsWindow::setChargeScheme(int index) {
    // An out-of-range index is ignored and keeps the current scheme.
    if (index < 0 || size_t(index) >= result_->partialCharges.size())
        return;
    scheme = index;
    if (schemeChoice && schemeChoice->GetSelection() != index)
        schemeChoice->SetSelection(index);
    if (legend)
        legend->setLimit(chargeLimit());
    // Recolouring also refreshes the legend, so shown colours follow the new scheme at once.
    if (chargesOn)
        colourByCharge(true);
}

wxSizer* ResultsWindow::buildVibrations() {
    const auto& modes = result_->vibrations;
    if (modes.empty())
        return nullptr;
    modeList = new wxListView(this, wxID_ANY, wxDefaultPosition, wxSize(310, 130),
                              wxLC_REPORT | wxLC_SINGLE_SEL);
    modeList->AppendColumn("Mode");
    modeList->AppendColumn(wxString::FromUTF8("Frequency (cm\u207b\u00b9)"));
    modeList->AppendColumn("Intensity (km/mol)");
    modeList->SetColumnWidth(0, 50);
    modeList->SetColumnWidth(1, 120);
    modeList->SetColumnWidth(2, 130);
    for (size_t i = 0; i < modes.size(); ++i) {
        // Rows are inserted in mode order, so a selected row's index goes straight to animateMode.
        const long row = modeList->InsertItem(long(i), wxString::Format("%zu", i + 1));
        modeList->SetItem(row, 1, wx(frequencyText(modes[i].frequency)));
        modeList->SetItem(row, 2,
                          std::isfinite(modes[i].intensity)
                              ? wxString::Format("%.2f", modes[i].intensity)
                              : wxString("-"));
        if (modes[i].frequency < 0)
            modeList->SetItemTextColour(row, wxColour(200, 30, 30));
    }
    modeList->Bind(wxEVT_LIST_ITEM_SELECTED,
                   [this](wxListEvent& event) { animateMode(int(event.GetIndex())); });

    // The slider works in hundredths of an ångström, 5 to 100 (0.05 to 1.00 Å). The default 0.3
    // sits at 30.
    amplitudeSlider = new wxSlider(this, wxID_ANY, int(std::lround(amplitude_ * 100)), 5, 100);
    amplitudeSlider->Bind(wxEVT_SLIDER,
                          [this](wxCommandEvent& event) { setAmplitude(event.GetInt() / 100.0); });
    stopModeButton = new wxButton(this, wxID_ANY, wx(LABEL_STOP_MODE));
    stopModeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stopMode(); });

    spectrumPlot = new SpectrumPlot(this);
    // Line width from 1 to 200 cm⁻¹ in steps of 1, starting at the current width.
    widthControl = new wxSpinCtrlDouble(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS, 1, 200, width, 1);
    widthControl->Bind(wxEVT_SPINCTRLDOUBLE,
                       [this](wxSpinDoubleEvent& event) { setLineWidth(event.GetValue()); });
    saveSpectrumButton = new wxButton(this, wxID_ANY, wx(LABEL_SAVE_SPECTRUM));
    saveSpectrumButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { askSaveSpectrum(); });
    // Computes the first spectrum only now, once the plot and spin control exist to show it.
    setLineWidth(width);

    const wxSizerFlags cell = wxSizerFlags(0).CenterVertical().Border(wxRIGHT, 6);
    auto* amplitudeRow = new wxBoxSizer(wxHORIZONTAL);
    amplitudeRow->Add(new wxStaticText(this, wxID_ANY, "Amplitude"), cell);
    amplitudeRow->Add(amplitudeSlider, wxSizerFlags(1).CenterVertical());
    amplitudeRow->Add(stopModeButton, wxSizerFlags(0).CenterVertical().Border(wxLEFT, 6));
    auto* widthRow = new wxBoxSizer(wxHORIZONTAL);
    widthRow->Add(
        new wxStaticText(this, wxID_ANY, wxString::FromUTF8("Line width (cm\u207b\u00b9)")), cell);
    widthRow->Add(widthControl, cell);
    widthRow->Add(saveSpectrumButton, wxSizerFlags(0).CenterVertical());

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(
        new wxStaticText(this, wxID_ANY, wx("Vibrations (" + std::to_string(modes.size()) + ")")),
        wxSizerFlags(0).Border(wxLEFT | wxRIGHT | wxTOP, 6));
    box->Add(modeList, wxSizerFlags(1).Expand().Border(wxALL, 6));
    box->Add(amplitudeRow, wxSizerFlags(0).Expand().Border(wxLEFT | wxRIGHT, 6));
    box->Add(new wxStaticText(this, wxID_ANY, "IR spectrum"),
             wxSizerFlags(0).Border(wxLEFT | wxRIGHT | wxTOP, 6));
    box->Add(spectrumPlot, wxSizerFlags(0).Expand().Border(wxALL, 6));
    box->Add(widthRow, wxSizerFlags(0).Border(wxLEFT | wxRIGHT | wxBOTTOM, 6));
    return box;
}

bool ResultsWindow::animateMode(int index) {
    const auto& modes = result_->vibrations;
    // Refuses a mode whose displacement count differs from the mapped atoms.
    if (index < 0 || size_t(index) >= modes.size() || atoms.empty() ||
        modes[size_t(index)].displacements.size() != atoms.size())
        return false;
    play(false);
    checkPreview();
    // `base` is taken only when no preview is running, so it keeps the history's positions from
    // before the first preview rather than an earlier picture.
    if (!preview) {
        KV::AtomPositions now = KV::takePositions(*frame.model, atoms);
        if (now.atoms.size() != atoms.size())
            return false;
        base = std::move(now.positions);
    }
    mode = index;
    modeStep = 0;
    preview = true;
    // Draws the first picture at once, then the timer draws one picture every MODE_INTERVAL_MS.
    showModeStep();
    modeTimer.Start(MODE_INTERVAL_MS);
    refreshButtons();
    return true;
}

void ResultsWindow::showModeStep() {
    if (mode < 0)
        return;
    const auto& displacements = result_->vibrations[size_t(mode)].displacements;
    double largest = 0;
    for (const glm::dvec3& d : displacements)
        largest = std::max(largest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    const double scale =
        largest > 0 ? amplitude_ / largest * std::sin(2 * PI * modeStep / MODE_STEPS) : 0;
    // Oscillates about the result's final geometry, whichever frame was shown before.
    const std::vector<glm::dvec3>& centre = result_->finalGeometry();
    std::vector<glm::vec3> positions(atoms.size());
    for (size_t i = 0; i < atoms.size() && i < centre.size(); ++i)
        positions[i] = glm::vec3(centre[i] + scale * displacements[i]);
    apply(std::move(positions));
    // The step wraps at MODE_STEPS, so the cycle repeats while the timer runs.
    modeStep = (modeStep + 1) % MODE_STEPS;
    if (frame.canvas)
        frame.canvas->Refresh(false);
}

void ResultsWindow::stopMode() {
    if (mode < 0)
        return;
    modeTimer.Stop();
    mode = -1;
    // Clears the table's selection so the same mode can be picked again to restart it.
    if (modeList)
        for (long row = modeList->GetFirstSelected(); row >= 0;
             row = modeList->GetNextSelected(row))
            modeList->Select(row, false);
    // Back to the frame that was shown before, or to what the history has.
    if (shown >= 0 && size_t(shown) + 1 != result_->frames.size()) {
        // When the last frame is shown, it is what the molecule held on opening, so restore puts
        // back `base` instead.
        const int frameShown = shown;
        preview = true;
        const std::vector<glm::dvec3>& source = result_->frames[size_t(frameShown)].positions;
        apply(std::vector<glm::vec3>(source.begin(), source.end()));
        if (frame.canvas)
            frame.canvas->Refresh(false);
    } else {
        restore();
    }
    refreshButtons();
}

void ResultsWindow::setAmplitude(double angstrom) {
    // Clamped to 0.01–2.0 Å, wider than the slider's range. The slider is moved only when its
    // rounded value differs, and the next picture uses the new amplitude.
    amplitude_ = std::clamp(angstrom, 0.01, 2.0);
    if (amplitudeSlider && amplitudeSlider->GetValue() != int(std::lround(amplitude_ * 100)))
        amplitudeSlider->SetValue(int(std::lround(amplitude_ * 100)));
}

void ResultsWindow::setLineWidth(double fwhm) {
    // !(fwhm > 0) also rejects NaN.
    if (!(fwhm > 0))
        return;
    width = fwhm;
    // The spectrum is rebuilt from all modes at each width change.
    spectrum_ = KV::QC::irSpectrum(result_->vibrations, width);
    if (spectrumPlot)
        spectrumPlot->setPoints(spectrum_);
    if (widthControl && widthControl->GetValue() != width)
        widthControl->SetValue(width);
}

std::string ResultsWindow::saveSpectrum(const std::string& path) const {
    if (spectrum_.empty())
        return "there is no spectrum to save";
    // Only an exact ".svg" or ".SVG" ending selects SVG; any other path is written as CSV.
    const bool svg = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".svg") == 0 ||
                                          path.compare(path.size() - 4, 4, ".SVG") == 0);
    const std::string text = svg ? KV::QC::spectrumSvg(spectrum_) : KV::QC::spectrumCsv(spectrum_);
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot write " + path;
    out << text;
    out.close();
    // The stream state is checked after close, so a write that fails on flush is still reported.
    return out ? "" : "cannot write " + path;
}

void ResultsWindow::askSaveSpectrum() {
    wxFileDialog dialog(this, wx(LABEL_SAVE_SPECTRUM), "", "spectrum.csv",
                        "CSV file (*.csv)|*.csv|SVG drawing (*.svg)|*.svg",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    std::string path = dialog.GetPath().utf8_string();
    if (path.empty())
        return;
    // Counts as an extension only when the fourth character from the end is a dot. "run" with the
    // SVG filter (index 1) becomes "run.svg".
    const bool hasExtension = path.size() >= 4 && path[path.size() - 4] == '.';
    if (!hasExtension)
        path += dialog.GetFilterIndex() == 1 ? ".svg" : ".csv";
    const std::string error = saveSpectrum(path);
    if (!error.empty())
        wxMessageBox(wx("Cannot save the spectrum: " + error + "."), "Error", wxOK | wxICON_ERROR,
                     this);
    else
        frame.setStatus("Saved the spectrum to " + path);
}

bool ResultsWindow::showFrame(int index) {
    if (index < 0 || size_t(index) >= result_->frames.size() || atoms.empty())
        return false;
    // Stops a mode animation without restoring, since the frame's positions replace its picture.
    if (mode >= 0) {
        modeTimer.Stop();
        mode = -1;
    }
    checkPreview();
    if (!preview) {
        KV::AtomPositions now = KV::takePositions(*frame.model, atoms);
        if (now.atoms.size() != atoms.size())
            return false; // atoms were deleted since the output was opened
        base = std::move(now.positions);
    }
    const std::vector<glm::dvec3>& source = result_->frames[size_t(index)].positions;
    std::vector<glm::vec3> positions(source.begin(), source.end());
    apply(std::move(positions));
    preview = true;
    shown = index;
    // Selection is set only when it differs; the plot marker follows every time.
    if (frameList->GetSelection() != index)
        frameList->SetSelection(index);
    plot->setCurrent(index);
    if (frame.canvas)
        frame.canvas->Refresh(false);
    refreshButtons();
    return true;
}

bool ResultsWindow::useShownGeometry() {
    checkPreview();
    // Refused while a mode animates, because the view then holds no frame.
    if (!preview || shown < 0 || mode >= 0)
        return false;
    play(false);
    const std::vector<glm::dvec3>& source = result_->frames[size_t(shown)].positions;
    std::vector<glm::vec3> after(source.begin(), source.end());
    // The command gets `base` as the before positions and the shown frame's positions as after.
    preview = false;
    const bool done =
        frame.submit(new PositionsCommand(frame.model, LABEL_USE_GEOMETRY, atoms, base,
                                          std::move(after), PositionsCommand::Placed::Already),
                     true);
    frame.setStatus(done ? "Frame " + std::to_string(shown + 1) + " is the molecule's geometry"
                         : "Kept nothing");
    refreshButtons();
    return done;
}

void ResultsWindow::play(bool on) {
    // Starting from the last frame rewinds to frame 0. With 5 frames and frame 4 shown, play shows
    // 0, then ticks show 1 to 4 and stop.
    if (on && result_->frames.size() > 1 && !atoms.empty()) {
        if (shown >= int(result_->frames.size()) - 1)
            showFrame(0);
        timer.Start(PLAY_INTERVAL_MS);
    } else {
        timer.Stop();
    }
    refreshButtons();
}

void ResultsWindow::OnTimer(wxTimerEvent&) {
    const int next = shown + 1;
    // Stops at the end, or when showFrame refuses because the atoms no longer match.
    if (next >= int(result_->frames.size()) || !showFrame(next))
        play(false);
}

void ResultsWindow::checkPreview() {
    // Compares whole vectors exactly, so any moved atom, or a different count, ends the preview.
    if (preview && KV::takePositions(*frame.model, atoms).positions != applied)
        preview = false;
}

void ResultsWindow::apply(std::vector<glm::vec3> positions) {
    KV::applyPositions(*frame.model, atoms, positions);
    // Keeps exactly what was written, for checkPreview to compare against.
    applied = std::move(positions);
}

void ResultsWindow::restore() {
    checkPreview();
    // Does nothing when no preview runs, or when another change has taken over the positions.
    if (!preview)
        return;
    KV::applyPositions(*frame.model, atoms, base);
    preview = false;
    if (frame.canvas)
        frame.canvas->Refresh(false);
}

void ResultsWindow::refreshButtons() {
    playButton->SetLabel(wx(playing() ? LABEL_PAUSE : LABEL_PLAY));
    playButton->Enable(result_->frames.size() > 1 && !atoms.empty());
    // Using a geometry needs a frame preview, not a mode animation.
    useButton->Enable(preview && mode < 0);
    frameList->Enable(!atoms.empty());
    if (stopModeButton)
        stopModeButton->Enable(mode >= 0);
}

void ResultsWindow::OnClose(wxCloseEvent& event) {
    // Timers stop and the mode is cleared before restore, so no tick writes positions afterwards.
    // Skip lets default handling destroy the window.
    colourByCharge(false);
    hideSurface("");
    timer.Stop();
    modeTimer.Stop();
    mode = -1;
    restore();
    event.Skip();
}
