// A chemistry worker thread.
#include "ChemJob.h"

namespace KV::Chem {

ChemJob::ChemJob(Work work) {
    thread = std::thread([this, work = std::move(work)] {
        try {
            work(*this);
        } catch (...) {
            // The work reports its failures through its own results; nothing may escape the
            // thread.
        }
        std::lock_guard lock(mutex);
        done = true;
        doneChanged.notify_all();
    });
}

ChemJob::~ChemJob() {
    stop();
    join();
}

void ChemJob::stop() {
    stopFlag = true;
}

bool ChemJob::finished() const {
    std::lock_guard lock(mutex);
    return done;
}

bool ChemJob::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return doneChanged.wait_for(lock, timeout, [this] { return done; });
}

void ChemJob::join() {
    if (thread.joinable())
        thread.join();
}

void ChemJob::report(std::string text) {
    std::lock_guard lock(mutex);
    progressText = std::move(text);
}

std::string ChemJob::progress() const {
    std::lock_guard lock(mutex);
    return progressText;
}

} // namespace KV::Chem
