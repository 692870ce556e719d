// SMILES in and out, force-field clean-up and measurements, driven through the main window.
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textdlg.h>

#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "gui/support/GuiTest.h"
#include "model/Placement.h"
#include "shaping/Shaping.h"
#include "ui/FrameChemistry.h"

using namespace kvtest;

namespace {

std::vector<glm::vec3> positions(const KV::Model& model) {
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms)
        out.push_back(atom->position);
    return out;
}

void putText(const std::string& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

std::string clipboardText() {
    std::string out;
    if (wxTheClipboard->Open()) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text))
            out = text.GetText().utf8_string();
        wxTheClipboard->Close();
    }
    return out;
}

bool startsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

} // namespace

class FrameChemistryTest : public FrameTest {
  protected:
    // Chooses Edit > Insert SMILES... and types `smiles` into the box.
    void insertSmiles(const std::string& smiles) {
        answerNext([smiles](wxDialog& dialog) {
            static_cast<wxTextEntryDialog&>(dialog).SetValue(wxString::FromUTF8(smiles));
            return int(wxID_OK);
        });
        command(ID_EDIT_INSERT_SMILES);
    }
    std::string undoLabel() { return menuLabel(wxID_UNDO); }
    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
    void escape() {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        f->GetEventHandler()->ProcessEvent(key);
        pump();
    }
};

TEST_F(FrameChemistryTest, InsertSmilesGoesInLikeAnInsertedFileAndUndoes) {
    insertSmiles("CCO");
    EXPECT_EQ(statusText(), "Inserted 9 atoms");
    ASSERT_EQ(f->model->atoms.size(), 9u);
    EXPECT_EQ(f->model->bonds.size(), 8u);
    EXPECT_EQ(f->model->getSelectedCount(), 9u);
    EXPECT_EQ(statusText(1), "C2H6O");
    EXPECT_NE(undoLabel().find("Undo Insert"), std::string::npos);
    const std::vector<glm::vec3> first = positions(*f->model);

    // The same string gives the same geometry, at the middle of the view but moved aside along
    // its horizontal (here the x axis) until clear of the first.
    insertSmiles("CCO");
    ASSERT_EQ(f->model->atoms.size(), 18u);
    const glm::vec3 aside = f->model->atoms[9]->position - first[0];
    EXPECT_GT(std::abs(aside.x), 0.0f);
    for (size_t i = 0; i < 9; ++i) {
        const glm::vec3 d = f->model->atoms[9 + i]->position - first[i];
        EXPECT_NEAR(d.x, aside.x, 1e-4f);
        EXPECT_NEAR(d.y, 0.0f, 1e-4f);
        EXPECT_NEAR(d.z, 0.0f, 1e-4f);
        for (size_t j = 0; j < 9; ++j)
            EXPECT_GE(glm::distance(f->model->atoms[9 + i]->position, first[j]),
                      KV::PLACEMENT_CLEARANCE - 1e-4f);
    }
    EXPECT_EQ(f->model->getSelectedCount(), 9u);

    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Insert");
    EXPECT_EQ(f->model->atoms.size(), 9u);
    command(wxID_REDO);
    EXPECT_EQ(statusText(), "Redid Insert");
    ASSERT_EQ(f->model->atoms.size(), 18u);
    EXPECT_NEAR(f->model->atoms[9]->position.x - first[0].x, aside.x, 1e-5f);
    EXPECT_TRUE(seenDialogs().size() == 2 && seenDialogs()[0].title == "Insert SMILES");
}

TEST_F(FrameChemistryTest, BadSmilesShowAnErrorAndInsertNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"C1CC", "not a SMILES string"},
        {"[C+9]", "beyond the -8 to +8"},
        {"C(C)(C)(C)(C)C", "valence"},
    };
    for (const auto& [smiles, reason] : cases) {
        clearDialogs();
        insertSmiles(smiles);
        EXPECT_EQ(statusText(), "Inserted nothing") << smiles;
        ASSERT_EQ(seenDialogs().size(), 2u) << smiles;
        EXPECT_EQ(seenDialogs()[1].kind, "message");
        EXPECT_EQ(seenDialogs()[1].title, "Error");
        EXPECT_NE(seenDialogs()[1].message.find(reason), std::string::npos)
            << seenDialogs()[1].message;
    }
    EXPECT_TRUE(f->model->atoms.empty());
    EXPECT_EQ(entries(), 0u);
    // A cancelled box does nothing at all.
    answerCancel();
    command(ID_EDIT_INSERT_SMILES);
    EXPECT_EQ(statusText(), "Inserted nothing");
    EXPECT_EQ(entries(), 0u);
}

TEST_F(FrameChemistryTest, PastedTextIsTriedAsSmilesThenAsMolBlock) {
    putText("c1ccccc1\n");
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Inserted 12 atoms");
    EXPECT_EQ(f->model->atoms.size(), 12u);
    EXPECT_NE(undoLabel().find("Undo Insert"), std::string::npos);

    putText("\n  hand made\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
            "    0.0000    0.0000    0.1173 O   0  0\n"
            "    0.0000    0.7572   -0.4692 H   0  0\n"
            "    0.0000   -0.7572   -0.4692 H   0  0\n"
            "  1  2  1  0\n  1  3  1  0\nM  END\n");
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Inserted 3 atoms");
    EXPECT_EQ(f->model->atoms.size(), 15u);

    // Text that is neither.
    for (const char* text : {"Atom C 0 0 0", "", "two\nlines of prose\n"}) {
        f->setStatus("Ready");
        putText(text);
        command(wxID_PASTE);
        EXPECT_EQ(statusText(), "Did not paste anything") << text;
    }
    // A SMILES string the model cannot take (a charge beyond an atom's range): a reason, and
    // nothing pasted.
    clearDialogs();
    putText("[C+9]");
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Did not paste anything");
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].title, "Error");
    EXPECT_EQ(f->model->atoms.size(), 15u);
}

TEST_F(FrameChemistryTest, CopyAsSmilesWritesTheSelectionOrEverything) {
    f->loadFile(fixture("ethanol.kv"), true);
    command(ID_EDIT_COPY_SMILES);
    EXPECT_EQ(statusText(), "Copied CCO");
    EXPECT_EQ(clipboardText(), "CCO");
    // The two carbons without their hydrogens are written as they stand, short of hydrogens.
    f->model->selectAtom(f->model->atoms[0], true);
    f->model->selectAtom(f->model->atoms[1], true);
    command(ID_EDIT_COPY_SMILES);
    EXPECT_EQ(statusText(), "Copied [C][C]");
    EXPECT_EQ(clipboardText(), "[C][C]");
    // With their hydrogens (the oxygen's bond is cut): an ethyl radical.
    for (size_t i = 3; i < 8; ++i)
        f->model->selectAtom(f->model->atoms[i], true);
    command(ID_EDIT_COPY_SMILES);
    EXPECT_EQ(statusText(), "Copied [CH2]C");
    // Pasting it back inserts a molecule built from it.
    f->model->deselectAll();
    command(ID_EDIT_COPY_SMILES);
    command(wxID_PASTE);
    EXPECT_EQ(statusText(), "Inserted 9 atoms");
    // Nothing to copy.
    command(wxID_NEW);
    command(ID_EDIT_COPY_SMILES);
    EXPECT_EQ(statusText(), "Did not copy anything");
}

TEST_F(FrameChemistryTest, CleanUpIsOneUndoableCommandAndStopsShaping) {
    insertSmiles("Cn1cnc2c1c(=O)n(C)c(=O)n2C");
    ASSERT_EQ(f->model->atoms.size(), 24u);
    f->model->moveAtom(f->model->atoms[0], glm::vec3(0.6f, -0.4f, 0.3f));
    f->model->deselectAll();
    const std::vector<glm::vec3> before = positions(*f->model);
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(f->shaping->isRunning());
    command(ID_TOOL_SHAPING); // stopped again: keeps the start state exact for the check below
    const std::vector<glm::vec3> start = positions(*f->model);

    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }));
    EXPECT_TRUE(startsWith(statusText(), "Cleaned up with MMFF94: converged after "))
        << statusText();
    EXPECT_NE(statusText().find(" kcal/mol"), std::string::npos);
    EXPECT_FALSE(menuChecked(ID_TOOL_CLEANUP));
    EXPECT_FALSE(toolToggled(ID_TOOL_CLEANUP));
    const std::vector<glm::vec3> cleaned = positions(*f->model);
    EXPECT_NE(cleaned, start);
    EXPECT_NE(undoLabel().find("Undo Clean up"), std::string::npos);

    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Clean up");
    EXPECT_EQ(positions(*f->model), start);
    command(wxID_REDO);
    EXPECT_EQ(positions(*f->model), cleaned);

    // Starting clean-up stops shaping.
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(f->shaping->isRunning());
    command(ID_TOOL_CLEANUP);
    EXPECT_FALSE(f->shaping->isRunning());
    EXPECT_FALSE(menuChecked(ID_TOOL_SHAPING));
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }));
    (void)before;
}

TEST_F(FrameChemistryTest, WorkOnTheWorkerKeepsTheWindowAnsweringAndStopsOnEscape) {
    // Everything goes to the worker, however quick.
    const int quick = FrameChemistry::quickWorkMs;
    FrameChemistry::quickWorkMs = 0;
    insertSmiles(std::string(40, 'C'));
    EXPECT_EQ(statusText(), "Building the 3D structure of 40 heavy atoms (Escape cancels)");
    EXPECT_TRUE(f->chemistry->isBusy());
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }, 60000));
    EXPECT_EQ(statusText(), "Inserted 122 atoms");
    ASSERT_EQ(f->model->atoms.size(), 122u);

    // Escape while building: nothing goes in. (Started without pumping, so the key comes
    // before the worker can be done.)
    f->chemistry->insertSmiles("CCCCCC");
    escape();
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }, 60000));
    EXPECT_EQ(statusText(), "Inserted nothing");
    EXPECT_EQ(f->model->atoms.size(), 122u);

    // A chain pulled far out of shape takes many rounds of clean-up.
    for (size_t i = 0; i < f->model->atoms.size(); ++i)
        f->model->moveAtom(f->model->atoms[i], glm::vec3(0.0f, 0.0f, 0.3f * float(i % 5)));
    std::map<KV::Atom*, glm::vec3> start;
    for (const auto& atom : f->model->atoms)
        start[atom.get()] = atom->position;
    auto unchanged = [&] {
        // The window puts the worker's positions in under the model's lock while it runs.
        std::lock_guard lock(f->model->mutex);
        for (const auto& atom : f->model->atoms)
            if (start.at(atom.get()) != atom->position)
                return false;
        return true;
    };
    const size_t history = entries();
    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(f->chemistry->isCleaningUp()) << statusText();
    EXPECT_TRUE(menuChecked(ID_TOOL_CLEANUP));
    EXPECT_TRUE(toolToggled(ID_TOOL_CLEANUP));
    // The atoms move while it runs, and the status line tells how far it is.
    ASSERT_TRUE(waitFor([&] { return !unchanged(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return startsWith(statusText(), "Cleaning up with MMFF94: "); }));
    escape();
    EXPECT_FALSE(f->chemistry->isBusy());
    EXPECT_TRUE(startsWith(statusText(), "Cleaned up with MMFF94: stopped after ")) << statusText();
    EXPECT_NE(statusText().find("not converged"), std::string::npos);
    EXPECT_FALSE(menuChecked(ID_TOOL_CLEANUP));
    EXPECT_EQ(entries(), history + 1);
    command(wxID_UNDO);
    EXPECT_TRUE(unchanged());

    // After a first round has moved the atoms, the same command stops it too.
    auto startAndWaitForARound = [&] {
        command(ID_TOOL_CLEANUP);
        ASSERT_TRUE(f->chemistry->isCleaningUp()) << statusText();
        ASSERT_TRUE(waitFor([&] { return startsWith(statusText(), "Cleaning up with MMFF94: "); }));
    };
    startAndWaitForARound();
    command(ID_TOOL_CLEANUP);
    EXPECT_FALSE(f->chemistry->isBusy());
    EXPECT_TRUE(startsWith(statusText(), "Cleaned up with MMFF94: ")) << statusText();
    command(wxID_UNDO);
    EXPECT_TRUE(unchanged());

    // An edit while it runs: the clean-up ends first and enters the history before it.
    startAndWaitForARound();
    command(wxID_SELECTALL);
    command(ID_EDIT_DELETE);
    EXPECT_FALSE(f->chemistry->isBusy());
    EXPECT_TRUE(f->model->atoms.empty());
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Delete atom(s)");
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Clean up");
    EXPECT_TRUE(unchanged());

    // Starting shaping stops it.
    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(f->chemistry->isCleaningUp()) << statusText();
    command(ID_TOOL_SHAPING);
    EXPECT_FALSE(f->chemistry->isBusy());
    EXPECT_TRUE(f->shaping->isRunning());
    command(ID_TOOL_SHAPING);

    // Closing the window while it runs stops and joins the worker (TearDown closes it).
    command(ID_TOOL_CLEANUP);
    EXPECT_TRUE(f->chemistry->isCleaningUp());
    FrameChemistry::quickWorkMs = quick;
}

// Work that throws on the worker: the reason reaches the user in a box, the atoms go back to
// where the clean-up found them, and the history has no entry for it.
TEST_F(FrameChemistryTest, ACleanUpThatFailsSaysWhyAndLeavesTheMoleculeAsItWas) {
    const int quick = FrameChemistry::quickWorkMs;
    FrameChemistry::quickWorkMs = 0;
    insertSmiles("CCO");
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }, 60000));
    ASSERT_EQ(f->model->atoms.size(), 9u);
    const std::vector<glm::vec3> start = positions(*f->model);
    const size_t history = entries();
    std::atomic<bool> moved{false};
    f->chemistry->cleanUpWork = [&moved](KV::Chem::ModelCleanUp& work, KV::Chem::ChemJob& job) {
        std::vector<glm::vec3> away = work.before;
        for (glm::vec3& p : away)
            p += glm::vec3(3.0f, 0.0f, 0.0f);
        job.publish(away);
        while (!moved && !job.stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw std::runtime_error("the minimiser lost its way");
    };
    clearDialogs();
    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(f->chemistry->isCleaningUp()) << statusText();
    // What the worker handed over went in while it ran.
    ASSERT_TRUE(waitFor([&] { return positions(*f->model) != start; }));
    moved = true;
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }));
    EXPECT_EQ(statusText(), "Did not clean up");
    ASSERT_EQ(seenDialogs().size(), 1u);
    EXPECT_EQ(seenDialogs()[0].kind, "message");
    EXPECT_EQ(seenDialogs()[0].title, "Error");
    EXPECT_NE(seenDialogs()[0].message.find("the minimiser lost its way"), std::string::npos)
        << seenDialogs()[0].message;
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(entries(), history);
    EXPECT_FALSE(menuChecked(ID_TOOL_CLEANUP));
    EXPECT_FALSE(toolToggled(ID_TOOL_CLEANUP));

    // The next clean-up, with the usual work, goes as ever.
    f->chemistry->cleanUpWork = nullptr;
    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }));
    EXPECT_TRUE(startsWith(statusText(), "Cleaned up with MMFF94: ")) << statusText();
    EXPECT_EQ(entries(), history + 1);
    FrameChemistry::quickWorkMs = quick;
}

TEST_F(FrameChemistryTest, NoForceFieldAndNothingToCleanUp) {
    command(ID_TOOL_CLEANUP);
    EXPECT_EQ(statusText(), "Nothing to clean up");
    // A carbon with five carbon neighbours types in no force field: nothing moves.
    auto C = f->model->findElementByName("C");
    auto centre = KV::Atom::create(C, {});
    ASSERT_TRUE(f->model->addAtom(centre));
    for (int i = 0; i < 5; ++i) {
        auto other = KV::Atom::create(C, {std::cos(float(i)), std::sin(float(i)), 0.2f * i});
        ASSERT_TRUE(f->model->addAtom(other));
        f->model->bonds.push_back(KV::Bond::create(centre, other));
    }
    const std::vector<glm::vec3> start = positions(*f->model);
    command(ID_TOOL_CLEANUP);
    ASSERT_TRUE(waitFor([&] { return !f->chemistry->isBusy(); }));
    EXPECT_EQ(statusText(), "No force field has parameters for this molecule");
    EXPECT_EQ(positions(*f->model), start);
    EXPECT_EQ(entries(), 0u);
}

// The formula in Hill order and the mass from the standard atomic weights, of the selection or
// of everything; the summary fields keep what they always show.
TEST_F(FrameChemistryTest, FormulaInHillOrderAndMolecularMass) {
    EXPECT_EQ(menuLabel(ID_TOOL_COMPOSITION), "Formula and Mass");
    command(ID_TOOL_COMPOSITION);
    EXPECT_EQ(statusText(), "Nothing to weigh");
    insertSmiles("CC(=O)[O-]");
    ASSERT_EQ(f->model->atoms.size(), 7u);
    command(ID_TOOL_COMPOSITION);
    EXPECT_EQ(statusText(), "Selected atoms: C2H3O2-, 59.044 g/mol");
    EXPECT_EQ(statusText(1), "C2H3O2");
    insertSmiles("O");
    f->chemistry->showComposition();
    EXPECT_EQ(statusText(), "Selected atoms: H2O, 18.015 g/mol");
    f->model->deselectAll();
    f->chemistry->showComposition();
    EXPECT_EQ(statusText(), "C2H5O3-, 77.059 g/mol");
    EXPECT_EQ(statusText(1), "C2H5O3");
}

TEST_F(FrameChemistryTest, MeasurementFieldFollowsTheSelectionAndTheAtoms) {
    auto C = f->model->findElementByName("C");
    std::vector<KV::AtomPtr> a;
    for (glm::vec3 p :
         {glm::vec3(1, 0, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1.54f), glm::vec3(0, 1, 1.54f)}) {
        a.push_back(KV::Atom::create(C, p));
        ASSERT_TRUE(f->model->addAtom(a.back()));
    }
    wxStatusBar* bar = f->GetStatusBar();
    f->setStatus("Added 4 atoms");
    std::vector<int> usual;
    for (int i = 0; i < bar->GetFieldsCount(); ++i)
        usual.push_back(bar->GetStatusWidth(i));
    f->model->toggleAtom(a[1]);
    f->model->toggleAtom(a[2]);
    f->setStatus("Added C to the selection");
    // The message keeps field 0; the measurement has a field of its own.
    std::vector<std::string> fields = statusFields();
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], "Added C to the selection");
    EXPECT_EQ(fields[5], "Distance 1.540 \u00c5");
    // The summary fields keep their widths; the measurement's widest value fits its field.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(bar->GetStatusWidth(i), usual[size_t(i)]) << i;
    EXPECT_GT(bar->GetStatusWidth(5), bar->GetTextExtent("Dihedral -180.00\u00b0").x);
    // In the order of selection: the angle is at the second atom.
    f->model->toggleAtom(a[0]);
    pump();
    EXPECT_EQ(statusText(FrameChemistry::MEASUREMENT_FIELD), "Angle 33.00\u00b0");
    f->model->deselectAll();
    for (size_t i = 0; i < 3; ++i)
        f->model->toggleAtom(a[i]);
    pump();
    EXPECT_EQ(statusText(FrameChemistry::MEASUREMENT_FIELD), "Angle 90.00\u00b0");
    f->model->toggleAtom(a[3]);
    pump();
    EXPECT_EQ(statusText(FrameChemistry::MEASUREMENT_FIELD), "Dihedral 90.00\u00b0");
    // Moving atoms (as shaping and clean-up do) updates it.
    f->model->moveAtom(a[3], glm::vec3(1, -1, 0));
    pump();
    EXPECT_EQ(statusText(FrameChemistry::MEASUREMENT_FIELD), "Dihedral 0.00\u00b0");
    f->model->deselectAll();
    pump();
    EXPECT_EQ(statusFields().size(), 5u);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(bar->GetStatusWidth(i), usual[size_t(i)]) << i;
    // Three atoms taken in one go have no picking order: no angle, until picked by clicks.
    f->model->selectAtoms({a[0], a[1], a[2]}, true);
    pump();
    EXPECT_EQ(statusFields().size(), 5u);
}
