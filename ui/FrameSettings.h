// Keys of the main window's entries in the per-user configuration store.
#pragma once

extern const char* const SETTING_FRAME_X;
extern const char* const SETTING_FRAME_Y;
extern const char* const SETTING_FRAME_WIDTH;
extern const char* const SETTING_FRAME_HEIGHT;
// Its presence also tells a later start from the very first one.
extern const char* const SETTING_FRAME_MAXIMIZED;
// Group of the tool windows open at the last close: "0", "1", ... = menu label.
extern const char* const SETTING_WINDOWS;
