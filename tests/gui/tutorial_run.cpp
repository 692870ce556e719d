// The tutorial followed to the end as a new user would: ethene built by clicks on the drawing
// area, hydrogens from the Tools menu, shaping started and stopped from the shaping window.
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/ShapingWindow.h"
#include "ui/Tutorial.h"
#include "ui/TutorialWindow.h"

namespace {

class TutorialRun : public kvtest::FrameTest {
  protected:
    void TearDown() override {
        if (f && f->shaping->isRunning()) {
            f->shaping->stop();
        }
        kvtest::FrameTest::TearDown();
    }

    // The text the window shows, with the line breaks of its wrapping taken out.
    std::string shown() {
        auto* w = dynamic_cast<TutorialWindow*>(f->getWindow(ID_HELP_TUTORIAL));
        if (!w) {
            return "";
        }
        wxString text = w->stepText->GetLabel();
        text.Replace("\n", " ");
        return text.utf8_string();
    }

    std::string step() { return shown().substr(0, shown().find(' ')); }

    void clickAt(wxPoint screen) {
        // Picking reads the last drawn frame: a screenshot waits for one of the molecule as it
        // is now.
        f->canvas->saveScreenshot(kvtest::tempDir() + "/tutorial.png");
        wxUIActionSimulator sim;
        kvtest::movePointer(sim, screen);
        kvtest::pressButton(sim);
        kvtest::releaseButton(sim);
    }

    // A point of the drawing area, relative to its centre.
    wxPoint onCanvas(int dx, int dy) {
        const wxRect r = f->canvas->GetScreenRect();
        return {r.x + r.width / 2 + dx, r.y + r.height / 2 + dy};
    }

    void clickButton(wxButton* button) {
        const wxRect r = button->GetScreenRect();
        clickAt({r.x + r.width / 2, r.y + r.height / 2});
    }
};

TEST_F(TutorialRun, EtheneFromFirstClickToLastStep) {
    kvtest::command(ID_HELP_TUTORIAL);
    ASSERT_TRUE(f->tutorial->isActive());
    EXPECT_EQ(shown(), f->tutorial->getText());
    EXPECT_EQ(step(), "[1/8]");

    const wxPoint left = onCanvas(-120, 0);
    const wxPoint right = onCanvas(120, 0);

    clickAt(left);
    ASSERT_EQ(f->model->atoms.size(), 1u) << kvtest::statusText();
    EXPECT_EQ(step(), "[2/8]");
    EXPECT_EQ(shown(), "[2/8] Click somewhere else to add second carbon.");

    clickAt(right);
    ASSERT_EQ(f->model->atoms.size(), 2u) << kvtest::statusText();
    EXPECT_EQ(step(), "[3/8]");

    clickAt(left); // select the first carbon
    EXPECT_EQ(f->model->getSelectedCount(), 1u) << kvtest::statusText();
    EXPECT_EQ(step(), "[4/8]");

    clickAt(right); // bond it to the second
    ASSERT_EQ(f->model->bonds.size(), 1u) << kvtest::statusText();
    EXPECT_EQ(step(), "[5/8]");

    clickAt(right); // and again for the double bond
    EXPECT_EQ(f->model->bonds[0]->order, 2) << kvtest::statusText();
    EXPECT_EQ(step(), "[6/8]");

    kvtest::command(ID_TOOL_HYDROGENATE);
    EXPECT_EQ(f->model->atoms.size(), 6u) << kvtest::statusText();
    EXPECT_EQ(step(), "[7/8]");

    kvtest::command(ID_WINDOW_SHAPING);
    auto* shapingWindow = dynamic_cast<ShapingWindow*>(f->getWindow(ID_WINDOW_SHAPING));
    ASSERT_NE(shapingWindow, nullptr);
    ASSERT_TRUE(kvtest::eventually([&] { return shapingWindow->IsShownOnScreen(); },
                                   "the shaping window to show"));
    clickButton(shapingWindow->shapingButton);
    ASSERT_TRUE(f->shaping->isRunning()) << "the Start button was not hit";
    EXPECT_EQ(step(), "[7/8]") << "starting shaping does not advance";
    ASSERT_TRUE(kvtest::waitFor([&] { return shapingWindow->energyText->GetLabel() != "--"; }));
    clickButton(shapingWindow->shapingButton);
    EXPECT_FALSE(f->shaping->isRunning());
    EXPECT_EQ(shown(), "[8/8] Congratulations! You have finished this tutorial! You can close "
                       "this window now. Have fun :)");

    clickAt(onCanvas(0, 150));
    EXPECT_EQ(step(), "[8/8]") << "the last step stays";
}

TEST_F(TutorialRun, ClickOnTheDrawingAreaAdvancesTheShapingStep) {
    auto c1 = KV::Atom::create(f->model->findElementByName("C"), {0.0f, 0.0f, 0.0f});
    auto c2 = KV::Atom::create(f->model->findElementByName("C"), {1.3f, 0.0f, 0.0f});
    ASSERT_TRUE(f->model->addAtom(c1));
    ASSERT_TRUE(f->model->addAtom(c2));
    ASSERT_TRUE(f->model->addBond(c1, c2, 2));
    ASSERT_GT(f->model->addFrag(f->model->createHydrogensFrag(), false), 0);
    kvtest::command(ID_HELP_TUTORIAL);
    for (int i = 0; i < 6; ++i) {
        f->model->deselectAll();
        f->model->selectAtom(c1, true);
        f->advanceTutorial();
    }
    ASSERT_EQ(step(), "[7/8]");
    f->model->deselectAll();
    clickAt(onCanvas(0, 200)); // empty space
    EXPECT_EQ(step(), "[8/8]");

    // Closing and reopening starts over.
    kvtest::command(ID_HELP_TUTORIAL);
    EXPECT_FALSE(f->tutorial->isActive());
    kvtest::command(ID_HELP_TUTORIAL);
    EXPECT_EQ(step(), "[1/8]");
}

} // namespace
