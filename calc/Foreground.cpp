/*
 * Runs a calculation while SIGINT and SIGTERM are caught: the handler only records the signal in
 * an atomic, and the waiting loop checks it every 20 ms and cancels the job on the first one.
 */
#include "calc/Foreground.h"

#include <signal.h>

#include <atomic>
#include <chrono>

namespace KV::Calc {

namespace {

// Lock-free, so the store from the signal handler is well defined.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int signal) {
    received.store(signal);
}

} // namespace

int runInForeground(Calculation& job) {
    received = 0;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);

    job.start();
    int stoppedBy = 0;
    while (!job.waitFor(std::chrono::milliseconds(20))) {
        if (int s = received.load(); s != 0 && stoppedBy == 0) {
            stoppedBy = s;
            job.cancel();
        }
    }
    job.join();
    // A signal that arrives after the loop ends is still reported.
    if (stoppedBy == 0)
        stoppedBy = received.load();

    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    return stoppedBy;
}

} // namespace KV::Calc
