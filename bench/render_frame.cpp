// What a frame costs on the device: the time from a camera change (a wheel zoom) until the pixels
// of the new frame can be read back, for a protein-sized and a hundred-thousand-atom structure in
// ball-and-stick. Needs an X display (DISPLAY) and a Vulkan device; the CPU driver will do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <glm/geometric.hpp>
#include <unistd.h>

#include "render/VulkanEngine.h"

namespace {

constexpr unsigned WIDTH = 800;
constexpr unsigned HEIGHT = 600;

// The directory of this program, where the build puts the compiled shaders.
std::string programDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    std::string s(path, size_t(n));
    return s.substr(0, s.rfind('/'));
}

// Atoms on a jittered grid 1.5 apart (about a protein's density), each bonded to its neighbour
// along x, every tenth one selected.
class Structure : public KV::Geometry {
  public:
    explicit Structure(int atoms) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
        const int side = int(std::ceil(std::cbrt(double(atoms))));
        const float half = 0.75f * float(side);
        for (int i = 0; i < atoms; ++i) {
            const glm::vec3 p(float(i % side) * 1.5f - half + jitter(random),
                              float(i / side % side) * 1.5f - half + jitter(random),
                              float(i / side / side) * 1.5f - half + jitter(random));
            const glm::vec3 color =
                i % 7 == 0 ? glm::vec3(0.2f, 0.3f, 0.8f) : glm::vec3(0.5f, 0.5f, 0.5f);
            spheres.push_back({p, color, i % 3 == 0 ? 0.3f : 0.4f, i % 10 == 0, 0});
        }
        for (int i = 0; i + 1 < atoms; ++i) {
            if ((i + 1) % side == 0)
                continue;
            const glm::vec3 from = spheres[size_t(i)].position;
            const glm::vec3 to = spheres[size_t(i) + 1].position;
            const glm::vec3 d = glm::normalize(to - from);
            const float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
            cylinders.push_back({from, glm::vec3(1.0f), glm::vec4(-d.y, d.x, 0.0f, angle),
                                 glm::length(to - from), 0.1f});
        }
    }
    std::vector<KV::SphereData> getSphereData() const override { return spheres; }
    std::vector<KV::CylinderData> getCylinderData() const override { return cylinders; }
    std::vector<KV::RectData> getRectData() const override { return {}; }
    std::vector<glm::vec2> getPolyData() const override { return {}; }
    int32_t getSphereMax() const override { return 1000000; }
    int32_t getCylinderMax() const override { return 3000000; }
    int32_t getRectMax() const override { return 1; }
    int32_t getPolyMax() const override { return 10000; }
    glm::vec3 getRectColor() const override { return {0.0f, 0.0f, 1.0f}; }
    glm::vec3 getBGColor() const override { return {0.0f, 0.0f, 0.0f}; }
    std::string getResDir() const override { return programDir(); }

    std::vector<KV::SphereData> spheres;
    std::vector<KV::CylinderData> cylinders;
};

void BM_FrameAfterZoom(benchmark::State& state) {
    // The server may turn a connection away right after the previous one closed.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 50 && !display; ++attempt)
        if (!(display = XOpenDisplay(nullptr)))
            usleep(100000);
    if (!display) {
        state.SkipWithError("no X display");
        return;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, WIDTH, HEIGHT, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto structure = std::make_shared<Structure>(int(state.range(0)));
    std::string error;
    std::mutex errorMutex;
    EngineOptions options;
    options.onError = [&](const std::string& m) {
        std::lock_guard lock(errorMutex);
        error = m;
    };
    {
        VulkanEngine engine(XGetXCBConnection(display), uint32_t(window), structure, options);
        engine.resize(WIDTH, HEIGHT);
        engine.fitView();
        if (engine.screenshot().pixels.empty()) {
            state.SkipWithError(("no picture: " + error).c_str());
        } else {
            float power = 0.1f;
            for (auto _ : state) {
                engine.zoom(power);
                power = -power;
                const VulkanEngine::Screenshot shot = engine.screenshot();
                benchmark::DoNotOptimize(shot.pixels.data());
            }
        }
        state.counters["atoms"] = double(structure->spheres.size());
        state.counters["bonds"] = double(structure->cylinders.size());
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace

BENCHMARK(BM_FrameAfterZoom)
    ->Arg(0) // what every frame costs: clearing, resolving and reading back
    ->Arg(5000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
