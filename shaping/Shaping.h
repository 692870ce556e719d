// The shaping worker: a thread that runs optimisation steps back to back with a pause.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace KV {

class Shaping {
  public:
    // The work of one step; called with true for the first step of a run.
    using Step = std::function<void(bool)>;

    Shaping(Step step, unsigned int sleep);
    Shaping(const Shaping&) = delete;
    Shaping& operator=(const Shaping&) = delete;
    // Stops a run that is still active, so the thread is never left joinable.
    ~Shaping();

    void start();
    // Returns once the worker has finished its current step and pause.
    void stop();
    void toggle();
    bool isRunning() const;

    // Pause after each step in milliseconds; may be changed at any time, the worker reads it
    // after every step.
    void setSleep(unsigned int milliseconds);
    unsigned int getSleep() const;

    // Called on the calling thread: `started` in start() before the worker begins, `stopped` in
    // stop() once the worker has been joined, so that a run can be looked at as a whole.
    void setRunHooks(std::function<void()> started, std::function<void()> stopped);

    // The worker loop; runs on the worker thread only.
    void run();

  private:
    Step step;
    std::function<void()> onStarted;
    std::function<void()> onStopped;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<unsigned int> sleep;
};

} // namespace KV
