// Construction of the drawing panel, its renderer, paint and size handling and the services it
// forwards to the renderer and the main window.
#include "interaction/VulkanCanvas.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <X11/Xlib-xcb.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "render/Camera.h"
#include "render/VulkanEngine.h"

wxDEFINE_EVENT(EVT_CANVAS_SIZE, wxCommandEvent);

namespace {
// The X window of the panel and the XCB connection of its display. GTK and X are only called
// on the main thread, so the renderer receives them ready-made.
struct NativeWindow {
    xcb_connection_t* connection;
    xcb_window_t window;
};

NativeWindow nativeWindow(wxWindow* panel) {
    GtkWidget* widget = static_cast<GtkWidget*>(panel->GetHandle());
    gtk_widget_realize(widget);
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdkWindow));
    return {XGetXCBConnection(display), xcb_window_t(gdk_x11_window_get_xid(gdkWindow))};
}
} // namespace

VulkanCanvas::VulkanCanvas(wxWindow* parent, CanvasHost& host_, std::shared_ptr<KV::Model> model_)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              wxPanelNameStr),
      host(host_), model(std::move(model_)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(400, 300));
    NativeWindow native = nativeWindow(this);
    VulkanEngine::Options options;
    // Called on the render thread, which the destructor stops before the panel goes: the
    // report is queued to the panel and reaches the host on the main thread.
    options.onError = [this](const std::string& message) {
        CallAfter([this, message] { host.renderFailed(message); });
    };
    engine = new VulkanEngine(native.connection, native.window, model, options);
    wxInitAllImageHandlers();

    Bind(wxEVT_PAINT, &VulkanCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &VulkanCanvas::OnSize, this);
    Bind(wxEVT_MOTION, &VulkanCanvas::OnMouseMotion, this);
    Bind(wxEVT_LEFT_DOWN, &VulkanCanvas::OnMouseLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &VulkanCanvas::OnMouseLeftDown, this);
    Bind(wxEVT_LEFT_UP, &VulkanCanvas::OnMouseLeftUp, this);
    Bind(wxEVT_MIDDLE_DOWN, &VulkanCanvas::OnMouseMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &VulkanCanvas::OnMouseMiddleUp, this);
    Bind(wxEVT_RIGHT_DOWN, &VulkanCanvas::OnMouseRightDown, this);
    Bind(wxEVT_RIGHT_UP, &VulkanCanvas::OnMouseRightUp, this);
    Bind(wxEVT_MOUSEWHEEL, &VulkanCanvas::OnMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &VulkanCanvas::OnMouseCaptureLost, this);

    auto* hidden =
        new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxPanelNameStr);
    hidden->Hide();
}

VulkanCanvas::~VulkanCanvas() {
    rightClickedAtom.reset();
    grabbedAtom.reset();
    model.reset();
    delete engine; // stops the render thread
}

void VulkanCanvas::draw() {
    engine->draw();
}

void VulkanCanvas::zoom(float factor) {
    engine->zoom(factor);
}

void VulkanCanvas::resetView() {
    engine->resetView();
}

bool VulkanCanvas::fitView() {
    return engine->fitView();
}

bool VulkanCanvas::fitView(const wxRect& area) {
    // Nothing covered: the plain fit, whatever the rounding of a pending resize.
    if (area == wxRect(wxPoint(0, 0), GetClientSize()))
        return fitView();
    const glm::vec2 topLeft = toDevice({float(area.GetLeft()), float(area.GetTop())});
    const glm::vec2 bottomRight = toDevice(
        {float(area.GetLeft() + area.GetWidth()), float(area.GetTop() + area.GetHeight())});
    return engine->fitView(ViewArea{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y});
}

glm::vec3 VulkanCanvas::modelPointAt(glm::vec2 point) const {
    return engine->getPositionFromPoint(toDevice(point));
}

glm::vec3 VulkanCanvas::modelDisplacement(glm::vec2 delta) const {
    return engine->getDisplacement(toDevice(delta));
}

bool VulkanCanvas::showsInArea(const std::vector<glm::vec3>& points, const wxRect& area,
                               float margin) const {
    const Camera camera = engine->camera();
    const glm::vec2 low = camera.getPosInCameraPlane(
        toDevice({float(area.GetLeft()), float(area.GetTop() + area.GetHeight())}));
    const glm::vec2 high = camera.getPosInCameraPlane(
        toDevice({float(area.GetLeft() + area.GetWidth()), float(area.GetTop())}));
    for (const glm::vec3& p : points) {
        const glm::vec3 q = camera.getPositionInCameraSpace(p);
        if (q.x - margin < low.x || q.x + margin > high.x || q.y - margin < low.y ||
            q.y + margin > high.y)
            return false;
    }
    return true;
}

void VulkanCanvas::fitViewIfOutside() {
    if (!engine->isInView(true) && !engine->isInView(false))
        engine->fitView();
}

void VulkanCanvas::setSurfaces(std::shared_ptr<const SurfaceMesh> mesh) {
    surfaces_ = mesh;
    engine->setSurfaces(std::move(mesh));
    engine->draw();
}

std::string VulkanCanvas::deviceName() {
    return engine->deviceName();
}

// The image is sized from what the renderer really captured, which differs from the panel's
// size while a resize is still pending.
bool VulkanCanvas::saveScreenshot(std::string path) {
    VulkanEngine::Screenshot shot = engine->screenshot();
    if (shot.width == 0 || shot.height == 0)
        return false;
    size_t size = size_t(shot.width) * shot.height * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(size));
    if (!pixels)
        return false;
    std::memcpy(pixels, shot.pixels.data(), size);
    wxImage image(int(shot.width), int(shot.height), pixels, false);
    // The caller reports a failure; the toolkit's own log box would say it a second time.
    wxLogNull quiet;
    return image.SaveFile(wxString::FromUTF8(path));
}

glm::vec2 VulkanCanvas::screenToUnit(glm::vec2 point) const {
    wxSize size = GetClientSize();
    return 2.0f * point / glm::vec2(float(size.x), float(size.y)) - 1.0f;
}

// The one place where the toolkit's pixels become the renderer's: on a display with a scale
// factor the toolkit reports pointer positions and sizes in logical pixels while the drawing
// (and so the camera and picking) has the window's full device resolution.
glm::vec2 VulkanCanvas::toDevice(glm::vec2 point) const {
    return point * float(GetContentScaleFactor());
}

void VulkanCanvas::setStatus(std::string text) {
    host.setStatus(std::move(text));
}

bool VulkanCanvas::submit(wxCommand* command) {
    return host.submitEdit(command);
}

void VulkanCanvas::OnPaint(wxPaintEvent&) {
    engine->draw();
}

void VulkanCanvas::OnSize(wxSizeEvent&) {
    wxSize size = GetClientSize();
    if (size.x > 0 && size.y > 0) {
        const glm::vec2 device = toDevice(glm::vec2(float(size.x), float(size.y)));
        engine->resize(uint32_t(std::lround(device.x)), uint32_t(std::lround(device.y)));
    }
    wxCommandEvent sized(EVT_CANVAS_SIZE, 0);
    sized.SetEventObject(this);
    ProcessWindowEvent(sized);
}
