// The worker tells its owner when a run begins and when it has ended, so a run can be recorded
// as a whole.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "shaping/Shaping.h"

namespace {

TEST(ShapingRunHooks, StartedBeforeTheFirstStepStoppedAfterTheLast) {
    std::atomic<int> started{0}, stopped{0}, steps{0};
    std::atomic<bool> stepBeforeStart{false}, stepAfterStop{false};
    KV::Shaping shaping(
        [&](bool) {
            stepBeforeStart = stepBeforeStart || started == 0;
            stepAfterStop = stepAfterStop || stopped != 0;
            ++steps;
        },
        0);
    shaping.setRunHooks([&] { ++started; }, [&] { ++stopped; });

    shaping.stop(); // idle: nothing ended
    EXPECT_EQ(stopped, 0);
    shaping.start();
    shaping.start(); // already running: no second beginning
    while (steps < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(started, 1);
    shaping.toggle();
    EXPECT_EQ(stopped, 1);
    const int after = steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(steps, after);
    EXPECT_FALSE(stepBeforeStart);
    EXPECT_FALSE(stepAfterStop);

    shaping.toggle();
    shaping.stop();
    EXPECT_EQ(started, 2);
    EXPECT_EQ(stopped, 2);
}

TEST(ShapingRunHooks, DestroyingARunningWorkerCallsNoHook) {
    std::atomic<int> stopped{0};
    {
        KV::Shaping shaping([](bool) {}, 1);
        shaping.setRunHooks(nullptr, [&] { ++stopped; });
        shaping.start();
    }
    EXPECT_EQ(stopped, 0);
}

} // namespace
