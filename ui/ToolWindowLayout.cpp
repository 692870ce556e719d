#include "ui/ToolWindowLayout.h"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void fitToolWindow(wxTopLevelWindow* window) {
    window->Fit();
#ifdef __WXGTK__
    // A window created with the default size keeps it as its preferred size; the first
    // configure after mapping would otherwise enlarge the fitted window to it again.
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle())) {
        const wxSize size = window->GetSize();
        gtk_window_set_default_size(GTK_WINDOW(widget), size.x, size.y);
    }
#endif
}

void raiseToolWindow(wxTopLevelWindow* window) {
#ifdef __WXGTK__
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle())) {
        if (GdkWindow* gdkWindow = gtk_widget_get_window(widget)) {
            gdk_window_raise(gdkWindow);
        }
    }
#else
    window->Raise();
#endif
}
