// Sizing shared by the floating tool windows.
#pragma once

#include <map>
#include <vector>

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

// Fits a tool window to its contents and makes that its natural size, so the window system
// does not bring back the toolkit's default size when the window is mapped.
void fitToolWindow(wxTopLevelWindow* window);

// Puts a shown tool window above its siblings without giving it the keyboard focus. Without a
// window manager the main window, mapped after the windows it opened while being shown, would
// otherwise cover them.
void raiseToolWindow(wxTopLevelWindow* window);

// The largest upright part of `canvas` that none of `covers` overlaps (all in one coordinate
// system): `canvas` itself when nothing overlaps it, or when what is left is less than
// `leastShare` of it (a quarter unless said), too little to frame a molecule in.
wxRect uncoveredArea(const wxRect& canvas, const std::vector<wxRect>& covers,
                     double leastShare = 0.25);

// The part of the canvas, relative to it, that none of the shown tool windows covers.
wxRect visibleCanvasArea(wxWindow* canvas, const std::map<int, wxWindow*>& toolWindows,
                         double leastShare = 0.25);
