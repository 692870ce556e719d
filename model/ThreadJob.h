// A job whose work runs on a thread of its own, which the owner watches, can cancel, and always
// joins. Whatever the work throws ends the job as failed, with the exception's text as the reason.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Job.h"

namespace KV {

class ThreadJob : public Job {
  public:
    using Work = std::function<void(ThreadJob&)>;

    explicit ThreadJob(Work work);
    // Cancels and joins: a job never outlives its owner.
    ~ThreadJob() override;
    ThreadJob(const ThreadJob&) = delete;
    ThreadJob& operator=(const ThreadJob&) = delete;

    void start() override;
    void cancel() override;
    bool cancelled() const override { return stopFlag.load(); }
    bool finished() const override;
    bool waitFor(std::chrono::milliseconds timeout) override;
    void join() override;
    JobProgress takeProgress() override;
    bool failed() const override;
    std::string failure() const override;

    // ---- for the work, on its thread ----
    // Whether cancel() was called; the work looks between its rounds.
    bool stopping() const { return stopFlag.load(); }
    // The same flag, for code that takes a stop flag of its own.
    const std::atomic<bool>& stopFlagRef() const { return stopFlag; }
    // Sets the progress text.
    void report(std::string text);
    // Hands a copy of the atoms' newest positions to the owner, replacing any it has not taken.
    void publish(std::vector<glm::vec3> positions);

    // The latest progress text (left in place).
    std::string progress() const;

  private:
    Work work;
    std::atomic<bool> stopFlag{false};
    mutable std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    bool hasFailed = false;
    std::string reason;
    std::string progressText;
    std::vector<glm::vec3> positions;
    std::thread thread;
};

} // namespace KV
