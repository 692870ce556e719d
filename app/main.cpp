// Process entry: the display backend is fixed before anything else runs, and what needs no
// window is answered before the toolkit starts.
#include <iostream>
#include <optional>

#include <gdk/gdk.h>
#include <wx/log.h>

#include "app/App.h"
#include "app/CommandLine.h"

// The renderer draws on the X11 window of the drawing panel, so GDK must not pick another backend.
__attribute__((constructor)) static void premain() {
    gdk_set_allowed_backends("x11");
}

wxIMPLEMENT_APP_NO_MAIN(App);

namespace {

// Writes the molecule of one file in the format of another, without a window.
int convertFiles(const CommandLine&) {
    std::cerr << "Converting files is not available in this build\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Help, version and converting work without a display.
    const CommandLine line = CommandLine::parse(argc, argv);
    if (const std::optional<int> status = line.answer(std::cerr)) {
        return *status;
    }
    if (line.convert) {
        return convertFiles(line);
    }

    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
