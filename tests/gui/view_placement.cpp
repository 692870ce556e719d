// Where molecules from outside land and what Fit frames: the part of the drawing that the tool
// windows leave free.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "model/Snapshot.h"
#include "ui/Frame.h"
#include "ui/FrameChemistry.h"
#include "ui/ToolWindowLayout.h"

namespace {

using kvtest::command;
using kvtest::statusText;

TEST(UncoveredArea, TheLargestFreePartOfTheCanvas) {
    const wxRect canvas(0, 0, 1000, 600);
    struct Case {
        const char* what;
        std::vector<wxRect> covers;
        wxRect expected;
    };
    const Case cases[] = {
        {"nothing over it", {}, canvas},
        {"a window beside it", {wxRect(1010, 0, 200, 300)}, canvas},
        {"a strip on the right", {wxRect(700, -20, 400, 700)}, wxRect(0, 0, 700, 600)},
        {"a corner, wider free part", {wxRect(800, 0, 200, 200)}, wxRect(0, 0, 800, 600)},
        {"a strip on the right and one at the bottom",
         {wxRect(850, 0, 150, 600), wxRect(0, 450, 300, 150)},
         wxRect(0, 0, 850, 450)},
        {"windows at three corners",
         {wxRect(0, 0, 200, 150), wxRect(800, 0, 200, 150), wxRect(0, 450, 200, 150)},
         wxRect(200, 0, 600, 600)},
        {"too little left to frame anything", {wxRect(0, 0, 900, 600)}, canvas},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uncoveredArea(canvas, c.covers), c.expected) << c.what;
}

class ViewPlacement : public kvtest::FrameTest {
  protected:
    // The middle of the free part of the drawing, in the molecule's space.
    glm::vec3 middleOfView() {
        const wxRect area = visibleCanvasArea(f->canvas, f->windows);
        return f->canvas->modelPointAt({float(area.GetLeft()) + 0.5f * float(area.GetWidth()),
                                        float(area.GetTop()) + 0.5f * float(area.GetHeight())});
    }

    static glm::vec3 middleOf(const std::vector<glm::vec3>& points) {
        glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
        for (const glm::vec3& p : points) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
        return 0.5f * (low + high);
    }

    std::vector<glm::vec3> positions(size_t from = 0) {
        const std::vector<glm::vec3> all = KV::takePositions(*f->model).positions;
        return std::vector<glm::vec3>(all.begin() + long(from), all.end());
    }

    void insert(const std::string& path) {
        wxCommandEvent event(EVT_INSERT);
        event.SetString(wxString::FromUTF8(path));
        f->OnInsert(event);
        kvtest::pump();
    }

    // A straight chain of carbons along x, far from the origin, as another program writes it.
    std::string chainXyz(int atoms) {
        std::string text = std::to_string(atoms) + "\nchain\n";
        for (int i = 0; i < atoms; ++i)
            text += "C " + std::to_string(60.0 + 1.5 * i) + " 25.0 -7.0\n";
        const std::string path = kvtest::tempDir() + "/chain.xyz";
        kvtest::writeFile(path, text);
        return path;
    }

    void showElements() {
        f->showWindow(ID_WINDOW_ELEMENTS, true);
        kvtest::pump();
        ASSERT_NE(f->getWindow(ID_WINDOW_ELEMENTS), nullptr);
        ASSERT_NE(visibleCanvasArea(f->canvas, f->windows),
                  wxRect(wxPoint(0, 0), f->canvas->GetClientSize()))
            << "the Elements window should cover part of the drawing";
    }
};

// Another program's file lands at the middle of what is free of the view (its own coordinates
// put it far away), and a second copy lands clear of the first; a Korvane file keeps the paste
// offset.
TEST_F(ViewPlacement, AnotherProgramsFileLandsAtTheMiddleOfTheFreeView) {
    showElements();
    const std::string path = chainXyz(6);
    insert(path);
    ASSERT_EQ(f->model->atoms.size(), 6u);
    const glm::vec3 middle = middleOfView();
    const glm::vec3 placed = middleOf(positions());
    EXPECT_NEAR(placed.x, middle.x, 1e-3f);
    EXPECT_NEAR(placed.y, middle.y, 1e-3f);

    insert(path);
    ASSERT_EQ(f->model->atoms.size(), 12u);
    const std::vector<glm::vec3> both = positions();
    float closest = std::numeric_limits<float>::infinity();
    for (size_t i = 6; i < 12; ++i)
        for (size_t j = 0; j < 6; ++j)
            closest = std::min(closest, glm::distance(both[i], both[j]));
    EXPECT_GE(closest, 3.0f - 1e-4f);
}

TEST_F(ViewPlacement, AKorvaneFileKeepsThePasteOffset) {
    showElements();
    const std::string path = kvtest::fixture("ethanol.kv");
    f->loadFile(path, true);
    const std::vector<glm::vec3> asWritten = positions();
    ASSERT_FALSE(asWritten.empty());
    const glm::vec3 offset = f->model->pasteOffset;
    insert(path);
    const std::vector<glm::vec3> inserted = positions(asWritten.size());
    ASSERT_EQ(inserted.size(), asWritten.size());
    for (size_t i = 0; i < inserted.size(); ++i)
        EXPECT_EQ(inserted[i], asWritten[i] + offset) << i;
}

// Molecules set aside from the ones already there may reach beyond the free part of the view:
// the view then frames them all in it.
TEST_F(ViewPlacement, MoleculesSetAsideBeyondTheFreeViewAreBroughtIntoIt) {
    showElements();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(f->chemistry->pasteText("Cn1cnc2c1c(=O)n(C)c(=O)n2C"));
        ASSERT_TRUE(kvtest::waitFor([&] { return !f->chemistry->isBusy(); }));
        kvtest::pump();
    }
    ASSERT_EQ(f->model->atoms.size(), 72u);
    const wxRect area = visibleCanvasArea(f->canvas, f->windows);
    EXPECT_TRUE(f->canvas->showsInArea(positions(), area, 0.5f));
    // The whole drawing would not have held them at the start view's size.
    EXPECT_GT(glm::distance(positions()[0], positions()[48]), 15.0f);
}

// Fit with a tool window over part of the drawing frames the molecule in the free part.
TEST_F(ViewPlacement, FitFramesTheMoleculeInThePartTheToolWindowsLeaveFree) {
    const std::string path = chainXyz(20);
    f->loadFile(path, true);
    ASSERT_EQ(f->model->atoms.size(), 20u);
    showElements();
    command(ID_VIEW_FIT);
    EXPECT_EQ(statusText(), "Fitted view");
    // The molecule's middle is under the middle of the free part (the view is not turned, so
    // only depth separates the two points).
    const glm::vec3 middle = middleOfView();
    const glm::vec3 molecule = middleOf(positions());
    EXPECT_NEAR(molecule.x, middle.x, 0.05f);
    EXPECT_NEAR(molecule.y, middle.y, 0.05f);
}

} // namespace
