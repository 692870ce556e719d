// The end of the program after an error it cannot go on after.
#pragma once

#include <string>

class wxWindow;

// Writes the message to standard error and, when there is a main window (`parent`), shows it in a
// box with caption "Error" above every other window; any open modal question is put away first.
// The program then ends with a failure status.
[[noreturn]] void endWithError(wxWindow* parent, const std::string& message);
