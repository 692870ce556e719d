// The application object: main window and exception reporting. The command line has been read
// before it exists (main.cpp); it takes what concerns the window from there.
#pragma once

#include <string>

#include <wx/app.h>

class CommandLine;
class Frame;

class App : public wxApp {
  public:
    // The main window; owned by the window tree, never deleted here.
    Frame* frame = nullptr;
    // The molecule file named on the command line, empty when none was given.
    std::string fileToLoad;

    ~App() override;
    // Takes the file to load from the command line: the first one named; further ones are
    // ignored. False when the line asks for something answered without a window (help, version,
    // a conversion or a mistake), which the caller has done instead.
    bool useCommandLine(const CommandLine& line);
    bool OnInit() override;
    void OnUnhandledException() override;
    bool OnExceptionInMainLoop() override;

    // Writes the message of the exception being handled to standard error.
    void printException();
};

wxDECLARE_APP(App);
