#include "ui/FatalError.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/msgdlg.h>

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

// Runs while the error box is up: windows that open meanwhile (the main window's first show
// opens the tool windows and asks "Start tutorial?") neither cover it nor wait on top of it for
// an answer.
gboolean keepErrorBoxOnTop(gpointer) {
    if (GtkWidget* box = putAwayModalWindowsBut(true))
        if (GdkWindow* window = gtk_widget_get_window(box))
            gdk_window_raise(window);
    return G_SOURCE_CONTINUE;
}

} // namespace

void endWithError(wxWindow* parent, const std::string& message) {
    std::cerr << message << std::endl;
    if (parent) {
        // Nothing queued runs any more (such as the question about the tutorial), and any
        // modal window already open is put away; its nested loop is never returned to, as the
        // program ends below.
        if (wxTheApp)
            wxTheApp->SuspendProcessingOfPendingEvents();
        putAwayModalWindowsBut(false);
        g_timeout_add(50, keepErrorBoxOnTop, nullptr);
        wxMessageBox(wxString::FromUTF8(message), ERROR_CAPTION,
                     wxOK | wxICON_ERROR | wxSTAY_ON_TOP, parent);
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}
