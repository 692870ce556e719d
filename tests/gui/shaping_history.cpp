// A shaping run is one undoable edit: undo puts every atom back where the run found it, redo
// where the run left it, and edits made during the run keep their own places in the history.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>

#include "gui/support/GuiTest.h"
#include "interaction/Commands.h"
#include "shaping/Shaping.h"
#include "ui/ShapingWindow.h"

using namespace kvtest;

namespace {

std::vector<glm::vec3> positions(const KV::Model& model) {
    std::lock_guard lock(model.mutex);
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms) {
        out.push_back(atom->position);
    }
    return out;
}

std::vector<std::string> history(Frame* f) {
    std::vector<std::string> names;
    for (const wxObject* object : f->commandProcessor->GetCommands()) {
        names.push_back(static_cast<const wxCommand*>(object)->GetName().utf8_string());
    }
    return names;
}

class ShapingHistory : public FrameTest {
  protected:
    // Ethanol with one atom pulled out of place, so that every run moves atoms.
    void loadStrained() {
        f->loadFile(fixture("ethanol.kv"), true);
        f->model->moveAtom(f->model->atoms[8], glm::vec3(1.5f, 0.0f, 0.0f));
    }
    // Runs shaping until atoms have moved; `stop` ends the run by one of the user's ways.
    void run(const std::function<void()>& start, const std::function<void()>& stop) {
        const std::vector<glm::vec3> before = positions(*f->model);
        start();
        ASSERT_TRUE(f->shaping->isRunning());
        ASSERT_TRUE(waitFor([&] { return positions(*f->model) != before; }, 10000));
        stop();
        ASSERT_FALSE(f->shaping->isRunning());
    }
};

TEST_F(ShapingHistory, UndoRestoresTheStartAndRedoTheEndExactly) {
    loadStrained();
    const std::vector<glm::vec3> start = positions(*f->model);
    run([] { command(ID_TOOL_SHAPING); }, [] { command(ID_TOOL_SHAPING); });
    const std::vector<glm::vec3> end = positions(*f->model);
    EXPECT_EQ(history(f), (std::vector<std::string>{"Load", "Shaping"}));
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Shaping"), std::string::npos) << menuLabel(wxID_UNDO);
    EXPECT_EQ(statusText(), "Shaping stopped");

    command(wxID_UNDO);
    EXPECT_EQ(positions(*f->model), start);
    command(wxID_REDO);
    EXPECT_EQ(positions(*f->model), end);
    command(wxID_UNDO);
    command(wxID_UNDO);
    EXPECT_TRUE(f->model->atoms.empty()) << "the load before it is undone next";
}

TEST_F(ShapingHistory, EveryWayOfStoppingAddsOneCommand) {
    loadStrained();
    f->showWindow(ID_WINDOW_SHAPING, true);
    auto* window = dynamic_cast<ShapingWindow*>(f->getWindow(ID_WINDOW_SHAPING));
    ASSERT_NE(window, nullptr);
    auto button = [&] {
        wxCommandEvent event(wxEVT_BUTTON, window->shapingButton->GetId());
        event.SetEventObject(window->shapingButton);
        window->shapingButton->ProcessWindowEvent(event);
        pump();
    };
    run([] { command(ID_TOOL_SHAPING); }, [] { toolClick(ID_TOOL_SHAPING); });
    run([] { toolClick(ID_TOOL_SHAPING); }, button);
    run(button, [] { command(ID_TOOL_SHAPING); });
    EXPECT_EQ(history(f), (std::vector<std::string>{"Load", "Shaping", "Shaping", "Shaping"}));

    // Three undos go back run by run to where the first run began.
    const std::vector<glm::vec3> end = positions(*f->model);
    f->commandProcessor->Undo();
    f->commandProcessor->Undo();
    f->commandProcessor->Undo();
    const std::vector<glm::vec3> start = positions(*f->model);
    EXPECT_NE(start, end);
    f->commandProcessor->Redo();
    f->commandProcessor->Redo();
    f->commandProcessor->Redo();
    EXPECT_EQ(positions(*f->model), end);
}

TEST_F(ShapingHistory, EditsDuringARunKeepTheirOrderAndNewAtomsStayOut) {
    loadStrained();
    const std::vector<glm::vec3> start = positions(*f->model);
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(waitFor([&] { return positions(*f->model) != start; }, 10000));
    auto added = KV::Atom::create(f->model->findElementByName("C"), {20.0f, 20.0f, 20.0f});
    ASSERT_TRUE(f->submit(new AddAtomCommand(f->model, added), true));
    // The run goes on after the edit.
    const std::vector<glm::vec3> edited = positions(*f->model);
    EXPECT_TRUE(eventually([&] { return positions(*f->model) != edited; }, "the run to go on"));
    command(ID_TOOL_SHAPING);
    EXPECT_EQ(history(f), (std::vector<std::string>{"Load", "Add atom", "Shaping"}));

    command(wxID_UNDO); // the run: the loaded atoms go back, the new atom was not there at start
    std::vector<glm::vec3> now = positions(*f->model);
    ASSERT_EQ(now.size(), start.size() + 1);
    EXPECT_EQ(std::vector<glm::vec3>(now.begin(), now.end() - 1), start);
    EXPECT_EQ(now.back(), glm::vec3(20.0f, 20.0f, 20.0f));
    command(wxID_UNDO); // the added atom
    EXPECT_EQ(positions(*f->model), start);
}

TEST_F(ShapingHistory, ARunThatMovesNothingAddsNothing) {
    // A lone atom belongs to no term and never moves.
    ASSERT_TRUE(f->submit(
        new AddAtomCommand(f->model, KV::Atom::create(f->model->findElementByName("C"), {})),
        true));
    command(ID_TOOL_SHAPING);
    pumpFor(100);
    command(ID_TOOL_SHAPING);
    EXPECT_EQ(history(f), std::vector<std::string>{"Add atom"});
}

// Records what reaches the history, also while the window closes.
class RecordingHistory : public wxCommandProcessor {
  public:
    explicit RecordingHistory(std::vector<std::string>& names_) : names(names_) {}
    bool Submit(wxCommand* command, bool storeIt = true) override {
        names.push_back(command->GetName().utf8_string());
        return wxCommandProcessor::Submit(command, storeIt);
    }

  private:
    std::vector<std::string>& names;
};

TEST(ShapingHistoryOnClose, ClosingWhileShapingRecordsTheRunFirst) {
    clearDialogs();
    Frame* f = openFrame();
    f->loadFile(fixture("ethanol.kv"), true);
    f->model->moveAtom(f->model->atoms[8], glm::vec3(1.5f, 0.0f, 0.0f));
    std::vector<std::string> names;
    f->commandProcessor = std::make_unique<RecordingHistory>(names);
    const std::vector<glm::vec3> start = positions(*f->model);
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(waitFor([&] { return positions(*f->model) != start; }, 10000));

    f->Close(true);
    EXPECT_EQ(names, std::vector<std::string>{"Shaping"});
    ASSERT_TRUE(waitFor([&] { return wxTopLevelWindows.Find(f) == nullptr; }));
    wxGetApp().frame = nullptr;
}

} // namespace
