#include "app/App.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/strconv.h>

#include "model/Model.h"
#include "ui/Frame.h"

namespace {
const char* const PRODUCT_NAME = "Korvane";
const char* const PRODUCT_VERSION = "2.0.0";
// The narrow form of a file name from the command line. The locale's converter is the natural
// one; under a locale that cannot encode the name (such as "C" with a UTF-8 name) the toolkit
// has decoded the bytes one by one, and Latin-1 gives them back unchanged.
std::string toNarrowPath(const wxString& param) {
    std::vector<std::string> candidates;
    for (const wxMBConv* conv :
         {static_cast<const wxMBConv*>(&wxConvLibc), static_cast<const wxMBConv*>(&wxConvISO8859_1),
          static_cast<const wxMBConv*>(&wxConvUTF8)}) {
        const wxCharBuffer narrow = param.mb_str(*conv);
        if (narrow.length() > 0) {
            candidates.emplace_back(narrow.data(), narrow.length());
        }
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    return candidates.empty() ? std::string() : candidates.front();
}

} // namespace

App::~App() = default;

bool App::OnInit() {
    if (!wxApp::OnInit()) {
        return false;
    }
    SetAppName(PRODUCT_NAME);
    SetAppDisplayName(PRODUCT_NAME);
    frame = new Frame();
    frame->fileToLoad = fileToLoad;
    frame->Show();
    return true;
}

void App::OnInitCmdLine(wxCmdLineParser& parser) {
    // Only our own entries: the toolkit's default switches are left out on purpose.
    static const wxCmdLineEntryDesc entries[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "Print usage.", wxCMD_LINE_VAL_NONE,
         wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, "v", "version", "Print version.", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    parser.SetDesc(entries);
}

bool App::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (parser.Found("v")) {
        wxMessageOutput::Get()->Printf("%s %s\n", PRODUCT_NAME, PRODUCT_VERSION);
        return false;
    }
    fileToLoad.clear();
    if (parser.GetParamCount() > 0) {
        fileToLoad = toNarrowPath(parser.GetParam(0));
    }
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
