// The application object: command line, main window, exception reporting.
#pragma once

#include <string>

#include <wx/app.h>
#include <wx/cmdline.h>

class Frame;

class App : public wxApp {
  public:
    // The main window; owned by the window tree, never deleted here.
    Frame* frame = nullptr;
    // The molecule file named on the command line, empty when none was given.
    std::string fileToLoad;

    ~App() override;
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    void OnUnhandledException() override;
    bool OnExceptionInMainLoop() override;

    // Writes the message of the exception being handled to standard error.
    void printException();
};

wxDECLARE_APP(App);
