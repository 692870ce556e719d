// The program's own event types, allocated once at start-up and bound with Bind.
#pragma once

#include <wx/event.h>

// The drawing panel's own event, EVT_CANVAS_SIZE.
#include "interaction/CanvasHost.h"

// Shaping worker -> main window, queued: the total energy as text.
wxDECLARE_EVENT(EVT_SHAPING_UPDATE, wxThreadEvent);
// Elements window -> main window: element name; int 1 = change the selected atoms.
wxDECLARE_EVENT(EVT_ELEMENT, wxCommandEvent);
// Insert window -> main window: a molecule file path, or empty to reset the paste offset.
wxDECLARE_EVENT(EVT_INSERT, wxCommandEvent);
// Shaping window -> main window: start or stop shaping.
wxDECLARE_EVENT(EVT_SHAPING, wxCommandEvent);
// Shaping window -> main window: the slider fraction.
wxDECLARE_EVENT(EVT_FLUCT_CHANGE, wxCommandEvent);
// Shaping window -> main window: the "Auto" check state.
wxDECLARE_EVENT(EVT_FLUCT_AUTO, wxCommandEvent);
// Preferences -> main window: new settings were applied.
wxDECLARE_EVENT(EVT_PREFERENCES_UPDATE, wxCommandEvent);
