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

    bool firstStart = false;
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
        firstStart = true;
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

    // Once the window is on screen, one question after the other: the molecule a session that
    // did not end normally left behind is offered back, the tutorial is offered on the very
    // first start, then the file named on the command line is loaded, outside the undo
    // history, unless a recovered molecule took its place.
    const std::string file = fileToLoad;
    CallAfter([this, file, firstStart] {
        const bool recovered = recovery && recovery->offer();
        // A question brings the main window to the front, above the tool windows.
        raiseToolWindows();
        if (firstStart) {
            askAboutTutorial();
        }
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
