// The drawing panel: owns the renderer and turns mouse input into edits, selections and camera
// moves.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <wx/cmdproc.h>
#include <wx/panel.h>

#include "interaction/CanvasHost.h"
#include "interaction/MoveCommand.h"
#include "model/Model.h"

class VulkanEngine;
struct SurfaceMesh;

class VulkanCanvas : public wxPanel {
  public:
    // `host` is the window around the panel; it outlives the panel.
    VulkanCanvas(wxWindow* parent, CanvasHost& host, std::shared_ptr<KV::Model> model);
    ~VulkanCanvas() override;

    void draw();
    void zoom(float factor);
    void resetView();
    // Zooms and pans, without turning, so that the whole molecule fills the drawing with a
    // small margin. False (and the view unchanged) when there are no atoms.
    bool fitView();
    // The same within a part of the panel (the toolkit's pixels, relative to the panel), the
    // rest being covered by tool windows.
    bool fitView(const wxRect& area);
    // The point of the molecule's space under a point of the panel (the toolkit's pixels), on
    // the plane through the centre of turning, and the movement in that space of a movement on
    // the panel.
    glm::vec3 modelPointAt(glm::vec2 point) const;
    glm::vec3 modelDisplacement(glm::vec2 delta) const;
    // Whether every point (of the molecule's space), with `margin` around it, is drawn inside a
    // part of the panel (the toolkit's pixels, relative to the panel).
    bool showsInArea(const std::vector<glm::vec3>& points, const wxRect& area, float margin) const;
    // Fits the view when the molecule is too big for the start view and is not wholly in view
    // now; used after a file was opened or inserted.
    void fitViewIfOutside();
    std::string deviceName();
    // True when the picture was captured and written.
    bool saveScreenshot(std::string path);
    // Window points are the toolkit's (logical) pixels, as mouse events give them.
    glm::vec2 screenToUnit(glm::vec2 point) const;
    // The same point or movement in the drawing's device pixels, in which the renderer works; the
    // two differ on a display with a scale factor.
    glm::vec2 toDevice(glm::vec2 point) const;
    void setStatus(std::string text);
    bool submit(wxCommand* command);
    // Translucent surfaces drawn with the molecule, in its coordinates (null: none), and a frame.
    void setSurfaces(std::shared_ptr<const SurfaceMesh> mesh);
    const std::shared_ptr<const SurfaceMesh>& surfaces() const { return surfaces_; }

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeftDown(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);
    void OnMouseMiddleDown(wxMouseEvent& event);
    void OnMouseMiddleUp(wxMouseEvent& event);
    void OnMouseRightDown(wxMouseEvent& event);
    void OnMouseRightUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeftClick();
    void OnRightClick();
    void OnDragFinished();

    KV::AtomPtr atomAt(glm::vec2 point) const;
    void capture();
    void release();
    // Remembers where atoms were before the current drag first moves them.
    void noteDragged(const KV::AtomVector& atoms);
    // Ends the record of the current drag: as one undoable move, or (for a click) by putting the
    // atoms back where they were.
    void finishDragged(bool keep);

    CanvasHost& host;
    VulkanEngine* engine = nullptr;
    std::shared_ptr<KV::Model> model;
    glm::vec2 lastMousePos{0.0f, 0.0f};
    glm::vec2 leftPressPos{0.0f, 0.0f};
    glm::vec2 rightPressPos{0.0f, 0.0f};
    bool leftDown = false;
    bool middleDown = false;
    bool rightDown = false;
    // The pointer went CLICK_DISTANCE or further from the press: the gesture is a drag.
    bool leftDragged = false;
    bool rightDragged = false;
    std::vector<MoveCommand::Move> dragged;
    std::unordered_set<const KV::Atom*> draggedSeen;
    KV::AtomPtr grabbedAtom;
    KV::AtomPtr rightClickedAtom;
    std::shared_ptr<const SurfaceMesh> surfaces_;
};
