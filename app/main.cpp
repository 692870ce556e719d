// Process entry: the display backend is fixed before anything else runs, and what needs no
// window is answered before the toolkit starts.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gdk/gdk.h>
#include <wx/log.h>

#include "app/App.h"
#include "app/CommandLine.h"
#include "io/Converter.h"

// The renderer draws on the X11 window of the drawing panel, so GDK must not pick another backend.
__attribute__((constructor)) static void premain() {
    gdk_set_allowed_backends("x11");
}

wxIMPLEMENT_APP_NO_MAIN(App);

namespace {

// The resource directory is the executable's directory, found without the toolkit.
std::string executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Writes the molecule of one file in the format of another, without a window.
int convertFiles(const CommandLine& line) {
    // The fields in the order the conversion lists them.
    const KV::IO::Conversion conversion{line.convertInput, line.convertOutput, line.charge,
                                        line.multiplicity, line.keywords,      line.clean,
                                        line.optimise,     line.solvent,       line.frequencies,
                                        line.orbital,      line.grid,          line.conformers};
    return KV::IO::runConverter(conversion, executableDir(), std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    // The one reading of the command line. Help, version and converting work without a display.
    const CommandLine line = CommandLine::parse(argc, argv);
    if (const std::optional<int> status = line.answer(std::cout, std::cerr)) {
        return *status;
    }
    if (line.convert) {
        return convertFiles(line);
    }

    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // The toolkit runs the application made here and sees only the program's name, so it parses
    // nothing again.
    auto* app = new App;
    app->useCommandLine(line);
    wxApp::SetInstance(app);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}
