/*
 * Stores the folder of a chosen file as an absolute path in the configuration store, and hands it
 * back while it still exists.
 */
#include "ui/FileFolder.h"

#include <wx/config.h>
#include <wx/filename.h>

namespace {
const char* const SETTING_FOLDER = "/user/files/folder";
} // namespace

wxString lastFileFolder() {
    wxConfigBase* config = wxConfigBase::Get();
    if (!config) {
        return {};
    }
    const wxString folder = config->Read(SETTING_FOLDER, wxString());
    // A folder deleted or renamed since then reads as empty.
    return !folder.empty() && wxFileName::DirExists(folder) ? folder : wxString();
}

void rememberFileFolder(const std::string& path) {
    wxConfigBase* config = wxConfigBase::Get();
    if (!config || path.empty()) {
        return;
    }
    wxFileName name(wxString::FromUTF8(path));
    // A relative path is resolved against the current working directory.
    name.MakeAbsolute();
    config->Write(SETTING_FOLDER, name.GetPath());
    // Kept at once: the next run must find it even after a crash.
    config->Flush();
}
