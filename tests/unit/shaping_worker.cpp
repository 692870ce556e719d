// The shaping worker: runs, pauses and stops.
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "shaping/Shaping.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls `done` about once a millisecond until it holds, giving up once `limit` has passed. It
// returns false on timeout, so a caller can ASSERT on it instead of hanging; the default limit is
// 10 s.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        // The deadline is checked only after `done` has failed, so a condition that becomes true
        // just at the limit still counts as met.
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records every call of the step function.
struct Recorder {
    // Guards `firsts`, which the worker thread appends to while the test thread reads it at the
    // end of a test.
    std::mutex lock;
    // The `first` argument of every call, in call order: entry i belongs to call i.
    std::vector<bool> firsts;
    // Atomic so that the test thread can poll it through waitFor while the worker increments it.
    std::atomic<int> calls{0};
    // True from the start of a step until its end, so a test can tell whether a stop returned
    // while a step was still running.
    std::atomic<bool> inStep{false};
    // How long each step sleeps; a nonzero value makes a step long enough for a stop request to
    // arrive inside it.
    std::chrono::milliseconds work{0};

    // The lambda captures `this`, so the Recorder must outlive every worker that runs the returned
    // step.
    KV::Shaping::Step step() {
        return [this](bool first) {
            inStep = true;
            {
                std::lock_guard guard(lock);
                firsts.push_back(first);
            }
            std::this_thread::sleep_for(work);
            // Counted only after the sleep, so `calls` counts finished steps, not started ones.
            ++calls;
            inStep = false;
        };
    }
};

// With a pause of 0 the steps run back to back. The test checks that a second start or stop has no
// effect, that no step runs once stop has returned, and that only the first step of each run gets
// true.
TEST(ShapingWorker, RunsUntilStoppedAndFlagsOnlyTheFirstStep) {
    Recorder recorder;
    KV::Shaping shaping(recorder.step(), 0);
    EXPECT_FALSE(shaping.isRunning());
    shaping.start();
    EXPECT_TRUE(shaping.isRunning());
    shaping.start(); // already running: no second worker
    ASSERT_TRUE(waitFor([&] { return recorder.calls >= 20; }));
    shaping.stop();
    EXPECT_FALSE(shaping.isRunning());
    // Snapshot taken right after stop; if the worker could still run a step, the count would grow
    // during the 20 ms wait that follows.
    const int calls = recorder.calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(recorder.calls, calls) << "a step ran after stop returned";
    shaping.stop(); // stopping an idle worker does nothing

    // A new run begins with a first step again.
    shaping.toggle();
    // Toggling a stopped worker starts a new run; three more finished steps are enough to see its
    // first flag and the later false ones.
    ASSERT_TRUE(waitFor([&] { return recorder.calls >= calls + 3; }));
    shaping.toggle();
    std::lock_guard guard(recorder.lock);
    // Example: if the first run ended with calls = 25, entries 0 and 25 must be true and every
    // other entry false.
    for (size_t i = 0; i < recorder.firsts.size(); ++i)
        EXPECT_EQ(recorder.firsts[i], i == 0 || i == size_t(calls)) << "call " << i;
}

// A 30 ms step followed by a 60 ms pause. A stop that arrives mid-step must block through the rest
// of that step and the pause after it, and no second step may start.
TEST(ShapingWorker, StopWaitsForTheStepAndItsPause) {
    Recorder recorder;
    recorder.work = 30ms;
    KV::Shaping shaping(recorder.step(), 60);
    shaping.toggle();
    ASSERT_TRUE(waitFor([&] { return recorder.inStep.load(); }));
    // Timed from the stop request. The pause alone is 60 ms, so that is the lower bound whatever
    // part of the step had already passed.
    const auto asked = Clock::now();
    shaping.toggle();
    // Both checks show that stop waited for the running step and that the pause ended without a
    // second step.
    EXPECT_FALSE(recorder.inStep);
    EXPECT_EQ(recorder.calls, 1);
    // The rest of the step plus the whole pause.
    EXPECT_GE(Clock::now() - asked, 60ms);
}

TEST(ShapingWorker, PauseIsReadAfterEveryStep) {
    Recorder recorder;
    // The step must call into the worker that runs it, and that worker doesn't exist yet when the
    // lambda is built, so the pointer is filled in before start.
    KV::Shaping* shaping = nullptr;
    auto step = recorder.step();
    // A long pause, shortened to nothing by the first step: the second step follows at once.
    KV::Shaping worker(
        [&](bool first) {
            // The first step sets the pause to 0. If the worker kept using the 100000 it was built
            // with, the second step would wait that long and 50 calls would not come within 20 s.
            step(first);
            shaping->setSleep(0);
        },
        100000);
    shaping = &worker;
    worker.start();
    EXPECT_TRUE(waitFor([&] { return recorder.calls >= 50; }, 20s));
    // The value set from the worker thread is visible to the test thread through getSleep.
    EXPECT_EQ(worker.getSleep(), 0u);
    worker.stop();
}

// A handler that does nothing, so SIGUSR1 only interrupts a blocking call on the thread it hits
// instead of ending the process.
void ignoreSignal(int) {}

// A signal that arrives during the 300 ms pause must not start the next step early.
TEST(ShapingWorker, SignalDoesNotCutThePauseShort) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = ignoreSignal; // no SA_RESTART: the sleep is interrupted
    sigemptyset(&action.sa_mask);
    // `previous` keeps the old disposition of SIGUSR1 so it can be put back once the test is done.
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // The worker thread's id, recorded by the first step, so the signal is sent to that thread and
    // to no other.
    std::atomic<pthread_t> worker{};
    std::atomic<int> calls{0};
    // Steady-clock tick counts, rebuilt into a Clock::duration for the final comparison.
    std::atomic<Clock::rep> firstEnd{0}, secondStart{0};
    KV::Shaping shaping(
        [&](bool) {
            const int call = ++calls;
            if (call == 1) {
                worker = pthread_self();
                firstEnd = Clock::now().time_since_epoch().count();
            } else if (call == 2) {
                secondStart = Clock::now().time_since_epoch().count();
            }
        },
        300);
    shaping.start();
    ASSERT_TRUE(waitFor([&] { return calls >= 1; }));
    // Lets the pause begin before the signal is sent, so the signal lands inside it.
    std::this_thread::sleep_for(50ms);
    pthread_kill(worker, SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return calls >= 2; }));
    shaping.stop();
    sigaction(SIGUSR1, &previous, nullptr);
    // 290 ms leaves 10 ms of slack below the 300 ms pause.
    EXPECT_GE(Clock::duration(secondStart - firstEnd), 290ms);
}

// Leaving the scope destroys a worker that is still running; no step may run after that.
TEST(ShapingWorker, DestroyingARunningWorkerStopsIt) {
    Recorder recorder;
    {
        KV::Shaping shaping(recorder.step(), 1);
        shaping.start();
        ASSERT_TRUE(waitFor([&] { return recorder.calls >= 2; }));
    }
    // If destruction had not stopped the worker, the count would grow during the 10 ms wait and
    // differ from this snapshot.
    const int calls = recorder.calls;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(recorder.calls, calls);
}

} // namespace
