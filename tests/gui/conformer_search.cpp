// Tools > Conformers: the search runs on a worker, its conformers open in the Results window
// lowest energy first, and one of them becomes the geometry in one undo step.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "gui/support/GuiTest.h"
#include "qc/Result.h"
#include "ui/ConformerSearchWindow.h"
#include "ui/FrameChemistry.h"
#include "ui/ResultsWindow.h"

using namespace kvtest;

namespace {

// Copies the atom positions in model order. Tests compare them with exact equality, so any
// movement at all fails.
std::vector<glm::vec3> positions(const KV::Model& model) {
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms)
        out.push_back(atom->position);
    return out;
}

} // namespace

// Runs against the full main frame f, its model and its command processor, driven through menu
// command ids and scripted dialogs.
class ConformerSearchTest : public FrameTest {
  protected:
    // answerNext scripts the next dialog: it fills in the SMILES text and closes with OK. The
    // build then runs asynchronously, with up to 60 s allowed, and the helper clears the selection
    // afterwards.
    void insert(const std::string& smiles) {
        answerNext([smiles](wxDialog& dialog) {
            static_cast<wxTextEntryDialog&>(dialog).SetValue(wxString::FromUTF8(smiles));
            return int(wxID_OK);
        });
        command(ID_EDIT_INSERT_SMILES);
        ASSERT_TRUE(
            eventually([&] { return !f->chemistry->isBusy(); }, "the molecule is built", 60000));
        f->model->deselectAll();
    }
    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
};

TEST_F(ConformerSearchTest, ButanesConformersAreBrowsedAndOneIsTaken) {
    // Butane, C4H10, is built with its hydrogens: 4 + 10 = 14 atoms.
    insert("CCCC");
    ASSERT_EQ(f->model->atoms.size(), 14u);
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t before = entries();

    // When the search finishes, the search window closes and the Results window opens; up to 120 s
    // are allowed.
    command(ConformerSearchWindow::ID_TOOL_CONFORMERS);
    ASSERT_TRUE(eventually([&] { return ResultsWindow::of(f) != nullptr; },
                           "the conformers open in the Results window", 120000));
    EXPECT_TRUE(eventually([&] { return ConformerSearchWindow::of(f) == nullptr; },
                           "the search window goes"));
    ResultsWindow* results = ResultsWindow::of(f);
    const KV::QC::Result& result = results->result();
    EXPECT_EQ(result.method, ConformerSearchWindow::METHOD);
    // Anti and gauche at least; the gauche pair are mirror images of one another.
    ASSERT_GE(result.frames.size(), 2u);
    // The list shows one row per conformer frame.
    EXPECT_EQ(int(results->frameList->GetCount()), int(result.frames.size()));
    for (size_t i = 0; i < result.frames.size(); ++i) {
        EXPECT_EQ(result.frames[i].positions.size(), 14u);
        if (i > 0) {
            EXPECT_LE(result.frames[i - 1].energy, result.frames[i].energy) << "lowest first";
        }
    }
    // Energies within the 10 kcal/mol window, in hartree.
    EXPECT_LT((result.frames.back().energy - result.frames.front().energy) *
                  ConformerSearchWindow::KCAL_PER_HARTREE,
              10.0 + 1e-9);
    // Running the search leaves both the geometry and the history untouched; only the status text
    // reports the result.
    EXPECT_EQ(positions(*f->model), start) << "the search itself moves nothing";
    EXPECT_EQ(entries(), before);
    EXPECT_NE(statusText().find("conformer"), std::string::npos) << statusText();

    // Previewing a conformer is outside the history; taking it is one step.
    const size_t last = result.frames.size() - 1;
    // Showing the last frame, the one with the highest energy, moves the atoms in the model but
    // records nothing in the history.
    ASSERT_TRUE(results->showFrame(int(last)));
    const std::vector<glm::vec3> taken(result.frames[last].positions.begin(),
                                       result.frames[last].positions.end());
    EXPECT_EQ(positions(*f->model), taken);
    EXPECT_EQ(entries(), before);
    // Taking the shown geometry adds exactly one entry, so a single undo brings back the starting
    // positions.
    ASSERT_TRUE(results->useShownGeometry());
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(positions(*f->model), taken);
    f->commandProcessor->Undo();
    EXPECT_EQ(positions(*f->model), start);
}

// With no atoms, the command only shows a message dialog mentioning "no molecule" and opens no
// search window.
TEST_F(ConformerSearchTest, AStoppedSearchShowsNothingAndAnEmptyMoleculeIsRefused) {
    clearDialogs();
    command(ConformerSearchWindow::ID_TOOL_CONFORMERS);
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_NE(seenDialogs()[0].message.find("no molecule"), std::string::npos);
    EXPECT_EQ(ConformerSearchWindow::of(f), nullptr);

    // Octane gives the worker enough to do that it is still running when it is stopped.
    insert("CCCCCCCC");
    const std::vector<glm::vec3> start = positions(*f->model);
    command(ConformerSearchWindow::ID_TOOL_CONFORMERS);
    ConformerSearchWindow* search = ConformerSearchWindow::of(f);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(ConformerSearchWindow::running(*f));
    search->stop();
    EXPECT_TRUE(eventually([&] { return ConformerSearchWindow::of(f) == nullptr; },
                           "the stopped search's window goes", 120000));
    EXPECT_EQ(ResultsWindow::of(f), nullptr);
    EXPECT_EQ(statusText(), "Stopped the conformer search");
    // A stopped search opens no Results window and leaves the atoms where they were.
    EXPECT_EQ(positions(*f->model), start);
}

// The atom is deleted directly in the model, outside the history, while the worker is still
// running.
TEST_F(ConformerSearchTest, AMoleculeThatChangedMeanwhileGetsNoConformers) {
    insert("CCCO");
    command(ConformerSearchWindow::ID_TOOL_CONFORMERS);
    ConformerSearchWindow* search = ConformerSearchWindow::of(f);
    ASSERT_NE(search, nullptr);
    // An atom deleted while the worker runs: the conformers no longer fit the molecule.
    f->model->delAtom(f->model->atoms.back());
    ASSERT_TRUE(
        eventually([&] { return !ConformerSearchWindow::running(*f); }, "the search ends", 120000));
    // pumpFor lets events that are still queued after the worker ends be handled before the
    // window's text is read.
    pumpFor(300);
    ASSERT_NE(ConformerSearchWindow::of(f), nullptr) << "the window stays to say why";
    EXPECT_NE(search->text->GetLabel().utf8_string().find("changed"), std::string::npos)
        << search->text->GetLabel().utf8_string();
    EXPECT_EQ(ResultsWindow::of(f), nullptr);
}
