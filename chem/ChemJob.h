// A long piece of chemistry work on a thread of its own, which the main thread watches, can
// stop, and always joins.
//
// The work gets the job itself: it looks at `stopping()` between its rounds and reports what it
// is doing with `report()`. It must own what it works on (an RDKit copy of the atoms) and touch
// the model only under its lock, never during an RDKit call.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace KV::Chem {

class ChemJob {
  public:
    using Work = std::function<void(ChemJob&)>;

    // Starts the work at once.
    explicit ChemJob(Work work);
    // Stops and joins: a job never outlives its owner.
    ~ChemJob();
    ChemJob(const ChemJob&) = delete;
    ChemJob& operator=(const ChemJob&) = delete;

    // Asks the work to stop at its next check; returns at once.
    void stop();
    // Whether stop() was called (read by the work).
    bool stopping() const { return stopFlag.load(); }
    const std::atomic<bool>& stopFlagRef() const { return stopFlag; }

    // Whether the work has returned.
    bool finished() const;
    // Waits up to the given time for the work to return; true when it has.
    bool waitFor(std::chrono::milliseconds timeout);
    // Waits for the work to return and joins the thread (idempotent).
    void join();

    // Progress text for the status line, set by the work.
    void report(std::string text);
    std::string progress() const;

  private:
    std::atomic<bool> stopFlag{false};
    mutable std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::string progressText;
    std::thread thread;
};

} // namespace KV::Chem
