// Mouse gestures on the drawing panel of the real main window, driven through the X server the
// way a user's mouse would, and read back from the model, the undo history and the status line.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/uiaction.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"

namespace {

using kvtest::pump;
using kvtest::pumpFor;
using kvtest::statusText;
using kvtest::waitFor;

class CanvasTest : public kvtest::FrameTest {
  protected:
    wxUIActionSimulator sim;
    VulkanCanvas* canvas = nullptr;
    int cx = 0, cy = 0; // centre of the panel, in panel pixels

    void SetUp() override {
        FrameTest::SetUp();
        canvas = f->canvas;
        f->Raise();
        wxSize size = canvas->GetClientSize();
        cx = size.x / 2;
        cy = size.y / 2;
        // A screenshot waits for a frame drawn at the panel's size, so picking knows the size.
        canvas->saveScreenshot(kvtest::tempDir() + "/ready.png");
        sim.MouseMove(canvas->ClientToScreen(wxPoint(1, 1)));
        pumpFor(50);
    }

    void TearDown() override {
        sim.KeyUp(WXK_CONTROL);
        sim.KeyUp(WXK_SHIFT);
        FrameTest::TearDown();
    }

    KV::Model& model() { return *f->model; }

    void moveTo(int x, int y) {
        sim.MouseMove(canvas->ClientToScreen(wxPoint(x, y)));
        pump();
    }

    // Press at one point, pass through the others, release at the last one.
    void gesture(const std::vector<wxPoint>& path, int button = wxMOUSE_BTN_LEFT) {
        moveTo(path.front().x, path.front().y);
        sim.MouseDown(button);
        pumpFor(20);
        for (size_t i = 1; i < path.size(); ++i) {
            moveTo(path[i].x, path[i].y);
            pumpFor(10);
        }
        sim.MouseUp(button);
        pumpFor(30);
    }

    // Clicks on a point; successive clicks on one spot alternate by a few pixels so the toolkit
    // never merges three of them into a triple click.
    void click(int x, int y, int button = wxMOUSE_BTN_LEFT) {
        static int jitter = 3;
        jitter = -jitter;
        gesture({{x + jitter, y}}, button);
    }

    // Clicks and waits until the status line shows the expected text.
    void clickExpect(int x, int y, const std::string& status, int button = wxMOUSE_BTN_LEFT) {
        kvtest::frame()->SetStatusText("");
        click(x, y, button);
        EXPECT_TRUE(waitFor([&] { return statusText() == status; }, 3000))
            << "expected \"" << status << "\", status is \"" << statusText() << "\"";
    }

    // Adds carbon atoms at the given panel points by clicking on empty space.
    void placeAtoms(const std::vector<wxPoint>& points) {
        for (const wxPoint& p : points)
            clickExpect(p.x, p.y, "Added C");
        ASSERT_EQ(model().atoms.size(), points.size());
    }

    size_t entries() { return f->commandProcessor->GetCommands().GetCount(); }
    std::string currentCommand() {
        wxCommand* c = f->commandProcessor->GetCurrentCommand();
        return c ? c->GetName().utf8_string() : "";
    }
};

TEST_F(CanvasTest, BuildEtheneByClicksAndCycleTheBondOrder) {
    const wxPoint a{cx - 60, cy}, b{cx + 60, cy};
    placeAtoms({a, b});
    EXPECT_EQ(currentCommand(), "Add atom");
    clickExpect(a.x, a.y, "Selected C");
    EXPECT_TRUE(model().isSelected(model().atoms[0]));

    clickExpect(b.x, b.y, "Added C-C bond");
    ASSERT_EQ(model().bonds.size(), 1u);
    EXPECT_EQ(currentCommand(), "Add bond");
    clickExpect(b.x, b.y, "C-C order changed to 2");
    EXPECT_EQ(model().bonds[0]->order, 2);
    EXPECT_EQ(currentCommand(), "Change bond order");
    EXPECT_EQ(kvtest::statusFields()[1], "C2");
    EXPECT_EQ(kvtest::statusFields()[4], "Bonds: 1");
    // The selection stays on the first atom while the bond changes.
    EXPECT_EQ(model().getSelectedCount(), 1u);
    EXPECT_TRUE(model().isSelected(model().atoms[0]));

    clickExpect(b.x, b.y, "C-C order changed to 3");
    EXPECT_EQ(model().bonds[0]->order, 3);
    clickExpect(b.x, b.y, "Deleted C-C bond");
    EXPECT_TRUE(model().bonds.empty());
    EXPECT_EQ(currentCommand(), "Delete bond");
    EXPECT_EQ(entries(), 6u);

    ASSERT_TRUE(f->commandProcessor->Undo()); // the bond returns as a triple bond
    ASSERT_EQ(model().bonds.size(), 1u);
    EXPECT_EQ(model().bonds[0]->order, 3);
}

TEST_F(CanvasTest, ClickOnEmptySpaceDeselectsBeforeItAdds) {
    const wxPoint a{cx, cy};
    placeAtoms({a});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(cx + 200, cy + 100, "Deselected all");
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(model().getSelectedCount(), 0u);
    clickExpect(cx + 200, cy + 100, "Added C");
    EXPECT_EQ(model().atoms.size(), 2u);
}

TEST_F(CanvasTest, AtomLimitRefusesTheClick) {
    const_cast<KV::Settings&>(model().settings).maxAtoms = 1;
    placeAtoms({{cx, cy}});
    clickExpect(cx + 150, cy, "Cannot add an atom");
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(entries(), 1u);
    const_cast<KV::Settings&>(model().settings).maxAtoms = 10000;
}

TEST_F(CanvasTest, ClicksOnAtomsSelectExtendAndShrink) {
    const wxPoint a{cx - 200, cy}, b{cx, cy}, c{cx + 200, cy};
    placeAtoms({a, b, c});
    // Ctrl with nothing selected: a plain selection.
    sim.KeyDown(WXK_CONTROL);
    pumpFor(20);
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C to the selection");
    clickExpect(c.x, c.y, "Added C to the selection");
    EXPECT_EQ(model().getSelectedCount(), 3u);
    clickExpect(b.x, b.y, "Removed C from the selection");
    EXPECT_FALSE(model().isSelected(model().atoms[1]));
    sim.KeyUp(WXK_CONTROL);
    pumpFor(20);

    // Two selected, click an unselected one: it alone is selected; no bond is made.
    clickExpect(b.x, b.y, "Selected C");
    EXPECT_EQ(model().getSelectedCount(), 1u);
    EXPECT_TRUE(model().isSelected(model().atoms[1]));
    EXPECT_TRUE(model().bonds.empty());
}

// A chain a-b-c and a lone atom; clicking the one selected atom, or double-clicking any atom
// of the chain, selects the whole chain.
TEST_F(CanvasTest, SelectedAtomClickAndDoubleClickSelectBondedAtoms) {
    const wxPoint a{cx - 200, cy}, b{cx - 60, cy}, c{cx + 80, cy}, lone{cx + 250, cy + 100};
    placeAtoms({a, b, c, lone});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    clickExpect(cx, cy + 200, "Deselected all");
    clickExpect(b.x, b.y, "Selected C");
    clickExpect(c.x, c.y, "Added C-C bond");
    clickExpect(b.x, b.y, "Selected 3 bonded atoms");
    EXPECT_EQ(model().getSelectedCount(), 3u);
    EXPECT_FALSE(model().isSelected(model().atoms[3]));

    clickExpect(cx, cy + 200, "Deselected all");
    f->SetStatusText("");
    moveTo(c.x, c.y);
    sim.MouseDblClick();
    EXPECT_TRUE(waitFor([&] { return statusText() == "Selected 3 bonded atoms"; }, 3000))
        << statusText();
    EXPECT_EQ(model().getSelectedCount(), 3u);
    EXPECT_EQ(model().bonds.size(), 2u);
}

// A press and a release closer than ten pixels are a click; from ten pixels on it is a drag.
TEST_F(CanvasTest, TenPixelsSeparateAClickFromADrag) {
    struct Case {
        int dx, dy;
    };
    const Case cases[] = {{9, 0}, {0, -9}, {6, 7}, {10, 0}, {0, 10}, {6, 8}, {-8, -7}};
    size_t atoms = 0;
    int y = cy - 150;
    for (const Case& k : cases) {
        bool expectClick = std::hypot(k.dx, k.dy) < 10.0;
        f->SetStatusText("");
        gesture({{cx - 300, y}, {cx - 300 + k.dx, y + k.dy}});
        if (expectClick)
            ++atoms;
        pumpFor(50);
        EXPECT_EQ(model().atoms.size(), atoms) << k.dx << "," << k.dy;
        EXPECT_EQ(statusText(), expectClick ? "Added C" : "") << k.dx << "," << k.dy;
        y += 50;
    }
}

TEST_F(CanvasTest, DraggingMovesTheAtomOrTheWholeSelection) {
    const wxPoint a{cx - 200, cy}, b{cx, cy}, c{cx + 200, cy};
    placeAtoms({a, b, c});
    const glm::vec3 a0 = model().atoms[0]->position, b0 = model().atoms[1]->position,
                    c0 = model().atoms[2]->position;

    // An unselected atom moves alone, without a status text or a selection.
    f->SetStatusText("");
    gesture({a, {a.x + 30, a.y - 20}, {a.x + 60, a.y - 40}});
    EXPECT_GT(model().atoms[0]->position.x, a0.x + 0.5f);
    EXPECT_GT(model().atoms[0]->position.y, a0.y + 0.3f);
    EXPECT_EQ(model().atoms[1]->position, b0);
    EXPECT_EQ(statusText(), "");
    EXPECT_FALSE(model().isMultiSelection());
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(entries(), 3u); // dragging is not undoable

    // The moved atom is found where it was dropped.
    clickExpect(a.x + 60, a.y - 40, "Selected C");
    EXPECT_TRUE(model().isSelected(model().atoms[0]));
    sim.KeyDown(WXK_CONTROL);
    pumpFor(20);
    clickExpect(b.x, b.y, "Added C to the selection");
    sim.KeyUp(WXK_CONTROL);
    pumpFor(20);
    const glm::vec3 a1 = model().atoms[0]->position;
    gesture({b, {b.x, b.y + 40}, {b.x, b.y + 80}});
    glm::vec3 moved = model().atoms[1]->position - b0;
    EXPECT_LT(moved.y, -0.5f); // down on screen
    EXPECT_NEAR(glm::length(model().atoms[0]->position - a1 - moved), 0.0f, 1e-4f);
    EXPECT_EQ(model().atoms[2]->position, c0);
}

// Five atoms in a row; rectangles over parts of the row replace, extend or shrink the selection.
TEST_F(CanvasTest, RectangleSelectionWithShiftAndCtrl) {
    std::vector<wxPoint> row;
    for (int i = -2; i <= 2; ++i)
        row.push_back({cx + 150 * i, cy});
    placeAtoms(row);
    auto selected = [&] {
        std::string s;
        for (const auto& atom : model().atoms)
            s += model().isSelected(atom) ? '1' : '0';
        return s;
    };
    auto rect = [&](int from, int to) { // covers atoms from..to
        gesture({{row[size_t(from)].x - 60, cy - 60},
                 {row[size_t(from)].x + 10, cy},
                 {row[size_t(to)].x + 60, cy + 60}});
    };
    f->SetStatusText("");
    rect(0, 1);
    EXPECT_EQ(selected(), "11000");
    rect(3, 3);
    EXPECT_EQ(selected(), "00010"); // no modifier: replaces
    sim.KeyDown(WXK_SHIFT);
    pumpFor(20);
    rect(0, 1);
    sim.KeyUp(WXK_SHIFT);
    pumpFor(20);
    EXPECT_EQ(selected(), "11010"); // Shift: adds
    sim.KeyDown(WXK_CONTROL);
    pumpFor(20);
    rect(1, 3);
    sim.KeyUp(WXK_CONTROL);
    pumpFor(20);
    EXPECT_EQ(selected(), "10000"); // Ctrl: removes
    EXPECT_EQ(statusText(), "");    // selections by dragging say nothing
    EXPECT_EQ(entries(), 5u);
    EXPECT_FALSE(model().isMultiSelection());
}

TEST_F(CanvasTest, FreeFormSelectionFollowsTheOutline) {
    // An L of three atoms; the outline goes round the two lower ones only.
    const wxPoint top{cx - 100, cy - 150}, left{cx - 100, cy}, right{cx + 100, cy};
    placeAtoms({top, left, right});
    kvtest::command(ID_SELECT_FREEFORM);
    ASSERT_TRUE(model().freeFormSelection);
    gesture({{cx - 160, cy - 60},
             {cx + 160, cy - 60},
             {cx + 160, cy + 60},
             {cx - 160, cy + 60},
             {cx - 160, cy - 50}});
    EXPECT_FALSE(model().isSelected(model().atoms[0]));
    EXPECT_TRUE(model().isSelected(model().atoms[1]));
    EXPECT_TRUE(model().isSelected(model().atoms[2]));
    EXPECT_GE(model().selectionPoints.size(), 5u);

    // A rectangle over the same corners would have taken the top atom as well.
    sim.KeyDown(WXK_SHIFT);
    pumpFor(20);
    gesture({{cx - 160, cy - 200}, {cx - 40, cy - 200}, {cx - 40, cy - 100}, {cx - 160, cy - 100}});
    sim.KeyUp(WXK_SHIFT);
    pumpFor(20);
    EXPECT_EQ(model().getSelectedCount(), 3u);
    kvtest::command(ID_SELECT_FREEFORM);
}

TEST_F(CanvasTest, RightClickDeletesTheAtomUnderThePointer) {
    const wxPoint a{cx - 60, cy}, b{cx + 60, cy};
    placeAtoms({a, b});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    const KV::AtomPtr kept = model().atoms[1];
    clickExpect(a.x, a.y, "Deleted C", wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(model().atoms, KV::AtomVector{kept});
    EXPECT_TRUE(model().bonds.empty());
    EXPECT_EQ(model().getSelectedCount(), 0u); // a deleted atom leaves the selection
    EXPECT_EQ(currentCommand(), "Delete atom(s)");

    // On empty space nothing happens.
    f->SetStatusText("");
    click(cx, cy + 150, wxMOUSE_BTN_RIGHT);
    pumpFor(100);
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(model().atoms.size(), 1u);

    ASSERT_TRUE(f->commandProcessor->Undo());
    EXPECT_EQ(model().atoms.size(), 2u);
    EXPECT_EQ(model().bonds.size(), 1u);
}

// While the left button is held the right button does nothing, neither its press nor its release.
TEST_F(CanvasTest, SecondButtonIsIgnoredWhileOneIsHeld) {
    const wxPoint a{cx, cy};
    placeAtoms({a});
    f->SetStatusText("");
    moveTo(a.x, a.y);
    sim.MouseDown(wxMOUSE_BTN_LEFT);
    pumpFor(20);
    sim.MouseDown(wxMOUSE_BTN_RIGHT);
    pumpFor(20);
    sim.MouseUp(wxMOUSE_BTN_RIGHT);
    pumpFor(20);
    sim.MouseUp(wxMOUSE_BTN_LEFT);
    EXPECT_TRUE(waitFor([&] { return statusText() == "Selected C"; }, 3000)) << statusText();
    EXPECT_EQ(model().atoms.size(), 1u);
}

// Moving the view: a right drag pans the molecule with the pointer, a Shift right drag and a
// middle drag turn it, and none of them changes the molecule itself.
TEST_F(CanvasTest, RightAndMiddleDragsMoveTheView) {
    const wxPoint a{cx, cy}, b{cx + 100, cy};
    placeAtoms({a, b});
    const glm::vec3 before = model().atoms[0]->position;
    gesture({a, {a.x + 40, a.y + 20}, {a.x + 80, a.y + 40}}, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(model().atoms[0]->position, before);
    clickExpect(a.x + 80, a.y + 40, "Selected C");
    EXPECT_TRUE(model().isSelected(model().atoms[0]));
    clickExpect(cx - 300, cy - 200, "Deselected all");

    // A quarter turn about the vertical axis puts both atoms on the line of sight.
    const int quarter = std::min(canvas->GetClientSize().x, canvas->GetClientSize().y) / 4;
    gesture({{cx, cy + 200}, {cx + quarter / 2, cy + 200}, {cx + quarter, cy + 200}},
            wxMOUSE_BTN_MIDDLE);
    clickExpect(b.x + 80, b.y + 40, "Added C"); // where b was drawn there is nothing now
    EXPECT_EQ(model().atoms.size(), 3u);
    EXPECT_EQ(model().atoms[0]->position, before);
}

// The wheel zooms about the centre of the panel: an atom right of the centre is drawn further
// right after zooming in, and found there.
TEST_F(CanvasTest, WheelZoomsTheView) {
    placeAtoms({{cx + 150, cy}});
    auto wheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(canvas);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        canvas->ProcessWindowEvent(event);
        pumpFor(50);
    };
    wheel(-240); // two notches in: 1.3 squared larger
    clickExpect(cx + 253, cy, "Selected C");
    clickExpect(cx + 150, cy + 150, "Deselected all");
    wheel(240);
    clickExpect(cx + 150, cy, "Selected C");
}

// Losing the mouse capture ends a gesture without a click or a drag result.
TEST_F(CanvasTest, CaptureLossEndsTheGesture) {
    placeAtoms({{cx, cy}});
    f->SetStatusText("");
    moveTo(cx - 100, cy - 100);
    sim.MouseDown();
    pumpFor(20);
    moveTo(cx + 100, cy + 100);
    pumpFor(20);
    ASSERT_TRUE(model().isMultiSelection());
    wxMouseCaptureLostEvent lost(canvas->GetId());
    lost.SetEventObject(canvas);
    canvas->ProcessWindowEvent(lost);
    EXPECT_FALSE(model().isMultiSelection());
    if (canvas->HasCapture()) // the toolkit had not really lost it
        canvas->ReleaseMouse();
    moveTo(cx - 100, cy - 100);
    sim.MouseUp();
    pumpFor(100);
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(statusText(), "");
}

// An atom that leaves the model while the button is held is not selected by the release.
TEST_F(CanvasTest, AtomUndoneDuringAPressIsNotSelected) {
    placeAtoms({{cx, cy}});
    f->SetStatusText("");
    moveTo(cx, cy);
    sim.MouseDown();
    pumpFor(20);
    ASSERT_TRUE(f->commandProcessor->Undo());
    sim.MouseUp();
    pumpFor(100);
    EXPECT_TRUE(model().atoms.empty());
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(statusText(), "");
}

// Ethene the way a user builds it, then hydrogens, undo and redo through the Edit menu.
TEST_F(CanvasTest, EtheneHydrogensUndoAndRedo) {
    const wxPoint a{cx - 45, cy}, b{cx + 45, cy};
    placeAtoms({a, b});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    clickExpect(b.x, b.y, "C-C order changed to 2");
    kvtest::command(ID_TOOL_HYDROGENATE);
    EXPECT_EQ(statusText(), "Added 4 hydrogens");
    EXPECT_EQ(kvtest::statusFields()[1], "C2H4");
    EXPECT_NE(kvtest::menuLabel(wxID_UNDO).find("Add hydrogens"), std::string::npos);

    kvtest::command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Add hydrogens");
    kvtest::command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Change bond order");
    EXPECT_EQ(model().bonds[0]->order, 1);
    EXPECT_NE(kvtest::menuLabel(wxID_REDO).find("Change bond order"), std::string::npos);
    kvtest::command(wxID_REDO);
    kvtest::command(wxID_REDO);
    EXPECT_EQ(statusText(), "Redid Add hydrogens");
    EXPECT_EQ(kvtest::statusFields()[1], "C2H4");
    EXPECT_EQ(model().bonds[0]->order, 2);
}

// Editing by mouse while shaping moves the atoms: the drag, the bond and the deletion all land,
// and the molecule keeps moving until shaping stops.
TEST_F(CanvasTest, EditingWhileShapingRuns) {
    const wxPoint a{cx - 70, cy}, b{cx + 70, cy}, c{cx, cy - 150};
    placeAtoms({a, b, c});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    clickExpect(cx - 300, cy + 200, "Deselected all");
    kvtest::command(ID_TOOL_SHAPING);
    ASSERT_EQ(statusText(), "Shaping started");
    // Shaping moves the atoms under the model's lock, so they are read under it here.
    auto position = [&](size_t i) {
        std::lock_guard lock(model().mutex);
        return model().atoms[i]->position;
    };
    const glm::vec3 start = position(0);
    ASSERT_TRUE(waitFor([&] { return position(0) != start; }, 5000));

    // The unbonded atom does not move by shaping, so it is still where it was drawn.
    gesture({c, {c.x, c.y - 20}, {c.x, c.y - 40}});
    EXPECT_GT(position(2).y, 0.5f);
    clickExpect(c.x, c.y - 40, "Selected C");
    clickExpect(cx - 300, cy + 200, "Deselected all");
    clickExpect(c.x, c.y - 40, "Deleted C", wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(model().atoms.size(), 2u);
    pumpFor(200);

    kvtest::command(ID_TOOL_SHAPING);
    EXPECT_EQ(statusText(), "Shaping stopped");
    EXPECT_EQ(model().bonds.size(), 1u);
}

TEST_F(CanvasTest, SizeChangesReachTheMainWindow) {
    int seen = 0;
    auto count = [&](wxCommandEvent& event) {
        EXPECT_EQ(event.GetId(), 0);
        ++seen;
        event.Skip();
    };
    f->Bind(EVT_CANVAS_SIZE, count);
    wxSize size = f->GetSize();
    f->SetSize(wxSize(size.x - 100, size.y - 80));
    EXPECT_TRUE(waitFor([&] { return seen > 0; }, 3000));
    f->Unbind(EVT_CANVAS_SIZE, count);
    f->SetSize(size);
    pumpFor(100);
}

// The screenshot is the drawn panel: its size, the background colour and an atom in the middle.
TEST_F(CanvasTest, ScreenshotHoldsThePicture) {
    placeAtoms({{cx, cy}});
    pumpFor(100);
    for (const char* ext : {"png", "bmp"}) {
        const std::string path = kvtest::tempDir() + "/shot." + ext;
        ASSERT_TRUE(canvas->saveScreenshot(path));
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path))) << ext;
        EXPECT_EQ(image.GetSize(), canvas->GetClientSize()) << ext;
        // Default background (0, 1, 1) in a corner, something else on the atom.
        EXPECT_EQ(image.GetRed(5, 5), 0);
        EXPECT_EQ(image.GetGreen(5, 5), 255);
        EXPECT_EQ(image.GetBlue(5, 5), 255);
        EXPECT_FALSE(image.GetRed(cx, cy) == 0 && image.GetGreen(cx, cy) == 255 &&
                     image.GetBlue(cx, cy) == 255);
    }
    // A directory that does not exist cannot take the file.
    wxLogNull quiet;
    EXPECT_FALSE(canvas->saveScreenshot(kvtest::tempDir() + "/missing/shot.png"));
}

} // namespace
