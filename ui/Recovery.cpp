/*
 * Keeps one session's recovery file beside a lock file that the session holds with flock, writes
 * molecule copies on a background thread, and finds, adopts or deletes the files of sessions whose
 * lock nobody holds. The constructor names the session from the process id and a per-process
 * counter and takes a non-blocking exclusive lock; `usable()` is true only when that lock was
 * taken. `write` runs one writer thread at a time, guarded by `writing`, and stores its outcome in
 * `error` under `errorMutex`. `wait`, `remove`, `adopt` and the destructor join that thread before
 * they touch files.
 */
#include "ui/Recovery.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "io/Registry.h"

namespace fs = std::filesystem;

namespace {

const std::string PREFIX = "recovery-";
const std::string EXTENSION = ".kv";
const std::string LOCK_EXTENSION = ".lock";
const auto STALE = std::chrono::minutes(1);

// Sessions of one process (a test may start several windows) have names of their own.
std::atomic<unsigned> sessionsStarted{0};

// Cuts the length of ".kv" off the end and appends ".lock": "dir/recovery-12-0.kv" gives
// "dir/recovery-12-0.lock".
std::string lockFileOf(const std::string& recoveryFile) {
    return recoveryFile.substr(0, recoveryFile.size() - EXTENSION.size()) + LOCK_EXTENSION;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether some running session holds the lock file; a missing lock file is held by nobody.
bool lockHeld(const std::string& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // flock locks belong to the open file description, so this lock fails while any other
    // descriptor holds one, including another descriptor in this same process. On success, the
    // close below drops the lock again.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

std::string Recovery::defaultDirectory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME falls through to HOME.
    if (data && data[0] == '/') {
        return std::string(data) + "/korvane";
    }
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the path is relative to the current directory.
    return std::string(home && home[0] ? home : ".") + "/.local/share/korvane";
}

Recovery::Recovery(std::string directory_) : directory(std::move(directory_)) {
    // The second Recovery made in process 4120 gets the session "4120-1" and the file
    // "recovery-4120-1.kv".
    const std::string session =
        std::to_string(::getpid()) + "-" + std::to_string(sessionsStarted.fetch_add(1));
    file = directory + "/" + PREFIX + session + EXTENSION;
    lockFile = lockFileOf(file);
    std::error_code ec;
    // Errors are ignored here; an unusable directory shows up when the open below fails.
    fs::create_directories(directory, ec);
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Non-blocking, so a lock held elsewhere returns at once and the session stays unusable.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    // The descriptor stays open for the whole session; closing it, or the process ending, releases
    // the lock.
    lockFd = fd;
}

Recovery::~Recovery() {
    // The writer is joined first, so no write is still running once the lock file goes.
    wait();
    if (lockFd >= 0) {
        std::error_code ec;
        // The lock file is removed while it is still locked. If the recovery file is still there,
        // it is then left without a lock and `orphans` of a later session offers it.
        fs::remove(lockFile, ec);
        ::close(lockFd);
    }
}

bool Recovery::write(KV::Fragment fragment) {
    // `writing` is checked first, so a running writer is never joined here. A writer that is still
    // joinable has finished.
    if (!usable() || writing.load()) {
        return false;
    }
    // The previous writer has finished; joining it takes no time.
    if (writer.joinable()) {
        writer.join();
    }
    writing.store(true);
    writer = std::thread([this, fragment = std::move(fragment)] {
        const KV::IO::Format* format = KV::IO::formatById("kv");
        std::string reason = format ? KV::IO::writeMoleculeFile(file, *format, fragment, {})
                                    : "Korvane's own format is missing";
        {
            std::lock_guard<std::mutex> lock(errorMutex);
            error = std::move(reason);
        }
        // Cleared only after `error` is stored, so a caller that sees `busy()` false reads this
        // write's result.
        writing.store(false);
    });
    return true;
}

void Recovery::wait() {
    if (writer.joinable()) {
        writer.join();
    }
}

std::string Recovery::lastError() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return error;
}

void Recovery::remove() {
    wait();
    std::error_code ec;
    fs::remove(file, ec);
}

std::vector<std::string> Recovery::orphans() const {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    // increment(ec) with the !ec test ends the scan quietly when the directory is missing or
    // unreadable.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().string();
        // Skips names without the prefix, this session's own file, and files whose lock a running
        // session holds.
        if (name.rfind(PREFIX, 0) != 0 || path == file || lockHeld(lockFileOf(path))) {
            continue;
        }
        std::error_code statError;
        if (endsWith(name, EXTENSION) && it->is_regular_file(statError)) {
            found.emplace_back(it->last_write_time(statError), path);
        } else if (endsWith(name, LOCK_EXTENSION) && path != lockFile &&
                   !fs::exists(path.substr(0, path.size() - LOCK_EXTENSION.size()) + EXTENSION,
                               statError) &&
                   it->last_write_time(statError) < fs::file_time_type::clock::now() - STALE) {
            // A session that was killed without changes leaves only its lock file behind. A
            // young one may belong to a session starting this moment, before it locked it.
            fs::remove(path, statError);
        }
    }
    // Sorts by modification time, descending, so the newest comes first.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (auto& entry : found) {
        paths.push_back(std::move(entry.second));
    }
    return paths;
}

bool Recovery::adopt(const std::string& orphan) {
    if (!usable()) {
        return false;
    }
    // Waiting first keeps a running writer from replacing this session's file after the orphan has
    // been moved in.
    wait();
    std::error_code ec;
    // The rename replaces any file of this session that is already at the destination.
    fs::rename(orphan, file, ec);
    if (ec) {
        return false;
    }
    // The orphan's lock file goes only once the move has succeeded.
    fs::remove(lockFileOf(orphan), ec);
    return true;
}

void Recovery::discard(const std::string& orphan) {
    std::error_code ec;
    fs::remove(orphan, ec);
    fs::remove(lockFileOf(orphan), ec);
}
