// A job on a thread of its own.
#include "ThreadJob.h"

#include <exception>

namespace KV {

ThreadJob::ThreadJob(Work work_) : work(std::move(work_)) {}

ThreadJob::~ThreadJob() {
    // cancel only sets stopFlag; join then waits for the work to return, however long that takes.
    // This must happen before the members the thread uses are destroyed.
    cancel();
    join();
}

void ThreadJob::start() {
    std::lock_guard lock(mutex);
    // Once started or finished, the job is never run again.
    if (thread.joinable() || done)
        return;
    thread = std::thread([this] {
        bool threw = false;
        std::string why;
        try {
            // The work gets the job itself, so it can call report and publish.
            work(*this);
        } catch (const std::exception& e) {
            threw = true;
            why = e.what();
        } catch (...) {
            threw = true;
        }
        // Covers both exceptions that are not std::exception and an empty what().
        if (threw && why.empty())
            why = "unknown error";
        // All three results are set under the lock before the notify, so waitFor sees them
        // together.
        std::lock_guard lock(mutex);
        hasFailed = threw;
        reason = std::move(why);
        done = true;
        doneChanged.notify_all();
    });
}

void ThreadJob::cancel() {
    stopFlag = true;
}

bool ThreadJob::finished() const {
    std::lock_guard lock(mutex);
    return done;
}

// Returns true at once if the job is already done. The predicate also guards against spurious
// wakeups.
bool ThreadJob::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return doneChanged.wait_for(lock, timeout, [this] { return done; });
}

void ThreadJob::join() {
    std::thread running;
    {
        std::lock_guard lock(mutex);
        // Moving the thread out lets it be joined without holding the lock, which the thread needs
        // in order to finish.
        running = std::move(thread);
    }
    if (running.joinable())
        running.join();
}

JobProgress ThreadJob::takeProgress() {
    std::lock_guard lock(mutex);
    JobProgress progress;
    progress.text = progressText;
    // Each published set is handed out once, and the text stays for later calls. Empty positions
    // mean nothing new since the last take.
    progress.positions = std::move(positions);
    positions.clear();
    return progress;
}

bool ThreadJob::failed() const {
    std::lock_guard lock(mutex);
    return hasFailed;
}

std::string ThreadJob::failure() const {
    std::lock_guard lock(mutex);
    return reason;
}

void ThreadJob::report(std::string text) {
    std::lock_guard lock(mutex);
    progressText = std::move(text);
}

void ThreadJob::publish(std::vector<glm::vec3> newest) {
    std::lock_guard lock(mutex);
    // Positions not yet taken are replaced, so only the newest set is kept.
    positions = std::move(newest);
}

std::string ThreadJob::progress() const {
    std::lock_guard lock(mutex);
    return progressText;
}

} // namespace KV
