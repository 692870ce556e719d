// A job on a thread of its own: failures reach the owner with their reason, cancelling ends the
// work, progress and positions are handed over as copies, and the job is always joined.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/ThreadJob.h"

namespace {

using namespace std::chrono_literals;

// Work that returns ends unfailed with an empty reason; a std::exception gives its what() text,
// anything else gives "unknown error", and progress reported before a throw changes neither.
TEST(ThreadJob, WhatTheWorkThrowsEndsItAsFailedWithTheReason) {
    const struct {
        const char* name;
        KV::ThreadJob::Work work;
        bool failed;
        std::string reason;
    } cases[] = {
        {"returns", [](KV::ThreadJob&) {}, false, ""},
        {"throws std::exception",
         [](KV::ThreadJob&) { throw std::runtime_error("no parameters for Xe"); }, true,
         "no parameters for Xe"},
        {"throws something else", [](KV::ThreadJob&) { throw 42; }, true, "unknown error"},
        {"throws after progress",
         [](KV::ThreadJob& job) {
             job.report("half way");
             job.publish({{1, 2, 3}});
             throw std::logic_error("lost its way");
         },
         true, "lost its way"},
    };
    for (const auto& c : cases) {
        KV::ThreadJob job(c.work);
        EXPECT_FALSE(job.finished()) << c.name << ": not started yet";
        job.start();
        // ASSERT ends the test if the work has not finished within ten seconds, so join is not
        // reached on a hung job.
        ASSERT_TRUE(job.waitFor(10s)) << c.name;
        job.join();
        EXPECT_TRUE(job.finished()) << c.name;
        EXPECT_EQ(job.failed(), c.failed) << c.name;
        EXPECT_EQ(job.failure(), c.reason) << c.name;
        EXPECT_FALSE(job.cancelled()) << c.name;
    }
}

TEST(ThreadJob, CancelEndsWorkThatLooksBetweenRounds) {
    std::atomic<int> rounds{0};
    KV::ThreadJob job([&](KV::ThreadJob& j) {
        // The work checks stopping() once per round; cancel ends it through this check.
        while (!j.stopping()) {
            ++rounds;
            std::this_thread::sleep_for(1ms);
        }
    });
    job.start();
    job.start(); // a second start does nothing
    // Three rounds show the thread is really running before cancel.
    while (rounds < 3)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(job.finished());
    job.cancel();
    EXPECT_TRUE(job.cancelled());
    EXPECT_TRUE(job.stopFlagRef().load());
    ASSERT_TRUE(job.waitFor(10s));
    job.join();
    // A second join must be harmless.
    job.join();
    EXPECT_FALSE(job.failed());
    // A finished job does not start again.
    const int seen = rounds;
    job.start();
    job.join();
    EXPECT_EQ(rounds, seen);
}

TEST(ThreadJob, TheOwnerGetsEachSetOfPositionsOnceAndTheNewest) {
    std::atomic<int> step{0};
    KV::ThreadJob job([&](KV::ThreadJob& j) {
        j.report("round 1");
        j.publish({{1, 1, 1}, {2, 2, 2}});
        j.publish({{3, 3, 3}, {4, 4, 4}});
        step = 1;
        // The work waits here until the owner has taken the round-1 progress, so the round-2
        // report cannot overwrite it first.
        while (step != 2)
            std::this_thread::sleep_for(1ms);
        j.report("round 2");
    });
    EXPECT_TRUE(job.takeProgress().text.empty());
    job.start();
    while (step != 1)
        std::this_thread::sleep_for(1ms);
    // Two publishes came before this take; only the newer set arrives.
    KV::JobProgress first = job.takeProgress();
    EXPECT_EQ(first.text, "round 1");
    EXPECT_EQ(first.positions, (std::vector<glm::vec3>{{3, 3, 3}, {4, 4, 4}}));
    // Taking again keeps the text, but the positions, once handed over, are gone.
    KV::JobProgress again = job.takeProgress();
    EXPECT_EQ(again.text, "round 1");
    EXPECT_TRUE(again.positions.empty());
    step = 2;
    job.join();
    // After join, progress() holds the last report, and no positions were published after the
    // take.
    EXPECT_EQ(job.progress(), "round 2");
    EXPECT_TRUE(job.takeProgress().positions.empty());
}

TEST(ThreadJob, DestroyingARunningJobCancelsAndJoinsIt) {
    std::atomic<bool> ended{false};
    {
        KV::ThreadJob job([&](KV::ThreadJob& j) {
            while (!j.stopping())
                std::this_thread::sleep_for(1ms);
            ended = true;
        });
        job.start();
    }
    // The destructor set the stop flag and waited for the work, so ended is already true when the
    // scope closes.
    EXPECT_TRUE(ended);
    // One never started is simply dropped.
    KV::ThreadJob idle([](KV::ThreadJob&) { FAIL() << "never started"; });
}

} // namespace
