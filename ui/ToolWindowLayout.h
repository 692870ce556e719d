// Sizing shared by the floating tool windows.
#pragma once

class wxTopLevelWindow;

// Fits a tool window to its contents and makes that its natural size, so the window system
// does not bring back the toolkit's default size when the window is mapped.
void fitToolWindow(wxTopLevelWindow* window);

// Puts a shown tool window above its siblings without giving it the keyboard focus. Without a
// window manager the main window, mapped after the windows it opened while being shown, would
// otherwise cover them.
void raiseToolWindow(wxTopLevelWindow* window);
