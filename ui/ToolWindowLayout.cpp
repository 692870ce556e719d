/*
 * Helpers shared by the floating tool windows: fitting one to its contents, raising one, and
 * finding the part of the canvas the shown tool windows leave free. In the GTK build, sizing and
 * raising reach the native widget through GetHandle; other builds use wx alone. visibleCanvasArea
 * moves each tool window's screen rectangle into canvas-client coordinates and passes the list to
 * uncoveredArea, which tests rectangles built from every edge involved.
 */
#include "ui/ToolWindowLayout.h"

#include <algorithm>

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
        // The GdkWindow exists only once the widget is realized; before that, nothing is raised.
        if (GdkWindow* gdkWindow = gtk_widget_get_window(widget)) {
            gdk_window_raise(gdkWindow);
        }
    }
#else
    window->Raise();
#endif
}

wxRect uncoveredArea(const wxRect& canvas, const std::vector<wxRect>& covers, double leastShare) {
    std::vector<wxRect> over;
    for (const wxRect& cover : covers)
        if (cover.Intersects(canvas))
            over.push_back(cover.Intersect(canvas));
    if (over.empty())
        return canvas;
    // The largest free rectangle has each edge on an edge of the canvas or of a cover: try every
    // choice of such edges (a handful of windows make a few thousand candidates).
    std::vector<int> xs{canvas.GetLeft(), canvas.GetRight() + 1};
    std::vector<int> ys{canvas.GetTop(), canvas.GetBottom() + 1};
    for (const wxRect& r : over) {
        xs.insert(xs.end(), {r.GetLeft(), r.GetRight() + 1});
        ys.insert(ys.end(), {r.GetTop(), r.GetBottom() + 1});
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    wxRect best;
    long bestArea = 0;
    for (size_t x0 = 0; x0 < xs.size(); ++x0)
        for (size_t x1 = x0 + 1; x1 < xs.size(); ++x1)
            for (size_t y0 = 0; y0 < ys.size(); ++y0)
                for (size_t y1 = y0 + 1; y1 < ys.size(); ++y1) {
                    const long area = long(xs[x1] - xs[x0]) * long(ys[y1] - ys[y0]);
                    // Candidates no larger than the best so far are skipped before the overlap
                    // test, and among equal areas the first one found stays.
                    if (area <= bestArea)
                        continue;
                    const wxRect candidate(xs[x0], ys[y0], xs[x1] - xs[x0], ys[y1] - ys[y0]);
                    if (std::none_of(over.begin(), over.end(),
                                     [&](const wxRect& r) { return r.Intersects(candidate); })) {
                        best = candidate;
                        bestArea = area;
                    }
                }
    const long whole = long(canvas.GetWidth()) * long(canvas.GetHeight());
    // Example: a 100x100 canvas with a cover over x 60..99 gives x edges 0, 60 and 100, and a best
    // rectangle of 60x100. Its area of 6000 is not below 0.25 of 10000, so it is returned. A fully
    // covered canvas leaves bestArea at 0 and returns the canvas itself.
    return double(bestArea) < leastShare * double(whole) ? canvas : best;
}

wxRect visibleCanvasArea(wxWindow* canvas, const std::map<int, wxWindow*>& toolWindows,
                         double leastShare) {
    const wxRect client(wxPoint(0, 0), canvas->GetClientSize());
    const wxPoint origin = canvas->ClientToScreen(wxPoint(0, 0));
    std::vector<wxRect> covers;
    for (const auto& entry : toolWindows)
        if (entry.second && entry.second->IsShown()) {
            wxRect r = entry.second->GetScreenRect();
            // Each screen rectangle is shifted by the canvas's screen origin into its client
            // coordinates; null entries and hidden windows are skipped.
            r.Offset(-origin.x, -origin.y);
            covers.push_back(r);
        }
    return uncoveredArea(client, covers, leastShare);
}
