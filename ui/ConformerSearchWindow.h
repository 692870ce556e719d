// Tools > Conformers: the conformer search run on a worker while a small window says how it
// goes; the conformers found open in the Results window as frames, lowest MMFF94 energy first,
// where one can be previewed and taken as the geometry in one undo step.
#pragma once

#include <memory>
#include <string>

#include <wx/minifram.h>
#include <wx/timer.h>

#include "model/Model.h"

class Frame;
class wxButton;
class wxStaticText;
namespace KV {
class ThreadJob;
namespace QC {
struct Result;
}
namespace Chem {
struct ConformerSearch;
}
} // namespace KV

class ConformerSearchWindow : public wxMiniFrame {
  public:
    static constexpr int ID_TOOL_CONFORMERS = 6248;
    static const std::string LABEL;
    static const std::string HELP;
    static const std::string TITLE;
    static const std::string LABEL_STOP;
    // The Results window's method line for conformers.
    static const std::string METHOD;
    // kcal/mol in a hartree: the Results window lists energies in hartree.
    static constexpr double KCAL_PER_HARTREE = 627.509474;

    // Starts a search over the whole molecule, or brings forward the one that runs. A molecule
    // with no atoms is refused in a box.
    static void start(Frame& frame);
    // The frame's search window, or null.
    static ConformerSearchWindow* of(wxWindow* frame);
    // Whether a search of the frame runs.
    static bool running(Frame& frame);

    // The result the Results window shows: one frame per conformer, positions of the molecule's
    // atoms in their order, energies in hartree.
    static std::shared_ptr<KV::QC::Result> toResult(const KV::Chem::ConformerSearch& search,
                                                    const KV::Fragment& molecule);

    ConformerSearchWindow(Frame& frame, KV::AtomVector atoms, KV::Fragment copy);
    // Stops the search and waits for its worker.
    ~ConformerSearchWindow() override;

    bool busy() const;
    // Asks the search to end; the window closes when the worker has returned.
    void stop();

    wxStaticText* text = nullptr;
    wxButton* stopButton = nullptr;

  private:
    Frame& frame;
    // The model's atoms the search was given, in order, and the worker's own copy of them.
    KV::AtomVector atoms;
    KV::Fragment copy;
    std::shared_ptr<KV::Chem::ConformerSearch> search;
    std::unique_ptr<KV::ThreadJob> job;
    wxTimer timer;

    // Shows the conformers when the worker has returned, or why there are none.
    void finish();
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
};
