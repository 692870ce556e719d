/*
 * Test support for the render tests. TestGeometry holds sphere, cylinder, rectangle, outline and
 * background state behind one mutex. TestWindow opens an X11 window whose XCB connection an engine
 * can draw into, and EngineLog collects the engine's validation and error messages. The remaining
 * helpers read, compare and print screenshot pixels, save shots as PPM files, project world points
 * to window coordinates and build sphere records. Each getter returns a copy taken under the lock,
 * so a reader never sees a vector half replaced, and each setter takes its vector by value and
 * moves it in.
 */
#include "render/support/RenderSupport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

std::vector<KV::SphereData> TestGeometry::getSphereData() const {
    std::lock_guard lock(mutex);
    return spheres;
}

std::vector<KV::CylinderData> TestGeometry::getCylinderData() const {
    std::lock_guard lock(mutex);
    return cylinders;
}

std::vector<KV::RectData> TestGeometry::getRectData() const {
    std::lock_guard lock(mutex);
    return rects;
}

std::vector<glm::vec2> TestGeometry::getPolyData() const {
    std::lock_guard lock(mutex);
    return poly;
}

glm::vec3 TestGeometry::getBGColor() const {
    std::lock_guard lock(mutex);
    return bg;
}

// Each setter replaces the whole list under the lock.
void TestGeometry::setSpheres(std::vector<KV::SphereData> s) {
    std::lock_guard lock(mutex);
    spheres = std::move(s);
}

void TestGeometry::setCylinders(std::vector<KV::CylinderData> c) {
    std::lock_guard lock(mutex);
    cylinders = std::move(c);
}

void TestGeometry::setRects(std::vector<KV::RectData> r) {
    std::lock_guard lock(mutex);
    rects = std::move(r);
}

void TestGeometry::setPoly(std::vector<glm::vec2> p) {
    std::lock_guard lock(mutex);
    poly = std::move(p);
}

void TestGeometry::setBGColor(glm::vec3 c) {
    std::lock_guard lock(mutex);
    bg = c;
}

// Tries up to 50 times, 100 ms apart, about five seconds in all; if none succeeds, display stays
// null, which the destructor and destroy check.
TestWindow::TestWindow(unsigned width, unsigned height) {
    // Under a slow build (sanitizers) the server sometimes turns a connection away right after
    // the previous test's connections closed; try again for a moment.
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!display)
        return;
    const int screen = DefaultScreen(display);
    // Both the window's background and its border use the screen's black pixel.
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    // XSync waits until the server has created and mapped the window before its id is handed on.
    XSync(display, False);
}

TestWindow::~TestWindow() {
    if (!display)
        return;
    // The window goes before the display closes; destroy sets it to 0, so calling it again does
    // nothing.
    destroy();
    XCloseDisplay(display);
}

void TestWindow::destroy() {
    if (!display || window == 0)
        return;
    XDestroyWindow(display, window);
    XSync(display, False);
    window = 0;
}

xcb_connection_t* TestWindow::connection() const {
    // The XCB side of the same Xlib connection.
    return XGetXCBConnection(display);
}

void TestWindow::resize(unsigned width, unsigned height) {
    XResizeWindow(display, window, width, height);
    // XSync waits until the server has handled the resize.
    XSync(display, False);
}

EngineOptions EngineLog::options() {
    EngineOptions o;
    o.validation = true;
    // Both callbacks capture this, so the EngineLog must outlive any engine given these options.
    o.onValidationMessage = [this](const std::string& m) {
        std::lock_guard lock(mutex);
        validation.push_back(m);
    };
    o.onError = [this](const std::string& m) {
        std::lock_guard lock(mutex);
        errors.push_back(m);
    };
    return o;
}

std::vector<std::string> EngineLog::validationMessages() {
    std::lock_guard lock(mutex);
    return validation;
}

std::vector<std::string> EngineLog::errorMessages() {
    std::lock_guard lock(mutex);
    return errors;
}

Rgb pixelAt(const VulkanEngine::Screenshot& shot, unsigned x, unsigned y) {
    // Outside the image every channel is -1, a value no real pixel has.
    if (x >= shot.width || y >= shot.height)
        return {-1, -1, -1};
    // Pixels are packed RGB, 3 bytes each, row after row with no gaps.
    const uint8_t* p = &shot.pixels[(size_t(y) * shot.width + x) * 3];
    return {p[0], p[1], p[2]};
}

bool near(Rgb pixel, glm::vec3 expected, int tolerance) {
    const auto channel = [tolerance](int got, float want) {
        // Each expected channel in 0 to 1 is scaled to 0 to 255 and rounded; for example 0x90 /
        // 255 gives back 144.
        return std::abs(got - int(std::lround(want * 255.0f))) <= tolerance;
    };
    return channel(pixel.r, expected.r) && channel(pixel.g, expected.g) &&
           channel(pixel.b, expected.b);
}

std::string describe(Rgb pixel) {
    char text[48];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", pixel.r, pixel.g, pixel.b);
    return text;
}

void keepShot(const VulkanEngine::Screenshot& shot, const std::string& name) {
    // Shots are written only when KV_RENDER_SHOTS names a directory.
    const char* dir = std::getenv("KV_RENDER_SHOTS");
    if (!dir)
        return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    // A binary PPM: the P6 header with width, height and maximum value 255, then the raw RGB
    // bytes.
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.pixels.data()),
              std::streamsize(shot.pixels.size()));
}

glm::vec2 toWindow(const Camera& camera, glm::vec3 world) {
    const glm::vec4 clip = camera.proj * camera.view * camera.model * glm::vec4(world, 1.0f);
    // After the perspective divide, -1 to 1 maps to 0 to the window's size: an x of 0 lands at
    // width / 2, and y is not flipped.
    return {(clip.x / clip.w + 1.0f) * 0.5f * float(camera.width),
            (clip.y / clip.w + 1.0f) * 0.5f * float(camera.height)};
}

KV::SphereData sphere(glm::vec3 position, glm::vec3 color, float radius, bool selected) {
    // Fills position, colour, radius and selected in that order; the other members, such as charge
    // and fixed, keep their defaults.
    return {position, color, radius, selected};
}
