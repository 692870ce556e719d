// Mouse gestures of the drawing panel.
#include <algorithm>
#include <string>

#include <glm/geometric.hpp>
#include <wx/utils.h>

#include "interaction/Commands.h"
#include "interaction/MoveCommand.h"
#include "interaction/VulkanCanvas.h"
#include "model/Snapshot.h"
#include "render/VulkanEngine.h"

namespace {
// A press is a click while the pointer stays closer than this to where it was pressed, in
// window pixels; once it has gone this far the gesture is a drag, wherever it is released.
constexpr float CLICK_DISTANCE = 10.0f;

// Window pixels become floats for the click-distance test and for the screen conversions.
glm::vec2 pointerOf(const wxMouseEvent& event) {
    wxPoint p = event.GetPosition();
    return {float(p.x), float(p.y)};
}

// Moved less than this (in model units), an atom that was dragged away and back has not moved.
constexpr float MOVE_TOLERANCE = 1e-4f;

// Example: a press at (0,0) with the pointer at (6,8) gives length 10, which is already a drag.
bool wentFar(glm::vec2 press, glm::vec2 pointer) {
    return glm::length(pointer - press) >= CLICK_DISTANCE;
}
} // namespace

KV::AtomPtr VulkanCanvas::atomAt(glm::vec2 point) const {
    // The engine's sphere index is the atom's index in model->atoms. A negative index, or one
    // outside the current atom list, gives no atom.
    int i = engine->getSphereFromWindowPoint(toDevice(point));
    if (i < 0 || size_t(i) >= model->atoms.size())
        return nullptr;
    return model->atoms[size_t(i)];
}

void VulkanCanvas::capture() {
    // The guard keeps a single capture per gesture, matched by release().
    if (!HasCapture())
        CaptureMouse();
}

void VulkanCanvas::release() {
    if (HasCapture())
        ReleaseMouse();
}

// Records each atom's position only the first time a drag touches it, stored as both from and to.
// draggedSeen stops later motion events from overwriting that start, so from stays where the atom
// stood before the drag.
void VulkanCanvas::noteDragged(const KV::AtomVector& atoms) {
    // Read under the model's lock: the shaping worker moves atoms too.
    const KV::AtomPositions start = KV::takePositions(*model, atoms);
    for (size_t i = 0; i < start.atoms.size(); ++i)
        if (draggedSeen.insert(start.atoms[i].get()).second)
            dragged.push_back({start.atoms[i], start.positions[i], start.positions[i]});
}

// With keep false, every dragged atom goes back to its start. With keep true, atoms that really
// moved become one MoveCommand. Either way the drag record is cleared.
void VulkanCanvas::finishDragged(bool keep) {
    KV::AtomVector atoms;
    std::vector<glm::vec3> from;
    for (const MoveCommand::Move& move : dragged) {
        atoms.push_back(move.atom);
        from.push_back(move.from);
    }
    std::vector<MoveCommand::Move> moves;
    if (!keep) {
        KV::applyPositions(*model, atoms, from);
    } else {
        // Atoms that left the model during the drag are not in `now`.
        const KV::AtomPositions now = KV::takePositions(*model, atoms);
        // Two-index walk that relies on now keeping the order of atoms: j advances only on a
        // match, so a skipped i is an atom that has gone. Example: dragged A,B,C with B deleted
        // gives now A,C; at i=1 B does not match C and is skipped.
        for (size_t i = 0, j = 0; i < dragged.size() && j < now.atoms.size(); ++i) {
            if (dragged[i].atom != now.atoms[j])
                continue;
            // An atom dragged away and brought back within the tolerance is left out, so a drag
            // that ends where it began submits nothing.
            if (glm::length(now.positions[j] - dragged[i].from) > MOVE_TOLERANCE)
                moves.push_back({dragged[i].atom, dragged[i].from, now.positions[j]});
            ++j;
        }
    }
    dragged.clear();
    draggedSeen.clear();
    if (!moves.empty())
        submit(new MoveCommand(model, std::move(moves)));
}

void VulkanCanvas::OnMouseLeftDown(wxMouseEvent& event) {
    // Only one button gesture at a time. A left press during a middle or right gesture is ignored,
    // and so is its release, because leftDown stays false.
    if (middleDown || rightDown)
        return;
    leftDown = true;
    leftDragged = false;
    capture();
    leftPressPos = pointerOf(event);
    grabbedAtom = atomAt(leftPressPos);
    // A press on empty space starts a rectangle or free-form selection in unit coordinates; a
    // press on an atom starts an atom drag instead.
    if (!grabbedAtom)
        model->beginMultiSelection(screenToUnit(leftPressPos));
}

void VulkanCanvas::OnMouseMotion(wxMouseEvent& event) {
    glm::vec2 pos = pointerOf(event);
    // lastMousePos updates on every motion event, pressed or not, so the first delta of a gesture
    // is measured from the last hover position.
    glm::vec2 delta = pos - lastMousePos;
    if (leftDown) {
        // Sticky: once the pointer has gone CLICK_DISTANCE from the press, coming back near it
        // still counts as a drag.
        leftDragged = leftDragged || wentFar(leftPressPos, pos);
        if (grabbedAtom) {
            glm::vec3 d = engine->getDisplacement(toDevice(delta));
            // Dragging a selected atom moves the whole selection; an unselected atom moves alone.
            // Start positions are noted before each move, so undo gets the place from before the
            // drag.
            if (model->isSelected(grabbedAtom)) {
                noteDragged(model->getSelectedAtoms());
                model->moveSelected(d);
            } else {
                noteDragged({grabbedAtom});
                model->moveAtom(grabbedAtom, d);
            }
        } else {
            model->updateMultiSelection(screenToUnit(pos));
        }
    }
    if (middleDown)
        engine->rotate(toDevice(delta));
    if (rightDown) {
        rightDragged = rightDragged || wentFar(rightPressPos, pos);
        // Shift with the right button rotates like the middle button; otherwise the whole scene
        // pans.
        if (event.ShiftDown())
            engine->rotate(toDevice(delta));
        else
            engine->moveEverything(toDevice(delta));
    }
    lastMousePos = pos;
    Refresh();
}

void VulkanCanvas::OnMouseLeftUp(wxMouseEvent& event) {
    if (!leftDown)
        return;
    release();
    leftDown = false;
    // Both the sticky flag and the release point are checked, because not every pointer position
    // produces a motion event.
    const bool click = !leftDragged && !wentFar(leftPressPos, pointerOf(event));
    // A click leaves the atoms where they were; a drag that moved them is one undoable step.
    finishDragged(!click);
    if (click)
        OnLeftClick();
    else
        OnDragFinished();
    // Ended only after OnDragFinished, which reads the selection shape first.
    model->endMultiSelection();
}

void VulkanCanvas::OnMouseMiddleDown(wxMouseEvent&) {
    if (leftDown || rightDown)
        return;
    middleDown = true;
    capture();
}

void VulkanCanvas::OnMouseMiddleUp(wxMouseEvent&) {
    if (!middleDown)
        return;
    release();
    middleDown = false;
}

void VulkanCanvas::OnMouseRightDown(wxMouseEvent& event) {
    if (leftDown || middleDown)
        return;
    rightDown = true;
    rightDragged = false;
    capture();
    rightPressPos = pointerOf(event);
    // Kept for OnRightClick, which deletes this atom only when the release turns out to be a
    // click.
    rightClickedAtom = atomAt(rightPressPos);
}

void VulkanCanvas::OnMouseRightUp(wxMouseEvent& event) {
    if (!rightDown)
        return;
    release();
    rightDown = false;
    if (!rightDragged && !wentFar(rightPressPos, pointerOf(event)))
        OnRightClick();
}

void VulkanCanvas::OnMouseWheel(wxMouseEvent& event) {
    // The engine gets a count of wheel notches, for example a rotation of 240 over a delta of 120
    // gives 2; it is negative for the other direction.
    engine->zoom(float(event.GetWheelRotation()) / float(event.GetWheelDelta()));
    Refresh();
}

void VulkanCanvas::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    // Losing capture ends every gesture without click handling. The buttons count as released, and
    // the drag's moves are kept.
    leftDown = middleDown = rightDown = false;
    finishDragged(true); // the atoms stay where the drag had taken them, undoably
    model->endMultiSelection();
}

void VulkanCanvas::OnLeftClick() {
    const KV::AtomPtr a = grabbedAtom;
    const uint32_t n = model->getSelectedCount();
    auto name = [](const KV::AtomPtr& atom) { return atom->element->name; };

    // The grabbed atom is only a pointer held since the press, so it is searched for in the
    // current atom list.
    if (a && std::find(model->atoms.begin(), model->atoms.end(), a) == model->atoms.end()) {
        // The pressed atom left the model before the release (an undo while the button was
        // held); selecting or bonding it would bring a detached atom into the selection.
        Refresh();
        return;
    }
    // With empty space clicked: an existing selection is cleared, otherwise an atom of the current
    // element is added at the clicked point. Further branches, for a clicked atom: nothing
    // selected selects it; Ctrl toggles it; a selected atom selects its bonded group; several
    // others selected makes it the only one; exactly one other selected bonds the two or changes
    // their bond.
    if (!a) {
        if (n > 0) {
            model->deselectAll();
            setStatus("Deselected all");
        } else {
            KV::ElementPtr element = model->currentElement;
            auto atom =
                KV::Atom::create(element, engine->getPositionFromPoint(toDevice(leftPressPos)));
            if (submit(new AddAtomCommand(model, atom)))
                setStatus("Added " + element->name);
            else
                setStatus("Cannot add an atom");
        }
    } else if (n == 0) {
        model->selectAtom(a, true);
        setStatus("Selected " + name(a));
    } else if (wxGetKeyState(WXK_CONTROL)) {
        if (model->toggleAtom(a))
            setStatus("Added " + name(a) + " to the selection");
        else
            setStatus("Removed " + name(a) + " from the selection");
    } else if (model->isSelected(a)) {
        model->deselectAll();
        model->selectAllBonded(a);
        setStatus("Selected " + std::to_string(model->getSelectedCount()) + " bonded atoms");
    } else if (n != 1) {
        model->deselectAll();
        model->selectAtom(a, true);
        setStatus("Selected " + name(a));
    } else {
        KV::AtomPtr s = model->getSelectedAtom();
        std::string label = name(s) + "-" + name(a);
        if (KV::BondPtr bond = model->findBond(s, a)) {
            // Example: a double bond asks for order 3. A triple bond asks for 4, which the command
            // refuses, so the bond is deleted instead.
            int32_t order = bond->order + 1;
            if (submit(new ChangeOrderCommand(model, bond, order))) {
                setStatus(label + " order changed to " + std::to_string(order));
            } else {
                // No higher order is allowed: the next click after a triple bond removes it.
                submit(new DelBondCommand(model, bond));
                setStatus("Deleted " + label + " bond");
            }
        } else if (submit(new AddBondCommand(model, KV::Bond::create(s, a)))) {
            setStatus("Added " + label + " bond");
        } else {
            setStatus("Cannot add a bond");
        }
    }
    // Reached by every path except the early return for an atom that has left the model.
    host.clicked();
    Refresh();
}

void VulkanCanvas::OnRightClick() {
    // A right click on empty space does nothing.
    if (!rightClickedAtom)
        return;
    std::string name = rightClickedAtom->element->name;
    submit(new DelAtomsCommand(model, KV::AtomVector{rightClickedAtom}));
    setStatus("Deleted " + name);
    Refresh();
}

void VulkanCanvas::OnDragFinished() {
    // A drag that began on an atom has no multi-selection, so only rectangle and free-form drags
    // reach the hit test.
    if (!model->isMultiSelection())
        return;
    std::vector<glm::vec2> points = model->selectionPoints;
    std::vector<int> indices = model->freeFormSelection ? engine->getSpheresInsidePoly(points)
                                                        : engine->getSpheresInsideRect(points);
    // Ctrl removes the enclosed atoms from the selection, Shift adds them to it, and a plain drag
    // replaces the selection.
    const bool select = !wxGetKeyState(WXK_CONTROL);
    if (select && !wxGetKeyState(WXK_SHIFT))
        model->deselectAll();
    KV::AtomVector inside;
    for (int i : indices)
        if (i >= 0 && size_t(i) < model->atoms.size())
            inside.push_back(model->atoms[size_t(i)]);
    model->selectAtoms(inside, select);
    host.selectionChanged();
    Refresh();
}
