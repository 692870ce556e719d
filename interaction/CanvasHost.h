// What the drawing panel asks of the window it sits in. The panel knows nothing else about that
// window: it reports what happened and hands its edits over, and the window decides the rest.
#pragma once

#include <string>

#include <wx/event.h>

class wxCommand;

// Sent by the drawing panel, processed at once, after every change of its size; it propagates to
// the window around the panel.
wxDECLARE_EVENT(EVT_CANVAS_SIZE, wxCommandEvent);

class CanvasHost {
  public:
    // One line of text in the status bar.
    virtual void setStatus(std::string text) = 0;
    // An undoable edit made with the mouse; the host takes ownership whatever the outcome and
    // returns whether the edit was done.
    virtual bool submitEdit(wxCommand* command) = 0;
    // After every left click, once its effect is done.
    virtual void clicked() = 0;
    // The selection changed without any other report (a rectangle or free-form selection).
    virtual void selectionChanged() = 0;
    // The renderer has stopped and cannot draw any more.
    virtual void renderFailed(const std::string& message) = 0;

  protected:
    ~CanvasHost() = default;
};
