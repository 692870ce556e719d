// The recovery file of a running session: a copy of the unsaved molecule, written in the
// background, that outlives a crash or a kill and is offered back on the next start.
//
// Each session has its own file, "recovery-<session>.kv", beside a lock file
// "recovery-<session>.lock" that the session holds locked while it runs. The system drops the
// lock when the process ends in any way, so a recovery file whose lock nobody holds belongs to a
// session that did not end normally; two programs running at once never take each other's.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/Model.h"

class Recovery {
  public:
    // The directory of recovery files: $XDG_DATA_HOME/korvane, or ~/.local/share/korvane when
    // that variable is unset, empty or not an absolute path.
    static std::string defaultDirectory();

    // Starts a session in `directory` (made when missing) and takes its lock. A directory that
    // cannot be used leaves the session without recovery: `usable()` is false and writes fail.
    explicit Recovery(std::string directory);
    // Waits for a write in progress; leaves the recovery file (a normal end removes it first).
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    bool usable() const { return lockFd >= 0; }
    // This session's recovery file.
    const std::string& path() const { return file; }

    // Hands a copy of the molecule to a writer thread and returns at once: the file is replaced
    // whole (temporary file and rename), so it is always a complete molecule. False, and nothing
    // is written, while the previous write still runs or when the session is not usable.
    bool write(KV::Fragment fragment);
    // Whether a write is in progress.
    bool busy() const { return writing.load(); }
    // Waits for the write in progress, if any.
    void wait();
    // The reason the last finished write failed; empty when it succeeded.
    std::string lastError() const;
    // Removes this session's recovery file, after any write in progress has finished.
    void remove();

    // Recovery files of sessions that ended without removing them, newest first.
    std::vector<std::string> orphans() const;
    // Makes an orphan this session's recovery file, so it stays on disk until this session saves
    // or ends normally. False when it cannot be moved.
    bool adopt(const std::string& orphan);
    // Deletes an orphan and its lock file.
    static void discard(const std::string& orphan);

  private:
    std::string directory;
    std::string file;
    std::string lockFile;
    int lockFd = -1;
    std::thread writer;
    std::atomic<bool> writing{false};
    mutable std::mutex errorMutex;
    std::string error;
};
