// The render thread: start-up, request coalescing, resizing, errors and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "render/support/RenderSupport.h"

using namespace std::chrono_literals;

namespace {

constexpr unsigned WIDTH = 320;
constexpr unsigned HEIGHT = 240;
// Timeout in milliseconds handed to every waitUntilIdle call in this file, not only the first; it
// is generous because the first frame also carries the engine's start-up.
constexpr int FIRST_FRAME_MS = 60000;

// Holds the render thread at the start of a frame until the test lets it go.
class FrameGate {
  public:
    // Resets all three flags so that exactly one later frame is held; an unarmed gate returns at
    // once, so frames outside an armed window run freely.
    void arm() {
        std::lock_guard lock(mutex);
        armed = true;
        entered = false;
        released = false;
    }
    // Runs on the render thread through beforeFrame; disarming before the wait means one arm holds
    // one frame, and notifying before waiting lets waitEntered wake while the thread is parked.
    void operator()() {
        std::unique_lock lock(mutex);
        if (!armed)
            return;
        armed = false;
        entered = true;
        changed.notify_all();
        // The wait gives up the mutex, so release() can take it; if release() already ran, the
        // predicate is true and the frame goes on at once.
        changed.wait(lock, [this] { return released; });
    }
    // Returns false after 30 s without an armed frame, so a test fails instead of hanging.
    bool waitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

  private:
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, entered = false, released = false;
};

class EngineLifecycle : public ::testing::Test {
  protected:
    // Every test needs a real X window, so a failed window fails the test before any engine is
    // made.
    void SetUp() override { ASSERT_TRUE(window.ok()) << "no X display"; }

    // The engine goes first so its thread has stopped and logged everything before the validation
    // messages are read.
    void TearDown() override {
        engine.reset();
        for (const std::string& m : log.validationMessages())
            ADD_FAILURE() << "validation: " << m;
    }

    void startEngine() {
        EngineOptions options = log.options();
        // Every frame passes through the gate, which does nothing unless a test has armed it.
        options.beforeFrame = [this] { gate(); };
        engine =
            std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry, options);
    }

    // The size is set before the first request, since a frame needs a non-zero size; front() is
    // only reached when the list is non-empty, because the streamed text is built only on failure.
    void startAndDrawFirstFrame() {
        startEngine();
        engine->resize(WIDTH, HEIGHT);
        engine->draw();
        ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
        ASSERT_TRUE(log.errorMessages().empty()) << log.errorMessages().front();
    }

    // Members are destroyed in reverse order, so engine goes before gate, log, geometry and
    // window, all of which it was given.
    TestWindow window{WIDTH, HEIGHT};
    std::shared_ptr<TestGeometry> geometry = std::make_shared<TestGeometry>();
    EngineLog log;
    FrameGate gate;
    std::unique_ptr<VulkanEngine> engine;
};

} // namespace

// Trace: the armed draw is held as frame one, the ten requests made meanwhile fold into one
// pending frame, and release gives before + 2, not before + 11.
TEST_F(EngineLifecycle, RequestsDuringAFrameGiveOneMoreFrame) {
    startAndDrawFirstFrame();
    const uint64_t before = engine->frameCount();
    gate.arm();
    engine->draw();
    ASSERT_TRUE(gate.waitEntered());
    for (int i = 0; i < 10; ++i)
        engine->draw();
    gate.release();
    ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
    EXPECT_EQ(engine->frameCount(), before + 2);
}

// A zero width or height asks for no frame; the sleep gives the thread time to draw one wrongly
// before the count is read.
TEST_F(EngineLifecycle, NothingIsDrawnWithoutARequest) {
    startAndDrawFirstFrame();
    const uint64_t before = engine->frameCount();
    engine->resize(0, HEIGHT);
    engine->resize(WIDTH, 0);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
    EXPECT_EQ(engine->frameCount(), before);
}

TEST_F(EngineLifecycle, ResizeDrawsAtTheNewSize) {
    startAndDrawFirstFrame();
    geometry->setSpheres({sphere({0, 0, 0}, {1, 0, 0}, 1.0f)});
    const uint64_t before = engine->frameCount();
    window.resize(200, 300);
    engine->resize(200, 300); // no draw request: the resize alone draws a frame
    ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
    EXPECT_EQ(engine->frameCount(), before + 1);

    const Camera camera = engine->camera();
    EXPECT_EQ(camera.width, 200u);
    EXPECT_EQ(camera.height, 300u);
    // The half height stays 10 while the half width follows the aspect: 10 × 200 / 300 ≈ 6.667.
    EXPECT_FLOAT_EQ(camera.halfHeight, 10.0f);
    EXPECT_NEAR(camera.halfWidth, 10.0f * 2.0f / 3.0f, 1e-5);

    const VulkanEngine::Screenshot shot = engine->screenshot();
    ASSERT_EQ(shot.width, 200u);
    ASSERT_EQ(shot.height, 300u);
    EXPECT_TRUE(near(pixelAt(shot, 100, 150), {1, 0, 0})) << describe(pixelAt(shot, 100, 150));
    EXPECT_TRUE(near(pixelAt(shot, 199, 299), {0, 1, 1}));
    // Picking works in the new size too.
    EXPECT_EQ(engine->getSphereFromWindowPoint({100, 150}), 0);
    // With 300 pixels spanning 20 units, 15 pixels make a unit; 30 pixels below the centre is 2
    // units, outside the radius-1 sphere, so nothing is picked.
    EXPECT_EQ(engine->getSphereFromWindowPoint({100, 180}), -1);
}

TEST_F(EngineLifecycle, WindowResizedAfterTheRequestIsFollowedAtTheNextFrame) {
    startAndDrawFirstFrame();
    // The size request comes first; the window itself changes only afterwards, as when the
    // toolkit resizes it on its own connection.
    engine->resize(200, 300);
    ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
    window.resize(200, 300);
    engine->draw();
    const VulkanEngine::Screenshot shot = engine->screenshot();
    EXPECT_EQ(shot.width, 200u);
    EXPECT_EQ(shot.height, 300u);
    EXPECT_EQ(engine->camera().width, 200u);
}

// The held frame keeps the first resize pending; the second call must block (timeout at 300 ms)
// and return only once release lets the thread take up the first.
TEST_F(EngineLifecycle, SecondResizeWaitsUntilTheFirstIsTakenUp) {
    startAndDrawFirstFrame();
    gate.arm();
    engine->draw();
    ASSERT_TRUE(gate.waitEntered());
    engine->resize(300, 200); // pending while the frame is held
    window.resize(300, 200);
    auto second = std::async(std::launch::async, [this] { engine->resize(280, 210); });
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    gate.release();
    EXPECT_EQ(second.wait_for(30s), std::future_status::ready);
    window.resize(280, 210);
    ASSERT_TRUE(engine->waitUntilIdle(FIRST_FRAME_MS));
    const VulkanEngine::Screenshot shot = engine->screenshot();
    EXPECT_EQ(shot.width, 280u);
    EXPECT_EQ(shot.height, 210u);
}

TEST_F(EngineLifecycle, DestroyingAnIdleEngineReturnsPromptly) {
    startAndDrawFirstFrame();
    EXPECT_FALSE(engine->deviceName().empty());
    const auto start = std::chrono::steady_clock::now();
    engine.reset();
    // Promptness is measured around the destruction alone, after a frame has shown that a device
    // was chosen.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(log.errorMessages().empty());
}

TEST_F(EngineLifecycle, DestroyingDuringStartUpDrawsNothing) {
    // No resize comes before the draw request, so the engine has no size while it starts.
    startEngine();
    engine->deviceName(); // safe while no device has been chosen yet
    engine->draw();
    engine.reset(); // waits for start-up, then stops without drawing
    EXPECT_TRUE(log.errorMessages().empty());
}

TEST_F(EngineLifecycle, MissingResourcesEndTheRenderThreadWithAMessage) {
    namespace fs = std::filesystem;
    struct Case {
        bool shaders, texture;
        std::string message;
    };
    // Each case leaves out one resource, and the message names which load failed.
    const Case cases[] = {{true, false, "Failed to load texture file!"},
                          {false, true, "Failed to open file!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path dir =
            fs::path(::testing::TempDir()) / ("kv-res-" + std::to_string(c.shaders));
        // Clearing first means the copies start from an empty directory, whatever an earlier run
        // left.
        fs::remove_all(dir);
        fs::create_directories(dir / "shaders");
        if (c.shaders)
            fs::copy(fs::path(KV_BUILD_DIR) / "shaders", dir / "shaders");
        if (c.texture)
            fs::copy_file(fs::path(KV_BUILD_DIR) / "selected.bmp", dir / "selected.bmp");
        // A log of its own per case, so its single expected error is counted from zero.
        EngineLog failing;
        geometry->resDir = dir.string();
        engine = std::make_unique<VulkanEngine>(window.connection(), window.id(), geometry,
                                                failing.options());
        engine->resize(WIDTH, HEIGHT);
        engine->draw();
        // False here means the render thread has ended, not that it timed out while busy.
        EXPECT_FALSE(engine->waitUntilIdle(FIRST_FRAME_MS)); // the thread has ended
        const std::vector<std::string> errors = failing.errorMessages();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.message);
        // Everything keeps answering after the failure, and nothing waits for the dead thread.
        EXPECT_EQ(engine->screenshot().width, 0u);
        engine->resize(WIDTH + 10, HEIGHT);
        engine->resize(WIDTH + 20, HEIGHT);
        EXPECT_EQ(engine->getSphereFromWindowPoint({10, 10}), -1);
        engine.reset();
        EXPECT_TRUE(failing.validationMessages().empty());
        fs::remove_all(dir);
    }
}

TEST_F(EngineLifecycle, LostWindowEndsTheRenderThreadWithAMessage) {
    // The surface's queries fail once its window is gone; the frame must stop there with a
    // message instead of going on with capabilities it never received.
    startAndDrawFirstFrame();
    // Destroying the window after a good first frame makes the next frame's surface queries fail;
    // only the first message is pinned.
    window.destroy();
    engine->draw();
    EXPECT_FALSE(engine->waitUntilIdle(FIRST_FRAME_MS)); // the thread has ended
    const std::vector<std::string> errors = log.errorMessages();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Failed to get surface capabilities!");
    EXPECT_EQ(engine->screenshot().width, 0u);
    engine.reset();
}
