// Long work away from the main thread, as the main window sees it: started, watched for progress,
// cancelled, and in the end finished or failed with a reason. Chemistry on a worker thread and
// outside programs watched from one both look like this to their owner.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KV {

// What a running job has reached, copied for its owner.
struct JobProgress {
    // A line for the status bar; empty until the job says something.
    std::string text;
    // The newest positions of the atoms the job was given, in their order; empty when none came
    // since the owner last looked. The owner puts them into the model (the job never does).
    std::vector<glm::vec3> positions;
};

class Job {
  public:
    virtual ~Job() = default;

    // Begins the work and returns at once; a second call does nothing.
    virtual void start() = 0;
    // Asks the work to stop at its next check and returns at once. A cancelled job still
    // finishes (and is joined) like any other.
    virtual void cancel() = 0;
    virtual bool cancelled() const = 0;

    // Whether the work has returned, well or not.
    virtual bool finished() const = 0;
    // Waits up to the given time for the work to return; true when it has.
    virtual bool waitFor(std::chrono::milliseconds timeout) = 0;
    // Waits for the work to return (idempotent).
    virtual void join() = 0;

    // The latest text and the positions that came since the last call (each set is handed over
    // once).
    virtual JobProgress takeProgress() = 0;

    // Once finished: whether the work failed, and why. A failed job's results are not used.
    virtual bool failed() const = 0;
    virtual std::string failure() const = 0;
};

} // namespace KV
