#include "app/App.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include <wx/msgout.h>

#include "app/CommandLine.h"
#include "model/Model.h"
#include "ui/Frame.h"

namespace {
const char* const PRODUCT_NAME = "Korvane";
} // namespace

App::~App() = default;

bool App::useCommandLine(const CommandLine& line) {
    if (!line.error.empty() || line.help || line.version || line.convert) {
        return false;
    }
    // The bytes of the argument are the file's name, whatever the locale.
    fileToLoad = line.files.empty() ? std::string() : line.files.front();
    return true;
}

bool App::OnInit() {
    // The command line was read once, before the toolkit started: nothing is parsed here.
    SetAppName(PRODUCT_NAME);
    SetAppDisplayName(PRODUCT_NAME);
    frame = new Frame();
    frame->fileToLoad = fileToLoad;
    frame->Show();
    return true;
}

void App::OnUnhandledException() {
    printException();
}

bool App::OnExceptionInMainLoop() {
    printException();
    return false;
}

void App::printException() {
    try {
        throw;
    } catch (const KV::ConfigError& e) {
        // A duplicate element or bond has always been reported on standard output.
        if (e.isDuplicate()) {
            std::cout << e.what() << std::endl;
        } else {
            wxMessageOutputBest(wxMSGOUT_PREFER_STDERR).Output(wxString::FromUTF8(e.what()) + "\n");
        }
    } catch (const std::exception& e) {
        wxMessageOutputBest(wxMSGOUT_PREFER_STDERR).Output(wxString::FromUTF8(e.what()) + "\n");
    }
}
