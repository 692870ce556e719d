// The drawing panel in a window that is not the main window: everything it reports reaches the
// host it was given, and nothing else of the program is needed.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/cmdproc.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "model/Settings.h"

namespace {

// Records what the panel reports; edits are done at once, outside any history.
class RecordingHost : public CanvasHost {
  public:
    std::vector<std::string> statuses;
    int edits = 0;
    int clicks = 0;
    int selectionChanges = 0;

    void setStatus(std::string text) override { statuses.push_back(std::move(text)); }
    bool submitEdit(wxCommand* command) override {
        ++edits;
        const bool done = command->Do();
        delete command;
        return done;
    }
    void clicked() override { ++clicks; }
    void selectionChanged() override { ++selectionChanges; }
    void renderFailed(const std::string& message) override {
        ADD_FAILURE() << "the renderer failed: " << message;
    }
};

class CanvasHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kvtest::closeFrame();
        window = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(50, 50), wxSize(640, 480));
        window->Bind(EVT_CANVAS_SIZE, [this](wxCommandEvent&) { ++sizes; });
        model = std::make_shared<KV::Model>(KV_BUILD_DIR, "config", settings);
        canvas = new VulkanCanvas(window, host, model);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(canvas, 1, wxEXPAND);
        window->SetSizer(sizer);
        window->Show();
        ASSERT_TRUE(
            kvtest::eventually([&] { return window->IsShownOnScreen(); }, "the window to show"));
        window->Layout();
        // The panel tells the window around it of every change of its size.
        ASSERT_TRUE(kvtest::eventually([&] { return sizes > 0; }, "the panel to report its size"));
        // A screenshot waits for a frame drawn at the panel's size, so picking knows the size.
        canvas->saveScreenshot(kvtest::tempDir() + "/host.png");
    }

    void TearDown() override {
        window->Destroy();
        kvtest::pump();
    }

    // A left press and release at one point of the panel, as the toolkit delivers them.
    void leftClick(wxPoint at, wxPoint releaseAt) {
        for (const auto& [type, point] :
             {std::make_pair(wxEVT_LEFT_DOWN, at), std::make_pair(wxEVT_MOTION, releaseAt),
              std::make_pair(wxEVT_LEFT_UP, releaseAt)}) {
            wxMouseEvent event(type);
            event.SetEventObject(canvas);
            event.SetPosition(point);
            event.SetLeftDown(type != wxEVT_LEFT_UP);
            canvas->ProcessWindowEvent(event);
        }
        kvtest::pump();
    }

    KV::Settings settings;
    RecordingHost host;
    std::shared_ptr<KV::Model> model;
    wxFrame* window = nullptr;
    VulkanCanvas* canvas = nullptr;
    int sizes = 0;
};

} // namespace

TEST_F(CanvasHostTest, ClicksAndSelectionsReachTheHost) {
    const wxSize size = canvas->GetClientSize();
    const wxPoint centre(size.x / 2, size.y / 2);

    // A click on empty space adds an atom through the host, which is told of the click.
    leftClick(centre, centre);
    EXPECT_EQ(host.edits, 1);
    EXPECT_EQ(host.clicks, 1);
    ASSERT_EQ(model->atoms.size(), 1u);
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.back(), "Added " + model->atoms[0]->element->name);

    // A rectangle around it selects it: no edit, no click, a change of the selection.
    leftClick(centre - wxPoint(60, 60), centre + wxPoint(60, 60));
    EXPECT_EQ(model->getSelectedCount(), 1u);
    EXPECT_EQ(host.edits, 1);
    EXPECT_EQ(host.clicks, 1);
    EXPECT_EQ(host.selectionChanges, 1);
}
