// The folder the file dialogs start in: the one last used to open or save a file, kept in the
// configuration store so it is remembered across runs.
#pragma once

#include <string>

#include <wx/string.h>

// The folder last used; empty (the dialog's own choice) when none is known or it has gone.
wxString lastFileFolder();
// Remembers the folder of a file just chosen in a file dialog.
void rememberFileFolder(const std::string& path);
