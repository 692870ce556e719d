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
    std::vector<std::string> args{"--convert", line.convertInput, line.convertOutput};
    if (line.charge)
        args.insert(args.end(), {"--charge", std::to_string(*line.charge)});
    if (line.multiplicity)
        args.insert(args.end(), {"--multiplicity", std::to_string(*line.multiplicity)});
    if (line.keywords)
        args.insert(args.end(), {"--keywords", *line.keywords});
    if (line.clean)
        args.push_back("--clean");
    if (line.optimise)
        args.insert(args.end(), {"--optimise", *line.optimise});
    if (line.solvent)
        args.insert(args.end(), {"--solvent", *line.solvent});
    if (line.frequencies)
        args.push_back("--frequencies");
    if (line.conformers)
        args.insert(args.end(), {"--conformers", std::to_string(*line.conformers)});
    if (line.orbital)
        args.insert(args.end(), {"--orbital", *line.orbital});
    if (line.grid)
        args.insert(args.end(), {"--grid", *line.grid});
    return KV::IO::runConverter(args, executableDir(), std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    // The one reading of the command line. Help, version and converting work without a display.
    const CommandLine line = CommandLine::parse(argc, argv);
    if (const std::optional<int> status = line.answer(std::cerr)) {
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
