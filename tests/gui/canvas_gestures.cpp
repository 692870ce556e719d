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
#include "shaping/Shaping.h"

namespace {

using kvtest::pump;
using kvtest::statusText;
using kvtest::waitFor;

// The tests run on displays with and without a scale factor (GDK_SCALE); all positions are the
// toolkit's pixels, as a user's pointer gives them.
class CanvasTest : public kvtest::FrameTest {
  protected:
    wxUIActionSimulator sim;
    VulkanCanvas* canvas = nullptr;
    int cx = 0, cy = 0; // centre of the panel, in panel pixels
    double k = 1.0;     // shrinks the test layouts on a panel smaller than 700 x 480

    void SetUp() override {
        FrameTest::SetUp();
        canvas = f->canvas;
        // With a scale factor the usual window size may reach past the screen, where the pointer
        // cannot go.
        const wxRect screen = wxGetClientDisplayRect();
        const wxRect rect = f->GetRect();
        if (!screen.Contains(rect)) {
            f->SetSize(screen.x, screen.y, std::min(rect.width, screen.width),
                       std::min(rect.height, screen.height));
            waitFor([&] { return screen.Contains(f->GetScreenRect()); }, 3000);
            pump();
        }
        f->Raise();
        wxSize size = canvas->GetClientSize();
        cx = size.x / 2;
        cy = size.y / 2;
        k = std::min({1.0, size.x / 700.0, size.y / 480.0});
        // A screenshot waits for a frame drawn at the panel's size, so picking knows the size.
        canvas->saveScreenshot(kvtest::tempDir() + "/ready.png");
        kvtest::movePointer(sim, canvas->ClientToScreen(wxPoint(1, 1)));
    }

    void TearDown() override {
        sim.KeyUp(WXK_CONTROL);
        sim.KeyUp(WXK_SHIFT);
        FrameTest::TearDown();
    }

    KV::Model& model() { return *f->model; }

    // A layout length, and a point of the layout relative to the panel's centre.
    int u(int length) const { return int(std::lround(length * k)); }
    wxPoint at(int dx, int dy) const { return {cx + u(dx), cy + u(dy)}; }
    double scale() const { return canvas->GetContentScaleFactor(); }
    // Where a model point is drawn in the start view: the longer panel side spans 20 units.
    wxPoint drawnAt(glm::vec3 p) const {
        const wxSize size = canvas->GetClientSize();
        const double perUnit = std::max(size.x, size.y) / 20.0;
        return {cx + int(std::lround(p.x * perUnit)), cy - int(std::lround(p.y * perUnit))};
    }

    // Positions read under the model's lock, as shaping may be moving them.
    glm::vec3 position(size_t i) {
        std::lock_guard lock(model().mutex);
        return model().atoms[i]->position;
    }

    void moveTo(int x, int y) { kvtest::movePointer(sim, canvas->ClientToScreen(wxPoint(x, y))); }

    // Press at one point, pass through the others, release at the last one.
    void gesture(const std::vector<wxPoint>& path, int button = wxMOUSE_BTN_LEFT) {
        moveTo(path.front().x, path.front().y);
        kvtest::pressButton(sim, button);
        // On a busy machine motions may still be on their way, and the toolkit merges motions
        // that queue up: a selection takes in each corner of the path before the next move, so
        // an outline keeps its shape, and reaches the end of the path before the release.
        for (size_t i = 1; i < path.size(); ++i) {
            moveTo(path[i].x, path[i].y);
            if (model().isMultiSelection()) {
                const glm::vec2 corner = canvas->screenToUnit(glm::vec2(path[i].x, path[i].y));
                waitFor(
                    [&] {
                        return !model().selectionPoints.empty() &&
                               glm::length(model().selectionPoints.back() - corner) < 1e-4f;
                    },
                    2000);
            }
        }
        kvtest::releaseButton(sim, button);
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

// Ethene by mouse: each atom appears under its click and is found there again, at any scale.
TEST_F(CanvasTest, BuildEtheneByClicksAndCycleTheBondOrder) {
    const wxPoint a = at(-60, 0), b = at(60, 0);
    placeAtoms({a, b});
    EXPECT_EQ(currentCommand(), "Add atom");
    // Drawn under the clicks: the two atoms lie symmetrically about the origin, the panel's
    // centre, and one click to the right of the second one is empty space.
    EXPECT_NEAR(position(0).x, -position(1).x, 0.05f);
    EXPECT_NEAR(position(0).y, 0.0f, 0.05f);
    EXPECT_LT(position(0).x, -0.5f);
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
    const wxPoint a = at(0, 0);
    placeAtoms({a});
    clickExpect(a.x, a.y, "Selected C");
    const wxPoint empty = at(200, 100);
    clickExpect(empty.x, empty.y, "Deselected all");
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(model().getSelectedCount(), 0u);
    clickExpect(empty.x, empty.y, "Added C");
    EXPECT_EQ(model().atoms.size(), 2u);
}

TEST_F(CanvasTest, AtomLimitRefusesTheClick) {
    const_cast<KV::Settings&>(model().settings).maxAtoms = 1;
    placeAtoms({at(0, 0)});
    clickExpect(at(150, 0).x, cy, "Cannot add an atom");
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(entries(), 1u);
    const_cast<KV::Settings&>(model().settings).maxAtoms = 10000;
}

TEST_F(CanvasTest, ClicksOnAtomsSelectExtendAndShrink) {
    const wxPoint a = at(-200, 0), b = at(0, 0), c = at(200, 0);
    placeAtoms({a, b, c});
    // Ctrl with nothing selected: a plain selection.
    kvtest::pressKey(sim, WXK_CONTROL);
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C to the selection");
    clickExpect(c.x, c.y, "Added C to the selection");
    EXPECT_EQ(model().getSelectedCount(), 3u);
    clickExpect(b.x, b.y, "Removed C from the selection");
    EXPECT_FALSE(model().isSelected(model().atoms[1]));
    kvtest::releaseKey(sim, WXK_CONTROL);

    // Two selected, click an unselected one: it alone is selected; no bond is made.
    clickExpect(b.x, b.y, "Selected C");
    EXPECT_EQ(model().getSelectedCount(), 1u);
    EXPECT_TRUE(model().isSelected(model().atoms[1]));
    EXPECT_TRUE(model().bonds.empty());
}

// A chain a-b-c and a lone atom; clicking the one selected atom, or double-clicking any atom
// of the chain, selects the whole chain.
TEST_F(CanvasTest, SelectedAtomClickAndDoubleClickSelectBondedAtoms) {
    const wxPoint a = at(-200, 0), b = at(-60, 0), c = at(80, 0), lone = at(250, 100);
    const wxPoint empty = at(0, 180);
    placeAtoms({a, b, c, lone});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    clickExpect(empty.x, empty.y, "Deselected all");
    clickExpect(b.x, b.y, "Selected C");
    clickExpect(c.x, c.y, "Added C-C bond");
    clickExpect(b.x, b.y, "Selected 3 bonded atoms");
    EXPECT_EQ(model().getSelectedCount(), 3u);
    EXPECT_FALSE(model().isSelected(model().atoms[3]));

    clickExpect(empty.x, empty.y, "Deselected all");
    f->SetStatusText("");
    moveTo(c.x, c.y);
    sim.MouseDblClick();
    EXPECT_TRUE(waitFor([&] { return statusText() == "Selected 3 bonded atoms"; }, 3000))
        << statusText();
    EXPECT_EQ(model().getSelectedCount(), 3u);
    EXPECT_EQ(model().bonds.size(), 2u);
}

// A press is a click while the pointer stays closer than ten pixels to where it was pressed;
// from ten pixels on it is a drag, even when the release comes back close to the press.
TEST_F(CanvasTest, TenPixelsSeparateAClickFromADrag) {
    struct Case {
        std::vector<wxPoint> path; // offsets from the press, in pixels; the last is the release
        bool click;
    };
    const Case cases[] = {
        {{{9, 0}}, true},
        {{{0, -9}}, true},
        {{{6, 7}}, true},
        {{{4, 4}, {-6, -7}, {3, 0}}, true}, // wanders, but never ten pixels away
        {{{10, 0}}, false},
        {{{0, 10}}, false},
        {{{6, 8}}, false},
        {{{-8, -7}}, false},
        {{{0, 12}, {0, 0}}, false}, // out and back: a drag
        {{{40, 30}, {2, 1}}, false},
    };
    size_t atoms = 0;
    int y = -180;
    for (const Case& c : cases) {
        const wxPoint press = at(-300, y);
        std::vector<wxPoint> path = {press};
        for (const wxPoint& d : c.path)
            path.push_back(press + d);
        f->SetStatusText("");
        gesture(path);
        if (c.click)
            ++atoms;
        pump();
        const wxPoint last = c.path.back();
        EXPECT_EQ(model().atoms.size(), atoms) << last.x << "," << last.y;
        EXPECT_EQ(statusText(), c.click ? "Added C" : "") << last.x << "," << last.y;
        y += 40;
    }
}

// A rectangle or an outline that ends where it began is a selection, never a new atom; a right
// drag that comes back to an atom pans the view and deletes nothing.
TEST_F(CanvasTest, GesturesThatReturnToTheirStartAreDrags) {
    const wxPoint a = at(0, 0);
    placeAtoms({a});
    for (bool freeForm : {false, true}) {
        SCOPED_TRACE(freeForm ? "free-form" : "rectangle");
        if (model().freeFormSelection != freeForm)
            kvtest::command(ID_SELECT_FREEFORM);
        f->SetStatusText("");
        const wxPoint start = at(-100, -100);
        gesture({start, at(100, -100), at(100, 100), at(-100, 100), start + wxPoint(2, 1)});
        EXPECT_EQ(model().atoms.size(), 1u);
        EXPECT_EQ(entries(), 1u);
        EXPECT_EQ(statusText(), "");
        // The outline went round the atom; the rectangle spans (almost) nothing.
        EXPECT_EQ(model().isSelected(model().atoms[0]), freeForm);
        kvtest::command(ID_SELECT_ALL_DE);
    }
    kvtest::command(ID_SELECT_FREEFORM);
    ASSERT_FALSE(model().freeFormSelection);

    gesture({a, a + wxPoint(30, 0), a + wxPoint(1, 0)}, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(entries(), 1u);
}

// Dragging moves one atom, or the whole selection when the dragged atom is selected; the moved
// atoms are drawn where they were dropped.
TEST_F(CanvasTest, DraggingMovesTheAtomOrTheWholeSelection) {
    const wxPoint a = at(-200, 0), b = at(0, 0), c = at(200, 0);
    placeAtoms({a, b, c});
    const glm::vec3 a0 = position(0), b0 = position(1), c0 = position(2);

    // An unselected atom moves alone, without a status text or a selection.
    f->SetStatusText("");
    const wxPoint dropped = a + wxPoint(u(60), -u(40));
    gesture({a, a + wxPoint(u(30), -u(20)), dropped});
    EXPECT_GT(position(0).x, a0.x + 0.5f);
    EXPECT_GT(position(0).y, a0.y + 0.3f);
    EXPECT_EQ(position(1), b0);
    EXPECT_EQ(statusText(), "");
    EXPECT_FALSE(model().isMultiSelection());
    EXPECT_EQ(model().getSelectedCount(), 0u);

    // The moved atom is found where it was dropped, and it stayed under the pointer: it moved
    // as far as a new atom placed by the same distance lies from the first one.
    clickExpect(dropped.x, dropped.y, "Selected C");
    EXPECT_TRUE(model().isSelected(model().atoms[0]));
    kvtest::pressKey(sim, WXK_CONTROL);
    clickExpect(b.x, b.y, "Added C to the selection");
    kvtest::releaseKey(sim, WXK_CONTROL);
    const glm::vec3 a1 = position(0);
    gesture({b, b + wxPoint(0, u(40)), b + wxPoint(0, u(80))});
    glm::vec3 moved = position(1) - b0;
    EXPECT_LT(moved.y, -0.5f); // down on screen
    EXPECT_NEAR(glm::length(position(0) - a1 - moved), 0.0f, 1e-4f);
    EXPECT_EQ(position(2), c0);

    // Same pointer travel, same distance in the model, whatever moved.
    clickExpect(cx, at(0, 180).y, "Deselected all");
    clickExpect(c.x, c.y + u(80), "Added C");
    EXPECT_NEAR(glm::length(position(3) - c0), glm::length(moved), 0.05f);
}

// Each drag that moved atoms is one history entry "Move atom(s)"; undo puts the atoms back
// exactly, redo moves them again, and the Edit menu names the step.
TEST_F(CanvasTest, DragsAreUndoableMoves) {
    const wxPoint a = at(-150, 0), b = at(0, 0), c = at(150, 0);
    placeAtoms({a, b, c});
    const glm::vec3 a0 = position(0), b0 = position(1), c0 = position(2);

    gesture({a, a + wxPoint(u(40), u(30)), a + wxPoint(u(70), u(60))});
    EXPECT_EQ(entries(), 4u);
    EXPECT_EQ(currentCommand(), "Move atom(s)");
    const glm::vec3 a1 = position(0);
    EXPECT_GT(glm::length(a1 - a0), 0.5f);
    EXPECT_NE(kvtest::menuLabel(wxID_UNDO).find("Move atom(s)"), std::string::npos);

    kvtest::command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Move atom(s)");
    EXPECT_EQ(position(0), a0);
    EXPECT_NE(kvtest::menuLabel(wxID_REDO).find("Move atom(s)"), std::string::npos);
    kvtest::command(wxID_REDO);
    EXPECT_EQ(statusText(), "Redid Move atom(s)");
    EXPECT_EQ(position(0), a1);

    // Two selected atoms dragged together are one step.
    kvtest::command(wxID_SELECTALL);
    clickExpect(c.x, c.y, "Selected 1 bonded atoms");
    kvtest::pressKey(sim, WXK_CONTROL);
    clickExpect(b.x, b.y, "Added C to the selection");
    kvtest::releaseKey(sim, WXK_CONTROL);
    gesture({b, b + wxPoint(0, -u(30)), b + wxPoint(0, -u(60))});
    EXPECT_EQ(entries(), 5u);
    const glm::vec3 b1 = position(1), c1 = position(2);
    EXPECT_GT(b1.y, b0.y + 0.5f);
    kvtest::command(wxID_UNDO);
    EXPECT_EQ(position(1), b0);
    EXPECT_EQ(position(2), c0);
    EXPECT_EQ(position(0), a1);
    kvtest::command(wxID_REDO);
    EXPECT_EQ(position(1), b1);
    EXPECT_EQ(position(2), c1);

    // Moving nothing adds nothing: a click on an atom that wavered a few pixels leaves it where
    // it was, and so does a drag back to the press point.
    kvtest::command(ID_SELECT_ALL_DE);
    const wxPoint a2 = a + wxPoint(u(70), u(60));
    f->SetStatusText("");
    gesture({a2, a2 + wxPoint(5, 3), a2 + wxPoint(3, 2)});
    EXPECT_EQ(statusText(), "Selected C");
    EXPECT_EQ(position(0), a1);
    gesture({a2, a2 + wxPoint(u(50), 0), a2});
    EXPECT_NEAR(glm::length(position(0) - a1), 0.0f, 1e-4f);
    EXPECT_EQ(entries(), 5u);
}

// An atom that leaves the model during its drag (an undo while the button is held) is neither
// moved by the history nor selected.
TEST_F(CanvasTest, AtomThatLeavesDuringItsDragIsLeftAlone) {
    const wxPoint a = at(0, 0), b = at(150, 0);
    placeAtoms({a, b});
    f->SetStatusText("");
    moveTo(a.x, a.y);
    kvtest::pressButton(sim);
    moveTo(a.x + u(30), a.y);
    ASSERT_TRUE(f->commandProcessor->Undo()); // takes the second atom away
    ASSERT_TRUE(f->commandProcessor->Undo()); // and the dragged one
    moveTo(a.x + u(60), a.y);
    kvtest::releaseButton(sim);
    EXPECT_TRUE(model().atoms.empty());
    EXPECT_EQ(f->commandProcessor->GetCurrentCommand(), nullptr);
    EXPECT_EQ(entries(), 2u); // the two undone additions, nothing else
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(statusText(), "");
}

// Five atoms in a row; rectangles over parts of the row replace, extend or shrink the selection.
TEST_F(CanvasTest, RectangleSelectionWithShiftAndCtrl) {
    std::vector<wxPoint> row;
    for (int i = -2; i <= 2; ++i)
        row.push_back(at(150 * i, 0));
    placeAtoms(row);
    auto selected = [&] {
        std::string s;
        for (const auto& atom : model().atoms)
            s += model().isSelected(atom) ? '1' : '0';
        return s;
    };
    auto rect = [&](int from, int to) { // covers atoms from..to
        gesture({{row[size_t(from)].x - u(60), cy - u(60)},
                 {row[size_t(from)].x + u(10), cy},
                 {row[size_t(to)].x + u(60), cy + u(60)}});
    };
    f->SetStatusText("");
    rect(0, 1);
    EXPECT_EQ(selected(), "11000");
    rect(3, 3);
    EXPECT_EQ(selected(), "00010"); // no modifier: replaces
    kvtest::pressKey(sim, WXK_SHIFT);
    rect(0, 1);
    kvtest::releaseKey(sim, WXK_SHIFT);
    EXPECT_EQ(selected(), "11010"); // Shift: adds
    kvtest::pressKey(sim, WXK_CONTROL);
    rect(1, 3);
    kvtest::releaseKey(sim, WXK_CONTROL);
    EXPECT_EQ(selected(), "10000"); // Ctrl: removes
    EXPECT_EQ(statusText(), "");    // selections by dragging say nothing
    EXPECT_EQ(entries(), 5u);
    EXPECT_FALSE(model().isMultiSelection());
}

TEST_F(CanvasTest, FreeFormSelectionFollowsTheOutline) {
    // An L of three atoms; the outline goes round the two lower ones only.
    const wxPoint top = at(-100, -150), left = at(-100, 0), right = at(100, 0);
    placeAtoms({top, left, right});
    kvtest::command(ID_SELECT_FREEFORM);
    ASSERT_TRUE(model().freeFormSelection);
    gesture({at(-160, -60), at(160, -60), at(160, 60), at(-160, 60), at(-160, -50)});
    EXPECT_FALSE(model().isSelected(model().atoms[0]));
    EXPECT_TRUE(model().isSelected(model().atoms[1]));
    EXPECT_TRUE(model().isSelected(model().atoms[2]));
    EXPECT_GE(model().selectionPoints.size(), 5u);

    // A rectangle over the same corners would have taken the top atom as well.
    kvtest::pressKey(sim, WXK_SHIFT);
    gesture({at(-160, -200), at(-40, -200), at(-40, -100), at(-160, -100)});
    kvtest::releaseKey(sim, WXK_SHIFT);
    EXPECT_EQ(model().getSelectedCount(), 3u);
    kvtest::command(ID_SELECT_FREEFORM);
}

TEST_F(CanvasTest, RightClickDeletesTheAtomUnderThePointer) {
    const wxPoint a = at(-60, 0), b = at(60, 0);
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
    click(cx, at(0, 150).y, wxMOUSE_BTN_RIGHT);
    pump();
    EXPECT_EQ(statusText(), "");
    EXPECT_EQ(model().atoms.size(), 1u);

    ASSERT_TRUE(f->commandProcessor->Undo());
    EXPECT_EQ(model().atoms.size(), 2u);
    EXPECT_EQ(model().bonds.size(), 1u);
}

// While the left button is held the right button does nothing, neither its press nor its release.
TEST_F(CanvasTest, SecondButtonIsIgnoredWhileOneIsHeld) {
    const wxPoint a = at(0, 0);
    placeAtoms({a});
    f->SetStatusText("");
    moveTo(a.x, a.y);
    kvtest::pressButton(sim, wxMOUSE_BTN_LEFT);
    kvtest::pressButton(sim, wxMOUSE_BTN_RIGHT);
    kvtest::releaseButton(sim, wxMOUSE_BTN_RIGHT);
    kvtest::releaseButton(sim, wxMOUSE_BTN_LEFT);
    EXPECT_TRUE(waitFor([&] { return statusText() == "Selected C"; }, 3000)) << statusText();
    EXPECT_EQ(model().atoms.size(), 1u);
}

// Moving the view: a right drag pans the molecule with the pointer, a Shift right drag and a
// middle drag turn it, and none of them changes the molecule itself.
TEST_F(CanvasTest, RightAndMiddleDragsMoveTheView) {
    const wxPoint a = at(0, 0), b = at(100, 0);
    placeAtoms({a, b});
    const glm::vec3 before = position(0);
    const wxPoint panned = a + wxPoint(u(80), u(40));
    gesture({a, a + wxPoint(u(40), u(20)), panned}, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(position(0), before);
    clickExpect(panned.x, panned.y, "Selected C");
    EXPECT_TRUE(model().isSelected(model().atoms[0]));
    const wxPoint empty = at(-300, -150);
    clickExpect(empty.x, empty.y, "Deselected all");

    // A quarter turn about the vertical axis puts both atoms on the line of sight.
    const int quarter = std::min(canvas->GetClientSize().x, canvas->GetClientSize().y) / 4;
    const wxPoint turn = at(0, 150);
    gesture({turn, turn + wxPoint(quarter / 2, 0), turn + wxPoint(quarter, 0)}, wxMOUSE_BTN_MIDDLE);
    const wxPoint bPanned = b + wxPoint(u(80), u(40));
    clickExpect(bPanned.x, bPanned.y, "Added C"); // where b was drawn there is nothing now
    EXPECT_EQ(model().atoms.size(), 3u);
    EXPECT_EQ(position(0), before);
}

// The wheel zooms about the centre of the panel: an atom right of the centre is drawn further
// right after zooming in, and found there.
TEST_F(CanvasTest, WheelZoomsTheView) {
    placeAtoms({at(150, 0)});
    auto wheel = [&](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(canvas);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        canvas->ProcessWindowEvent(event);
        pump();
    };
    wheel(-240); // two notches in: 1.3 squared larger
    clickExpect(cx + int(std::lround(u(150) * 1.69)), cy, "Selected C");
    clickExpect(at(150, 150).x, at(150, 150).y, "Deselected all");
    wheel(240);
    clickExpect(at(150, 0).x, cy, "Selected C");
}

// Losing the mouse capture ends a gesture without a click or a drag result.
TEST_F(CanvasTest, CaptureLossEndsTheGesture) {
    placeAtoms({at(0, 0)});
    f->SetStatusText("");
    moveTo(at(-100, -100).x, at(-100, -100).y);
    kvtest::pressButton(sim);
    moveTo(at(100, 100).x, at(100, 100).y);
    ASSERT_TRUE(model().isMultiSelection());
    wxMouseCaptureLostEvent lost(canvas->GetId());
    lost.SetEventObject(canvas);
    canvas->ProcessWindowEvent(lost);
    EXPECT_FALSE(model().isMultiSelection());
    if (canvas->HasCapture()) // the toolkit had not really lost it
        canvas->ReleaseMouse();
    moveTo(at(-100, -100).x, at(-100, -100).y);
    kvtest::releaseButton(sim);
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(model().atoms.size(), 1u);
    EXPECT_EQ(statusText(), "");
}

// An atom that leaves the model while the button is held is not selected by the release.
TEST_F(CanvasTest, AtomUndoneDuringAPressIsNotSelected) {
    placeAtoms({at(0, 0)});
    f->SetStatusText("");
    moveTo(cx, cy);
    kvtest::pressButton(sim);
    ASSERT_TRUE(f->commandProcessor->Undo());
    kvtest::releaseButton(sim);
    EXPECT_TRUE(model().atoms.empty());
    EXPECT_EQ(model().getSelectedCount(), 0u);
    EXPECT_EQ(statusText(), "");
}

// Ethene the way a user builds it, then hydrogens, undo and redo through the Edit menu.
TEST_F(CanvasTest, EtheneHydrogensUndoAndRedo) {
    const wxPoint a = at(-45, 0), b = at(45, 0);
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
    const wxPoint a = at(-70, 0), b = at(70, 0), c = at(0, -150), empty = at(-300, 160);
    placeAtoms({a, b, c});
    clickExpect(a.x, a.y, "Selected C");
    clickExpect(b.x, b.y, "Added C-C bond");
    clickExpect(empty.x, empty.y, "Deselected all");
    kvtest::command(ID_TOOL_SHAPING);
    ASSERT_EQ(statusText(), "Shaping started");
    const glm::vec3 start = position(0);
    ASSERT_TRUE(waitFor([&] { return position(0) != start; }, 5000));

    // Shaping may nudge the unbonded atom too, so it is taken where it is drawn now, and
    // pulled well away (shaping may draw it back a little before it is read).
    const glm::vec3 c0 = position(2);
    const wxPoint from = drawnAt(c0), dropped = from + wxPoint(u(100), 0);
    gesture({from, from + wxPoint(u(50), 0), dropped});
    EXPECT_GT(position(2).x, c0.x + 0.5f);
    EXPECT_EQ(currentCommand(), "Move atom(s)");
    const wxPoint now = drawnAt(position(2));
    clickExpect(now.x, now.y, "Selected C");
    clickExpect(empty.x, empty.y, "Deselected all");
    clickExpect(now.x, now.y, "Deleted C", wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(model().atoms.size(), 2u);
    // Shaping goes on through the edits; the two atoms left may already be at rest, so it is
    // the run that is checked, not a move.
    EXPECT_TRUE(f->shaping->isRunning());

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
    pump();
}

// The screenshot is the drawn panel at the display's full resolution: its size, the background
// colour and an atom in the middle.
TEST_F(CanvasTest, ScreenshotHoldsThePicture) {
    placeAtoms({{cx, cy}});
    pump();
    const double s = scale();
    const int x = int(cx * s), y = int(cy * s);
    for (const char* ext : {"png", "bmp"}) {
        const std::string path = kvtest::tempDir() + "/shot." + ext;
        ASSERT_TRUE(canvas->saveScreenshot(path));
        wxImage image;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path))) << ext;
        EXPECT_EQ(image.GetSize(), canvas->GetClientSize() * s) << ext;
        // Default background (0, 1, 1) in a corner, something else on the atom.
        EXPECT_EQ(image.GetRed(5, 5), 0);
        EXPECT_EQ(image.GetGreen(5, 5), 255);
        EXPECT_EQ(image.GetBlue(5, 5), 255);
        EXPECT_FALSE(image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 255 &&
                     image.GetBlue(x, y) == 255);
    }
    // A directory that does not exist cannot take the file.
    wxLogNull quiet;
    EXPECT_FALSE(canvas->saveScreenshot(kvtest::tempDir() + "/missing/shot.png"));
}

} // namespace
