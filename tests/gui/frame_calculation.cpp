// The Calculate menu driven through the main window: the dialog's starting values, a live
// optimisation that is one undo step, Stop and failures that leave the molecule as it was.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/spinctrl.h>
#include <wx/textdlg.h>

#include "calc/ChildProcess.h"
#include "calc/Xtb.h"
#include "gui/support/GuiTest.h"
#include "ui/CalculateDialog.h"
#include "ui/FrameCalculation.h"
#include "ui/FrameChemistry.h"

using namespace kvtest;
using namespace std::chrono_literals;

namespace {

// Takes the model's mutex so the whole list of positions is read in one go while a calculation may
// be moving atoms in the background; the waitFor predicates below call it again and again.
std::vector<glm::vec3> positions(const KV::Model& model) {
    std::lock_guard lock(model.mutex);
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms)
        out.push_back(atom->position);
    return out;
}

// The n-th child of the dialog of that type.
template <typename T> T* control(wxDialog& dialog, int n) {
    // n counts down only on children of type T, and the test compares before decrementing, so n =
    // 1 returns the second matching child in the order GetChildren lists them.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* c = dynamic_cast<T*>(child); c && n-- == 0)
            return c;
    return nullptr;
}

// Tests that need the real program skip when findExecutable returns an empty path.
bool haveXtb() {
    return !KV::Calc::findExecutable("xtb").empty();
}

} // namespace

class FrameCalculationTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        // Removes the remembered Calculate choices so every test's dialog starts from the
        // defaults; the first test expects no solvent at first and "water" on the second dialog.
        wxConfigBase::Get()->DeleteGroup("/Calculate");
    }
    void insertSmiles(const std::string& smiles) {
        answerNext([smiles](wxDialog& dialog) {
            static_cast<wxTextEntryDialog&>(dialog).SetValue(wxString::FromUTF8(smiles));
            return int(wxID_OK);
        });
        command(ID_EDIT_INSERT_SMILES);
        // Inserting SMILES builds the structure on the chemistry worker, so the test waits up to
        // 60 s for it before going on.
        ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }, 60000));
        f->model->deselectAll();
    }
    // Answers the next Calculate dialog with OK, choosing a solvent when one is named; what the
    // dialog offered at first lands in `offered`.
    void acceptDialog(KV::Calc::Request* offered, const std::string& solvent = "") {
        // chosen() is read before the solvent is changed, so `offered` keeps the dialog's starting
        // values rather than the answer.
        answerNext([offered, solvent](wxDialog& dialog) {
            auto& calculate = dynamic_cast<CalculateDialog&>(dialog);
            if (offered)
                *offered = calculate.chosen();
            if (!solvent.empty())
                control<wxChoice>(dialog, 1)->SetStringSelection(solvent);
            return int(wxID_OK);
        });
    }
    // Calls the handlers directly, not through the menu; any id other than the three calculations
    // goes to OnStop.
    void run(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        if (id == ID_CALC_OPTIMISE)
            f->calculation->OnOptimise(event);
        else if (id == ID_CALC_FREQUENCIES)
            f->calculation->OnFrequencies(event);
        else if (id == ID_CALC_CHARGES)
            f->calculation->OnCharges(event);
        else
            f->calculation->OnStop(event);
    }
    // The number of commands the command processor holds, used to check how many history entries a
    // calculation adds.
    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
};

TEST_F(FrameCalculationTest, OptimisingInWaterIsOneUndoStepAndRemembersTheChoices) {
    if (!haveXtb())
        GTEST_SKIP() << "xtb is not installed";
    insertSmiles("CO");
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t history = entries();

    std::vector<std::shared_ptr<const KV::QC::Result>> shown;
    // Records each result the calculation hands over for display, so the test can count them and
    // compare them with lastResult().
    f->calculation->showResult = [&shown](auto result) { shown.push_back(result); };

    KV::Calc::Request offered;
    acceptDialog(&offered, "water");
    run(ID_CALC_OPTIMISE);
    // The optimisation runs in the background, so the handler has already returned while the
    // calculation is still running.
    EXPECT_TRUE(f->calculation->isRunning());
    // Methanol is neutral with an even electron count, and the cleared settings give GFN2 with no
    // solvent.
    EXPECT_EQ(offered.charge, 0);
    EXPECT_EQ(offered.multiplicity, 1);
    EXPECT_EQ(offered.method, KV::Calc::Method::GFN2);
    EXPECT_EQ(offered.solvent, "");
    ASSERT_TRUE(waitFor([&] { return !f->calculation->isRunning(); }, 60000));

    // rfind with position 0 succeeds only at the start, so this checks a prefix.
    EXPECT_EQ(statusText().rfind("GFN2-xTB in water: E = -", 0), 0u) << statusText();
    EXPECT_NE(statusText().find(" Eh"), std::string::npos);
    const std::vector<glm::vec3> optimised = positions(*f->model);
    EXPECT_NE(optimised, start);
    // The optimisation has many frames but adds only one history entry.
    EXPECT_EQ(entries(), history + 1);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Optimise"), std::string::npos);
    ASSERT_TRUE(f->calculation->lastResult());
    EXPECT_GT(f->calculation->lastResult()->frames.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], f->calculation->lastResult());

    command(wxID_UNDO);
    EXPECT_EQ(positions(*f->model), start);
    command(wxID_REDO);
    EXPECT_EQ(positions(*f->model), optimised);

    // The method and the solvent come back next time.
    acceptDialog(&offered);
    // The second dialog is answered without choosing a solvent, so the "water" it offers comes
    // from the remembered choices.
    run(ID_CALC_CHARGES);
    ASSERT_TRUE(waitFor([&] { return !f->calculation->isRunning(); }, 60000));
    EXPECT_EQ(offered.solvent, "water");
    // Charges leave the geometry and the history alone.
    EXPECT_EQ(entries(), history + 1);
    EXPECT_NE(statusText().find("partial charges from "), std::string::npos) << statusText();
    ASSERT_EQ(shown.size(), 2u);
    // One set of partial charges, holding one value for each atom of the model.
    ASSERT_EQ(shown[1]->partialCharges.size(), 1u);
    EXPECT_EQ(shown[1]->partialCharges[0].second.size(), f->model->atoms.size());
}

TEST_F(FrameCalculationTest, FrequenciesOptimiseFirstAndBringTheVibrations) {
    if (!haveXtb())
        GTEST_SKIP() << "xtb is not installed";
    insertSmiles("O");
    const size_t history = entries();
    acceptDialog(nullptr);
    run(ID_CALC_FREQUENCIES);
    ASSERT_TRUE(waitFor([&] { return !f->calculation->isRunning(); }, 60000));
    // Water has 3 atoms, so 3·3 − 6 = 3 vibrations.
    EXPECT_NE(statusText().find("; 3 vibrations from 1"), std::string::npos) << statusText();
    EXPECT_EQ(statusText().find("imaginary"), std::string::npos) << statusText();
    EXPECT_EQ(entries(), history + 1);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Frequencies"), std::string::npos);
    ASSERT_TRUE(f->calculation->lastResult());
    const auto& vibrations = f->calculation->lastResult()->vibrations;
    ASSERT_EQ(vibrations.size(), 3u);
    for (const auto& v : vibrations) {
        EXPECT_GT(v.frequency, 1000);
        // Each vibration holds one displacement for each of the three atoms.
        EXPECT_EQ(v.displacements.size(), 3u);
    }
}

TEST_F(FrameCalculationTest, TheDialogStartsAtTheFormalChargeAndTheLowestMultiplicity) {
    insertSmiles("[NH4+]");
    KV::Calc::Request offered;
    // Cancel ends the handler before anything starts; the test only reads what the dialog offered.
    answerNext([&offered](wxDialog& dialog) {
        offered = dynamic_cast<CalculateDialog&>(dialog).chosen();
        return int(wxID_CANCEL);
    });
    run(ID_CALC_OPTIMISE);
    EXPECT_FALSE(f->calculation->isRunning());
    EXPECT_EQ(offered.charge, 1);
    EXPECT_EQ(offered.multiplicity, 1);

    // The methyl radical is added alongside the ammonium ion, so the dialog now sees both: charge
    // 1 in total and 10 + 9 = 19 electrons.
    insertSmiles("[CH3]");
    answerNext([&offered](wxDialog& dialog) {
        offered = dynamic_cast<CalculateDialog&>(dialog).chosen();
        return int(wxID_CANCEL);
    });
    run(ID_CALC_OPTIMISE);
    // NH4+ (10 electrons) and a methyl radical (9): an odd count starts as a doublet.
    EXPECT_EQ(offered.charge, 1);
    EXPECT_EQ(offered.multiplicity, 2);
}

// Stop ends the program and puts every atom back where it was; nothing enters the history.
TEST_F(FrameCalculationTest, StopLeavesTheMoleculeAsItWas) {
    insertSmiles("O");
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t history = entries();
    // A program that shows one step far from the start and then never ends.
    const std::string fake = tempDir() + "/slow-xtb";
    writeFile(fake, "#!/bin/sh\n"
                    "printf '3\\n energy: -5.0\\nO 0 0 3\\nH 0 1 3\\nH 0 -1 3\\n' > xtbopt.log\n"
                    "while true; do sleep 0.05; done\n");
    // owner_all includes the execute bit, which the script needs in order to be launched.
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // Replaces the program with an Xtb wrapper around the script, so this test does not need the
    // real program.
    f->calculation->program = std::make_shared<KV::Calc::Xtb>(fake);

    acceptDialog(nullptr);
    run(ID_CALC_OPTIMISE);
    // The logged frame is put into the model while the program runs, so the positions moving away
    // from the start shows that a step arrived.
    ASSERT_TRUE(waitFor([&] { return positions(*f->model) != start; }, 10000));
    EXPECT_NE(statusText().find("step 1, E = -5.0000000000 Eh"), std::string::npos) << statusText();

    const auto asked = std::chrono::steady_clock::now();
    run(ID_CALC_STOP);
    // Stop must return quickly even though the script never exits on its own.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_FALSE(f->calculation->isRunning());
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(entries(), history);
    EXPECT_EQ(statusText(), "Stopped the calculation; the molecule is as it was");
}

// A failing program's words reach the user in a box; the molecule is as it was.
TEST_F(FrameCalculationTest, AFailureSaysWhyAndLeavesTheMoleculeAsItWas) {
    insertSmiles("O");
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t history = entries();
    const std::string fake = tempDir() + "/failing-xtb";
    // The script writes a frame, waits 0.3 s, prints error lines and exits with status 1.
    writeFile(fake, "#!/bin/sh\n"
                    "printf '3\\n energy: -5.0\\nO 0 0 3\\nH 0 1 3\\nH 0 -1 3\\n' > xtbopt.log\n"
                    "sleep 0.3\n"
                    "echo '[ERROR] Program stopped due to fatal error'\n"
                    "echo '-1- scf: Self consistent charge iterator did not converge'\n"
                    "exit 1\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    f->calculation->program = std::make_shared<KV::Calc::Xtb>(fake);

    // The box answered by acceptDialog is recorded too, so the loop below looks for the Error box
    // by its title and message rather than by its position.
    clearDialogs();
    acceptDialog(nullptr);
    run(ID_CALC_OPTIMISE);
    ASSERT_TRUE(waitFor([&] { return !f->calculation->isRunning(); }, 10000));
    // The frame the script wrote does not stay: the positions and the history are back as they
    // were before the run.
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(entries(), history);
    bool told = false;
    for (const SeenDialog& seen : seenDialogs())
        if (seen.title == "Error" &&
            seen.message.find("iterator did not converge") != std::string::npos)
            told = true;
    EXPECT_TRUE(told);
    EXPECT_EQ(statusText(), "The calculation failed; the molecule is as it was");
}
