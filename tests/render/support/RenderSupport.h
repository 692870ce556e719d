// Shared pieces of the render tests: a geometry the test controls, a plain X window and an
// engine with the validation layer on.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/Geometry.h"
#include "render/VulkanEngine.h"

struct _XDisplay;

// A geometry whose lists the test sets; safe to change while the engine draws.
class TestGeometry : public KV::Geometry {
  public:
    std::vector<KV::SphereData> getSphereData() const override;
    std::vector<KV::CylinderData> getCylinderData() const override;
    std::vector<KV::RectData> getRectData() const override;
    std::vector<glm::vec2> getPolyData() const override;
    int32_t getSphereMax() const override { return sphereMax; }
    int32_t getCylinderMax() const override { return cylinderMax; }
    int32_t getRectMax() const override { return 1; }
    int32_t getPolyMax() const override { return polyMax; }
    glm::vec3 getRectColor() const override { return {0.0f, 0.0f, 1.0f}; }
    glm::vec3 getBGColor() const override;
    std::string getResDir() const override { return resDir; }

    void setSpheres(std::vector<KV::SphereData> s);
    void setCylinders(std::vector<KV::CylinderData> c);
    void setRects(std::vector<KV::RectData> r);
    void setPoly(std::vector<glm::vec2> p);
    void setBGColor(glm::vec3 c);

    int32_t sphereMax = 100;
    int32_t cylinderMax = 300;
    int32_t polyMax = 10000;
    std::string resDir = KV_BUILD_DIR;

  private:
    mutable std::mutex mutex;
    std::vector<KV::SphereData> spheres;
    std::vector<KV::CylinderData> cylinders;
    std::vector<KV::RectData> rects;
    std::vector<glm::vec2> poly;
    glm::vec3 bg{0.0f, 1.0f, 1.0f};
};

// A mapped top-level X window of its own, on the display named by DISPLAY.
class TestWindow {
  public:
    TestWindow(unsigned width, unsigned height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return display != nullptr; }
    xcb_connection_t* connection() const;
    uint32_t id() const { return window; }
    void resize(unsigned width, unsigned height);
    // Destroys the X window while the connection stays open, as a closing toolkit may.
    void destroy();

  private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};

// Collects validation messages and render-thread errors from an engine.
struct EngineLog {
    std::mutex mutex;
    std::vector<std::string> validation;
    std::vector<std::string> errors;

    EngineOptions options();
    std::vector<std::string> validationMessages();
    std::vector<std::string> errorMessages();
};

// 8-bit RGB of one screenshot pixel.
struct Rgb {
    int r, g, b;
};
Rgb pixelAt(const VulkanEngine::Screenshot& shot, unsigned x, unsigned y);
// Every channel within tolerance of the expected 0..1 colour.
bool near(Rgb pixel, glm::vec3 expected, int tolerance = 3);
std::string describe(Rgb pixel);

// Writes the screenshot as a PPM file named NAME.ppm into the directory named by the
// environment variable KV_RENDER_SHOTS, when it is set (for looking at what a test saw).
void keepShot(const VulkanEngine::Screenshot& shot, const std::string& name);

// Window pixel of a world position with the camera in its start state (no rotation, zoom 10).
glm::vec2 toWindow(const Camera& camera, glm::vec3 world);

KV::SphereData sphere(glm::vec3 position, glm::vec3 color, float radius, bool selected = false);
