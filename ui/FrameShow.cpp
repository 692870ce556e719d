// The main window's first appearance: tool windows of the last run and the command-line file.
#include <vector>

#include <wx/config.h>
#include <wx/menu.h>

#include "ui/Frame.h"
#include "ui/FrameRecovery.h"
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

    // Once the window is on screen: the molecule a session that did not end normally left
    // behind is offered back first; then the file is loaded, outside the undo history, unless
    // a recovered molecule took its place.
    const std::string file = fileToLoad;
    CallAfter([this, file] {
        const bool recovered = recovery && recovery->offer();
        if (file.empty()) {
            return;
        }
        if (recovered) {
            setStatus("Recovered the molecule that was not saved; did not open " +
                      getFilename(file));
        } else {
            loadFile(file, false);
        }
    });
}
