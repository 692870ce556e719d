// Process entry: the display backend is fixed before anything else runs.
#include <gdk/gdk.h>
#include <wx/log.h>

#include "app/App.h"

// The renderer draws on the X11 window of the drawing panel, so GDK must not pick another backend.
__attribute__((constructor)) static void premain() {
    gdk_set_allowed_backends("x11");
}

wxIMPLEMENT_APP_NO_MAIN(App);

int main(int argc, char** argv) {
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
