// The shaping worker thread.
#include "shaping/Shaping.h"

#include <cerrno>
#include <ctime>
#include <utility>

namespace KV {

namespace {

// Sleeps the whole pause: a sleep interrupted by a signal goes on with the remaining time.
void pause(unsigned int milliseconds) {
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
}

} // namespace

Shaping::Shaping(Step step_, unsigned int sleep_) : step(std::move(step_)), sleep(sleep_) {}

Shaping::~Shaping() {
    // The owner of the hooks may already be partly gone.
    onStarted = nullptr;
    onStopped = nullptr;
    stop();
}

void Shaping::start() {
    if (running.exchange(true))
        return;
    // A run ends only through stop(), which joins; this is a guard, not a path.
    if (thread.joinable())
        thread.join();
    if (onStarted)
        onStarted();
    thread = std::thread(&Shaping::run, this);
}

void Shaping::stop() {
    if (!running.exchange(false))
        return;
    if (thread.joinable())
        thread.join();
    if (onStopped)
        onStopped();
}

void Shaping::setRunHooks(std::function<void()> started, std::function<void()> stopped) {
    onStarted = std::move(started);
    onStopped = std::move(stopped);
}

void Shaping::toggle() {
    if (isRunning())
        stop();
    else
        start();
}

bool Shaping::isRunning() const {
    return running.load();
}

void Shaping::setSleep(unsigned int milliseconds) {
    sleep.store(milliseconds);
}

unsigned int Shaping::getSleep() const {
    return sleep.load();
}

void Shaping::run() {
    bool first = true;
    while (running.load()) {
        step(first);
        first = false;
        if (const unsigned int ms = sleep.load(); ms != 0)
            pause(ms);
    }
}

} // namespace KV
