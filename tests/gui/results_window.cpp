// The Results window of an opened calculation output: its summary and frames, previewing a frame
// without touching the history, keeping one as a single undoable step, and playing the frames.
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include "gui/support/GuiTest.h"
#include "interaction/PositionsCommand.h"
#include "model/Snapshot.h"
#include "qc/Result.h"
#include "ui/Frame.h"
#include "ui/ResultsWindow.h"

using namespace kvtest;

namespace {

// KV_SOURCE_DIR is a compile-time definition, so fixtures are found from any working directory.
std::string output(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/qc-outputs/" + name;
}

// Positions in the model's atom order, the same order the result's frame and geometry arrays are
// compared in.
std::vector<glm::vec3> positions(Frame& frame) {
    return KV::takePositions(*frame.model).positions;
}

// Largest distance between matching atoms.
double largestShift(const std::vector<glm::vec3>& a, const std::vector<glm::dvec3>& b) {
    // A size mismatch is recorded as a failure, but the loop still compares the common prefix so
    // the test keeps going. Empty inputs give 0. Float positions are widened to double before the
    // distance, so float rounding stays far inside the 1e-4 tolerances used here.
    EXPECT_EQ(a.size(), b.size());
    double largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, glm::distance(glm::dvec3(a[i]), b[i]));
    return largest;
}

// Tests compare this before and after an action: a preview must add no entry, and keeping a
// geometry must add exactly one.
size_t historyEntries(Frame& frame) {
    return frame.commandProcessor->GetCommands().GetCount();
}

} // namespace

class ResultsWindowTest : public FrameTest {};

// Loading opens the window by itself, on the last of five frames, with Use disabled because the
// shown geometry is already the document's.
TEST_F(ResultsWindowTest, OptimisationShowsSummaryAndFramesAndPreviewsWithoutChangingTheDocument) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsShown());
    const KV::QC::Result result = window->result(); // outlives the window

    const std::string summary = window->summary->GetLabel().utf8_string();
    // Each part is searched on its own, so the order of the summary lines does not matter, and a
    // failure prints the whole summary.
    for (const char* part : {"Gaussian", "Charge: 0", "Multiplicity: 1", "Finished normally"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in\n" << summary;

    ASSERT_EQ(window->frameList->GetCount(), 5u);
    // Rows are numbered from 1, then three spaces, then the energy. The energy text comes from the
    // same frameEnergyText the window uses, so the test does not fix a number format.
    EXPECT_EQ(window->frameList->GetString(0).utf8_string(),
              "1   " + frameEnergyText(result.frames[0].energy));
    EXPECT_NE(summary.find("Final energy: " + frameEnergyText(result.totalEnergy)),
              std::string::npos);
    EXPECT_EQ(window->frameList->GetSelection(), 4); // the molecule shows the final geometry
    EXPECT_LT(largestShift(positions(*f), result.finalGeometry()), 1e-4);
    EXPECT_FALSE(window->useButton->IsEnabled());

    const size_t entries = historyEntries(*f);
    ASSERT_TRUE(f->isModified() == false);
    // SetSelection sends no event, so the listbox event a click would send is built with the row
    // in its int and handled directly.
    window->frameList->SetSelection(0);
    wxCommandEvent pick(wxEVT_LISTBOX, window->frameList->GetId());
    pick.SetEventObject(window->frameList);
    pick.SetInt(0);
    window->frameList->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(window->shownFrame(), 0);
    EXPECT_LT(largestShift(positions(*f), result.frames[0].positions), 1e-4);
    // Shows that frame 0 really differs from the final geometry, so the match above is not
    // trivially true.
    EXPECT_GT(largestShift(positions(*f), result.finalGeometry()), 1e-3);
    EXPECT_FALSE(f->isModified());
    EXPECT_EQ(historyEntries(*f), entries);
    EXPECT_EQ(title().front(), 'd'); // no unsaved-changes mark
    EXPECT_TRUE(window->useButton->IsEnabled());

    // Closing the window puts back the geometry the document has.
    window->Close();
    // Closing may be deferred, and pumping lets the window be destroyed before of() is asked
    // again.
    pump();
    EXPECT_EQ(ResultsWindow::of(f), nullptr);
    EXPECT_LT(largestShift(positions(*f), result.finalGeometry()), 1e-4);
    EXPECT_FALSE(f->isModified());
}

// Two previews and then a keep must add exactly one history entry. Undo must go back to the
// geometry before any preview (the final one), not to frame 1.
TEST_F(ResultsWindowTest, UseThisGeometryIsOneUndoStep) {
    f->loadFile(output("orca5/dvb_gopt.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    const KV::QC::Result result = window->result(); // outlives the window
    ASSERT_GT(result.frames.size(), 2u);

    const size_t entries = historyEntries(*f);
    ASSERT_TRUE(window->showFrame(1));
    ASSERT_TRUE(window->showFrame(0)); // several previews are still one step
    ASSERT_TRUE(window->useShownGeometry());
    EXPECT_EQ(historyEntries(*f), entries + 1);
    EXPECT_TRUE(f->isModified());
    // After a keep nothing is previewed, so closing the window leaves the kept positions alone.
    EXPECT_FALSE(window->previewing());
    EXPECT_LT(largestShift(positions(*f), result.frames[0].positions), 1e-4);

    ASSERT_TRUE(f->commandProcessor->Undo());
    EXPECT_LT(largestShift(positions(*f), result.finalGeometry()), 1e-4);
    // Undoing the kept geometry returns the document to its saved, unmodified state.
    EXPECT_FALSE(f->isModified());
    ASSERT_TRUE(f->commandProcessor->Redo());
    EXPECT_LT(largestShift(positions(*f), result.frames[0].positions), 1e-4);

    // A kept geometry stays when the window closes.
    window->Close();
    pump();
    EXPECT_LT(largestShift(positions(*f), result.frames[0].positions), 1e-4);
}

// Frames advance over time, so the test waits with pumping. Playing stops by itself on index 4,
// the last of five, and the button label goes back to Play.
TEST_F(ResultsWindowTest, PlayStepsThroughTheFramesAndStopsAtTheLast) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    window->play(true);
    EXPECT_TRUE(window->playing());
    EXPECT_EQ(window->playButton->GetLabel().utf8_string(), ResultsWindow::LABEL_PAUSE);
    // Seeing the third frame shows that playing steps through the frames instead of jumping to the
    // end.
    EXPECT_TRUE(eventually([&] { return window->shownFrame() == 2; }, "the third frame shown"));
    EXPECT_TRUE(eventually([&] { return !window->playing(); }, "playing stops at the end"));
    EXPECT_EQ(window->shownFrame(), 4);
    EXPECT_EQ(window->playButton->GetLabel().utf8_string(), ResultsWindow::LABEL_PLAY);
    EXPECT_FALSE(f->isModified());
}

// A single-point output gives one frame, with nothing to play. Loading a plain SDF file, with no
// calculation result, closes the window once pumped.
TEST_F(ResultsWindowTest, PlainMoleculeFileClosesTheWindow) {
    f->loadFile(output("gaussian16/dvb_sp.out"), true);
    ASSERT_NE(ResultsWindow::of(f), nullptr);
    EXPECT_EQ(ResultsWindow::of(f)->frameList->GetCount(), 1u);
    EXPECT_FALSE(ResultsWindow::of(f)->playButton->IsEnabled());
    f->loadFile(fixture("formats/two-records.sdf"), true);
    pump();
    EXPECT_EQ(ResultsWindow::of(f), nullptr);
}

TEST(ResultsText, FrequenciesMarkImaginaryModes) {
    const struct {
        double frequency;
        const char* text;
    } cases[] = {{1650.324, "1650.32"}, {-231.05, "231.05i"}, {0.0, "0.00"}, {12.5, "12.50"}};
    for (const auto& c : cases)
        EXPECT_EQ(frequencyText(c.frequency), c.text) << c.frequency;
    EXPECT_EQ(frameEnergyText(KV::QC::NoValue), "-");
}

TEST_F(ResultsWindowTest, VibrationAnimatesAboutTheFinalGeometryWithoutChangingTheDocument) {
    f->loadFile(output("gaussian16/dvb_ir.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    const KV::QC::Result result = window->result();
    ASSERT_FALSE(result.vibrations.empty());
    ASSERT_NE(window->modeList, nullptr);
    // One row per vibration, with column 1 holding the frequency text.
    EXPECT_EQ(size_t(window->modeList->GetItemCount()), result.vibrations.size());
    EXPECT_EQ(window->modeList->GetItemText(0, 1).utf8_string(),
              frequencyText(result.vibrations[0].frequency));

    const size_t entries = historyEntries(*f);
    const size_t last = result.vibrations.size() - 1;
    // Each sample during the animation must stay within 0.5 + 1e-4 of the final geometry, and some
    // sample must pass 0.45, 90% of the amplitude.
    window->setAmplitude(0.5);
    window->modeList->Select(long(last)); // picking a row animates its mode
    ASSERT_EQ(window->animatedMode(), int(last));
    // Animated positions are not a geometry to keep, so Use stays off.
    EXPECT_FALSE(window->useButton->IsEnabled());
    double largest = 0;
    EXPECT_TRUE(eventually(
        [&] {
            const double shift = largestShift(positions(*f), result.finalGeometry());
            EXPECT_LE(shift, 0.5 + 1e-4);
            largest = std::max(largest, shift);
            return largest > 0.45;
        },
        "the mode reaches its amplitude"));
    EXPECT_FALSE(f->isModified());
    EXPECT_EQ(historyEntries(*f), entries);

    window->stopMode();
    // Stopping sets the mode to -1 and puts the final geometry back.
    EXPECT_EQ(window->animatedMode(), -1);
    EXPECT_LT(largestShift(positions(*f), result.finalGeometry()), 1e-4);
    EXPECT_FALSE(f->isModified());
    // An index equal to the count is out of range and refused.
    EXPECT_FALSE(window->animateMode(int(result.vibrations.size()))); // no such mode
}

TEST_F(ResultsWindowTest, SpectrumFollowsTheLineWidthAndSavesAsCsvAndSvg) {
    f->loadFile(output("gaussian16/dvb_ir.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->spectrum().empty());
    auto peak = [&] {
        double top = 0;
        for (const auto& p : window->spectrum())
            top = std::max(top, p.value);
        return top;
    };
    // The comma operator sets the width before peak() reads the spectrum. Width 40 is four times
    // 10, but only twice is required because overlapping wide lines add to the peak.
    const double narrowPeak = (window->setLineWidth(10), peak());
    const double widePeak = (window->setLineWidth(40), peak());
    EXPECT_GT(narrowPeak, 2 * widePeak); // the same areas over wider lines
    EXPECT_EQ(window->lineWidth(), 40);
    window->setLineWidth(-5); // refused
    EXPECT_EQ(window->lineWidth(), 40);

    const std::string csv = tempDir() + "/spectrum.csv";
    const std::string svg = tempDir() + "/spectrum.svg";
    // An empty string means success, and any other text is an error message. The format follows
    // the extension. rfind at position 0 tests that the CSV starts with its header.
    EXPECT_EQ(window->saveSpectrum(csv), "");
    EXPECT_EQ(window->saveSpectrum(svg), "");
    EXPECT_EQ(readFile(csv).rfind("wavenumber/cm-1,", 0), 0u);
    EXPECT_NE(readFile(svg).find("<svg"), std::string::npos);
    // The missing directory is not created, so saving fails with a message.
    EXPECT_NE(window->saveSpectrum(tempDir() + "/missing/dir/s.csv"), "");
}

TEST_F(ResultsWindowTest, OutputWithoutVibrationsHasNoVibrationTable) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ASSERT_NE(ResultsWindow::of(f), nullptr);
    // Output with no vibrations has no mode table, so code using modeList has to check for null.
    EXPECT_EQ(ResultsWindow::of(f)->modeList, nullptr);
}

TEST(ResultsText, ChargeColoursRunFromRedThroughWhiteToBlue) {
    const glm::vec3 white(1.0f), red(0.85f, 0.1f, 0.1f), blue(0.1f, 0.25f, 0.9f);
    const struct {
        double charge, limit;
        glm::vec3 colour;
    } cases[] = {{-0.5, 0.5, red},
                 {0.5, 0.5, blue},
                 {0.0, 0.5, white},
                 {3.0, 0.5, blue},
                 {-9.0, 0.5, red},
                 {0.2, 0.0, white},
                 {KV::QC::NoValue, 1.0, white},
                 {0.25, 0.5, 0.5f * (white + blue)}};
    for (const auto& c : cases)
        EXPECT_LT(glm::distance(chargeColour(c.charge, c.limit), c.colour), 1e-5f)
            << c.charge << " of " << c.limit;
}

TEST_F(ResultsWindowTest, ChargesColourTheDrawnAtomsOnlyWhileSwitchedOn) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->chargeCheck, nullptr);
    const KV::QC::Result result = window->result();
    // The first scheme is compared atom by atom with the drawn spheres, one per atom, using the
    // window's own limit. Colouring is display only, so the document stays unmodified.
    const std::vector<double>& charges = result.partialCharges.front().second;
    auto drawn = [&] { return f->model->getFrameGeometry().spheres; };
    const auto plain = drawn();
    ASSERT_EQ(plain.size(), charges.size());

    ASSERT_TRUE(window->colourByCharge(true));
    EXPECT_TRUE(window->chargeCheck->GetValue());
    const auto coloured = drawn();
    const double limit = window->chargeLimit();
    EXPECT_GT(limit, 0);
    for (size_t i = 0; i < charges.size(); ++i)
        EXPECT_LT(glm::distance(coloured[i].color, chargeColour(charges[i], limit)), 1e-6f) << i;
    EXPECT_FALSE(f->isModified());

    // Another scheme recolours; off gives the element colours back.
    if (result.partialCharges.size() > 1) {
        window->setChargeScheme(1);
        const std::vector<double>& other = result.partialCharges[1].second;
        EXPECT_LT(glm::distance(drawn()[0].color, chargeColour(other[0], window->chargeLimit())),
                  1e-6f);
    }
    window->colourByCharge(false);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(drawn()[i].color, plain[i].color) << i;

    // Closing the window while the charges show takes the colours away too.
    window->colourByCharge(true);
    window->Close();
    pump();
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(drawn()[i].color, plain[i].color) << i;
}

TEST_F(ResultsWindowTest, AnEditDuringAPreviewIsNeverPutBackOver) {
    f->loadFile(output("gaussian16/dvb_gopt.out"), true);
    ResultsWindow* window = ResultsWindow::of(f);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->showFrame(0));
    // The user moves an atom of the previewed geometry: the history now owns the positions.
    KV::AtomPositions taken = KV::takePositions(*f->model);
    std::vector<glm::vec3> after = taken.positions;
    after[0] += glm::vec3(0.5f, 0, 0);
    ASSERT_TRUE(f->submit(
        new PositionsCommand(f->model, "Move", taken.atoms, taken.positions, after), true));
    // The submitted move ends the preview, so nothing is left to keep and closing does not write
    // the previewed frame back over the edit.
    EXPECT_FALSE(window->useShownGeometry()); // nothing previewed any more
    window->Close();
    pump();
    EXPECT_EQ(positions(*f), after);
}
