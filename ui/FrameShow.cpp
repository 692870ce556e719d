// The main window's first appearance: tool windows of the last run and the command-line file.
#include <vector>

#include <wx/config.h>
#include <wx/menu.h>

#include "ui/Frame.h"
#include "ui/FrameSettings.h"

void Frame::OnShow(wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || !firstShow) {
        return;
    }
    firstShow = false;

    wxConfigBase* config = wxConfigBase::Get();
    wxMenuBar* bar = GetMenuBar();
    const wxString windowsTitle = wxString::FromUTF8(LABEL_MENU_WINDOWS);
    if (!config->HasEntry(SETTING_FRAME_MAXIMIZED) && !config->HasGroup(SETTING_FRAME_MAXIMIZED)) {
        // Never closed normally before: open every tool window and offer the tutorial.
        const int index = bar->FindMenu(windowsTitle);
        if (index != wxNOT_FOUND) {
            std::vector<int> ids;
            for (wxMenuItem* item : bar->GetMenu(index)->GetMenuItems()) {
                ids.push_back(item->GetId());
            }
            for (int id : ids) {
                showWindow(id, true);
            }
        }
        CallAfter(&Frame::askAboutTutorial);
    } else {
        config->SetPath(SETTING_WINDOWS);
        std::vector<wxString> labels;
        wxString key;
        long cookie = 0;
        for (bool more = config->GetFirstEntry(key, cookie); more;
             more = config->GetNextEntry(key, cookie)) {
            labels.push_back(config->Read(key, wxString()));
        }
        config->SetPath("/");
        for (const wxString& label : labels) {
            const int id = bar->FindMenuItem(windowsTitle, label);
            if (id != wxNOT_FOUND) {
                showWindow(id, true);
            }
        }
    }

    // Loaded once the window is on screen, and outside the undo history.
    const std::string file = fileToLoad;
    if (!file.empty()) {
        CallAfter([this, file] { loadFile(file, false); });
    }
}
