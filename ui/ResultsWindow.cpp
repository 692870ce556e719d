#include "ui/ResultsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "interaction/PositionsCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/Snapshot.h"
#include "qc/Result.h"
#include "ui/Frame.h"
#include "ui/ToolWindowLayout.h"

const std::string ResultsWindow::LABEL_TITLE = "Results";
const std::string ResultsWindow::LABEL_PLAY = "Play";
const std::string ResultsWindow::LABEL_PAUSE = "Pause";
const std::string ResultsWindow::LABEL_USE_GEOMETRY = "Use This Geometry";

namespace {

const char* const WINDOW_NAME = "results";

wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

std::string orDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

} // namespace

std::string frameEnergyText(double energy) {
    if (!std::isfinite(energy))
        return "-";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.8f Eh", energy);
    return buffer;
}

std::string resultSummary(const KV::QC::Result& result) {
    std::string program = orDash(result.program);
    if (!result.program.empty() && !result.version.empty())
        program += " " + result.version;
    std::string text = "Program: " + program + "\n";
    text += "Method: " + orDash(result.method) + "\n";
    text += "Basis: " + orDash(result.basisName) + "\n";
    text += "Charge: " + std::to_string(result.charge) +
            "   Multiplicity: " + std::to_string(result.multiplicity) + "\n";
    text += "Final energy: " + frameEnergyText(result.totalEnergy) + "\n";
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
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &EnergyPlot::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &EnergyPlot::OnClick, this);
}

void EnergyPlot::setCurrent(int index) {
    current = index;
    Refresh(false);
}

int EnergyPlot::frameAt(int x) const {
    if (energies.empty())
        return -1;
    if (energies.size() == 1)
        return 0;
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

    double low = INFINITY, high = -INFINITY;
    for (double e : energies)
        if (std::isfinite(e)) {
            low = std::min(low, e);
            high = std::max(high, e);
        }
    if (!std::isfinite(low) || w <= 0 || h <= 0) {
        dc.SetTextForeground(*wxLIGHT_GREY);
        dc.DrawText("No energies", PLOT_MARGIN + 4, PLOT_MARGIN + 4);
        return;
    }
    const double range = high > low ? high - low : 1.0;
    auto point = [&](size_t i) {
        const double fx = energies.size() > 1 ? double(i) / double(energies.size() - 1) : 0.5;
        const double fy = high > low ? (energies[i] - low) / range : 0.5;
        return wxPoint(PLOT_MARGIN + int(std::lround(fx * w)),
                       PLOT_MARGIN + h - int(std::lround(fy * h)));
    };
    dc.SetPen(wxPen(wxColour(40, 90, 200), 2));
    bool havePrevious = false;
    wxPoint previous;
    for (size_t i = 0; i < energies.size(); ++i) {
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
    if (current >= 0 && size_t(current) < energies.size() && std::isfinite(energies[current])) {
        dc.SetPen(wxPen(wxColour(200, 30, 30), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawCircle(point(size_t(current)), 5);
    }
    dc.SetTextForeground(wxColour(90, 90, 90));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "range %.2f kcal/mol", (high - low) * 627.5094740631);
    dc.DrawText(buffer, PLOT_MARGIN + 4, PLOT_MARGIN + 2);
}

void EnergyPlot::OnClick(wxMouseEvent& event) {
    const int index = frameAt(event.GetX());
    if (index >= 0 && picked)
        picked(index);
}

// ---- the window ----

ResultsWindow* ResultsWindow::of(wxWindow* frame) {
    return frame ? dynamic_cast<ResultsWindow*>(wxWindow::FindWindowByName(WINDOW_NAME, frame))
                 : nullptr;
}

void ResultsWindow::show(Frame& frame, std::shared_ptr<const KV::QC::Result> result) {
    if (ResultsWindow* old = of(&frame)) {
        // The molecule shown is already the new one: the old window has nothing to put back.
        old->preview = false;
        old->timer.Stop();
        old->Hide();
        old->Destroy();
    }
    if (!result || result->frames.empty())
        return;
    auto* window = new ResultsWindow(frame, std::move(result));
    window->Show();
    raiseToolWindow(window);
}

ResultsWindow::ResultsWindow(Frame& frame_, std::shared_ptr<const KV::QC::Result> result)
    : wxMiniFrame(&frame_, wxID_ANY, wx(LABEL_TITLE), wxDefaultPosition, wxDefaultSize,
                  wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER | wxFRAME_TOOL_WINDOW, WINDOW_NAME),
      frame(frame_), result_(std::move(result)), timer(this) {
    // The molecule holds the output's atoms in its order when it was loaded from it.
    KV::AtomPositions taken = KV::takePositions(*frame.model);
    if (taken.atoms.size() == result_->atomicNumbers.size())
        atoms = std::move(taken.atoms);

    summary = new wxStaticText(this, wxID_ANY, wx(resultSummary(*result_)));

    wxArrayString items;
    std::vector<double> energies;
    for (size_t i = 0; i < result_->frames.size(); ++i) {
        energies.push_back(result_->frames[i].energy);
        items.Add(wx(std::to_string(i + 1) + "   " + frameEnergyText(result_->frames[i].energy)));
    }
    frameList =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(280, 120), items, wxLB_SINGLE);
    plot = new EnergyPlot(this, std::move(energies));
    playButton = new wxButton(this, wxID_ANY, wx(LABEL_PLAY));
    useButton = new wxButton(this, wxID_ANY, wx(LABEL_USE_GEOMETRY));

    // The molecule shows the final geometry, the last frame.
    shown = int(result_->frames.size()) - 1;
    frameList->SetSelection(shown);
    plot->setCurrent(shown);

    frameList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { showFrame(event.GetInt()); });
    plot->picked = [this](int index) { showFrame(index); };
    playButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { play(!playing()); });
    useButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { useShownGeometry(); });
    Bind(wxEVT_TIMER, &ResultsWindow::OnTimer, this);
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
    SetSizer(box);
    refreshButtons();
    fitToolWindow(this);
    if (frame.canvas) {
        const wxPoint c = frame.canvas->GetScreenPosition();
        const wxSize cs = frame.canvas->GetSize();
        Move(c.x + cs.x - GetSize().x - 20, c.y + 20);
    }
}

ResultsWindow::~ResultsWindow() {
    timer.Stop();
}

bool ResultsWindow::showFrame(int index) {
    if (index < 0 || size_t(index) >= result_->frames.size() || atoms.empty())
        return false;
    if (!preview) {
        KV::AtomPositions now = KV::takePositions(*frame.model, atoms);
        if (now.atoms.size() != atoms.size())
            return false; // atoms were deleted since the output was opened
        base = std::move(now.positions);
    }
    const std::vector<glm::dvec3>& source = result_->frames[size_t(index)].positions;
    std::vector<glm::vec3> positions(source.begin(), source.end());
    KV::applyPositions(*frame.model, atoms, positions);
    preview = true;
    shown = index;
    if (frameList->GetSelection() != index)
        frameList->SetSelection(index);
    plot->setCurrent(index);
    if (frame.canvas)
        frame.canvas->Refresh(false);
    refreshButtons();
    return true;
}

bool ResultsWindow::useShownGeometry() {
    if (!preview || shown < 0)
        return false;
    play(false);
    const std::vector<glm::dvec3>& source = result_->frames[size_t(shown)].positions;
    std::vector<glm::vec3> after(source.begin(), source.end());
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
    if (next >= int(result_->frames.size()) || !showFrame(next))
        play(false);
}

void ResultsWindow::restore() {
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
    useButton->Enable(preview);
    frameList->Enable(!atoms.empty());
}

void ResultsWindow::OnClose(wxCloseEvent& event) {
    timer.Stop();
    restore();
    event.Skip();
}
