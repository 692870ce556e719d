#include "app/App.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <gtk/gtk.h>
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

namespace {

const char* const ERROR_CAPTION = "Error";

// Hides every visible modal window but the error box, and returns the error box, if shown.
GtkWidget* putAwayModalWindowsBut(bool keepErrorBox) {
    GtkWidget* box = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* widget = GTK_WIDGET(w->data);
        if (!gtk_widget_get_visible(widget))
            continue;
        if (keepErrorBox && !box && GTK_IS_MESSAGE_DIALOG(widget) &&
            g_strcmp0(gtk_window_get_title(GTK_WINDOW(widget)), ERROR_CAPTION) == 0) {
            box = widget;
        } else if (gtk_window_get_modal(GTK_WINDOW(widget))) {
            gtk_widget_hide(widget);
        }
    }
    g_list_free(windows);
    return box;
}

// Runs while the fatal error box is up: windows that open meanwhile (the main window's first
// show opens the tool windows and asks "Start tutorial?") neither cover it nor wait on top of
// it for an answer.
gboolean keepErrorBoxOnTop(gpointer) {
    if (GtkWidget* box = putAwayModalWindowsBut(true))
        if (GdkWindow* window = gtk_widget_get_window(box))
            gdk_window_raise(window);
    return G_SOURCE_CONTINUE;
}

} // namespace

void App::fatalError(const std::string& message) {
    std::cerr << message << std::endl;
    if (frame) {
        // Nothing queued runs any more (such as the question about the tutorial), and any
        // modal window already open is put away; its nested loop is never returned to, as the
        // program ends below.
        SuspendProcessingOfPendingEvents();
        putAwayModalWindowsBut(false);
        g_timeout_add(50, keepErrorBoxOnTop, nullptr);
        wxMessageBox(wxString::FromUTF8(message), ERROR_CAPTION,
                     wxOK | wxICON_ERROR | wxSTAY_ON_TOP, frame);
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}
