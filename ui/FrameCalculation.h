// The main window's Calculate menu: optimisation, frequencies and partial charges by an outside
// program (xtb). The program runs from a worker (KV::Calc::Calculation); a timer on the main
// thread puts each optimisation step into the view and its energy into the status bar. Stop
// puts the molecule back as it was before the job; a finished job is one undoable command.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <wx/event.h>
#include <wx/timer.h>

#include "calc/Calculation.h"
#include "model/Model.h"

class Frame;

// Command identifiers of the Calculate menu.
enum {
    ID_CALC_OPTIMISE = 6300,
    ID_CALC_FREQUENCIES = 6301,
    ID_CALC_CHARGES = 6302,
    ID_CALC_STOP = 6303,
};

class FrameCalculation : public wxEvtHandler {
  public:
    static const std::string LABEL_MENU_CALCULATE;
    static const std::string LABEL_CALC_OPTIMISE;
    static const std::string LABEL_CALC_FREQUENCIES;
    static const std::string LABEL_CALC_CHARGES;
    static const std::string LABEL_CALC_STOP;
    static const std::string HELP_CALC_OPTIMISE;
    static const std::string HELP_CALC_FREQUENCIES;
    static const std::string HELP_CALC_CHARGES;
    static const std::string HELP_CALC_STOP;

    explicit FrameCalculation(Frame& frame);
    // Stops and joins a running calculation.
    ~FrameCalculation() override;

    void OnOptimise(wxCommandEvent& event);
    void OnFrequencies(wxCommandEvent& event);
    void OnCharges(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);

    bool isRunning() const { return job != nullptr; }
    // Stops a running calculation and puts the molecule back as it was; for closing the window.
    void stopAll();

    // What the last calculation that finished well computed (steps, vibrations, charges).
    std::shared_ptr<const KV::QC::Result> lastResult() const { return result; }

    // Called with the result of every calculation that finished well (its steps, vibrations
    // and charges), for a window that shows results; unset: nothing more is shown.
    std::function<void(std::shared_ptr<const KV::QC::Result>)> showResult;

    // The program that computes; xtb unless a test sets another.
    std::shared_ptr<const KV::Calc::Program> program;
    // Asks for charge, multiplicity, method and solvent (the dialog unless a test sets this);
    // false when the user cancels.
    std::function<bool(KV::Calc::Request&, const std::string& title)> ask;

  private:
    void start(KV::Calc::Task task, const std::string& title);
    void finish();
    void OnTimer(wxTimerEvent& event);
    void setRunning(bool running);

    Frame& frame;
    wxTimer timer;
    std::unique_ptr<KV::Calc::Calculation> job;
    KV::Calc::Task task = KV::Calc::Task::Optimise;
    std::string title;
    // The atoms of the job and where they stood when it started.
    KV::AtomVector atoms;
    std::vector<glm::vec3> before;
    bool stopRequested = false;
    std::shared_ptr<const KV::QC::Result> result;
};
