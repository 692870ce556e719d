// Sizing shared by the floating tool windows.
#pragma once

class wxTopLevelWindow;

// Fits a tool window to its contents and makes that its natural size, so the window system
// does not bring back the toolkit's default size when the window is mapped.
void fitToolWindow(wxTopLevelWindow* window);
