// Starting, watching and ending an outside program with posix_spawn.
#include "calc/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

// The parent's environment, copied into the child's below with the overrides of
// Options::environment applied.
extern char** environ;

namespace KV::Calc {

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

// Death by a signal gives signalled with the signal number, a normal exit gives its status, and
// any other status gives code -1.
ChildProcess::Exit toExit(int status) {
    ChildProcess::Exit exit;
    if (WIFSIGNALED(status)) {
        exit.signalled = true;
        exit.code = WTERMSIG(status);
    } else {
        exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit;
}

// Requires a regular file, so directories, which access also reports as executable, are refused.
bool runnable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// strsignal can return null, and then only the number is shown.
std::string ChildProcess::Exit::describe() const {
    if (!signalled)
        return "exited with status " + std::to_string(code);
    const char* name = ::strsignal(code);
    return "was ended by signal " + std::to_string(code) +
           (name ? " (" + std::string(name) + ")" : std::string());
}

ChildProcess::ChildProcess(const Options& options) {
    SpawnSetup setup;
    // Its own process group, default signal handling and no blocked signals, whatever this
    // process has set for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These five are set to their default action in the child even if this process ignores them.
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT})
        sigaddset(&defaults, s);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child the leader of a new group whose id equals its pid, which is what
    // kill(-child, ...) in end targets.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);

    // File actions run in the order they are added, so the change of directory comes first and
    // relative output paths open inside the folder; stdin reads /dev/null so the program cannot
    // wait for terminal input.
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.folder.c_str());
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, options.stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&setup.actions, 2, options.stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // argStrings owns the characters argv points into and must outlive posix_spawn; argv[0] is the
    // executable path.
    std::vector<std::string> argStrings;
    argStrings.push_back(options.executable);
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // Matching the name plus '=' keeps an override of PATH from dropping an inherited PATHX; a
        // matched entry is dropped and the override is appended after the inherited ones.
        for (const auto& [name, value] : options.environment)
            if (entry.compare(0, name.size() + 1, name + "=") == 0)
                replaced = true;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : options.environment)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // posix_spawn reports failure through its return value, not errno, hence strerror(error).
    const int error = posix_spawn(&child, options.executable.c_str(), &setup.actions, &setup.attr,
                                  argv.data(), envp.data());
    if (error != 0) {
        child = -1;
        throw std::runtime_error("cannot start " + options.executable + ": " +
                                 std::strerror(error));
    }
}

// Gives the group only 100 ms between SIGTERM and SIGKILL.
ChildProcess::~ChildProcess() {
    if (child > 0 && !exited)
        end(std::chrono::milliseconds(100));
}

// Once recorded, the exit is returned without calling waitpid again, since the child is already
// reaped; 0 from waitpid means still running and leaves it empty, and any other failure is
// recorded as code -1.
std::optional<ChildProcess::Exit> ChildProcess::poll() {
    if (exited || child <= 0)
        return exited;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == child)
        exited = toExit(status);
    else if (r < 0)
        exited = Exit{false, -1};
    return exited;
}

ChildProcess::Exit ChildProcess::end(std::chrono::milliseconds grace) {
    if (poll())
        return *exited;
    // The group's id is the child's pid: it cannot be taken by another group while the child
    // is unreaped.
    ::kill(-child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll()) {
            // Anything the program started and left behind goes too.
            ::kill(-child, SIGKILL);
            return *exited;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Should the blocking wait fail, the exit is taken to be the SIGKILL just sent.
    exited = r == child ? toExit(status) : Exit{true, SIGKILL};
    return *exited;
}

std::string findExecutable(const std::string& name) {
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    // The search list used when PATH is unset.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The `<=` gives a trailing colon one more, empty entry, and empty entries mean the current
    // directory: "/usr/bin:" tries "/usr/bin" and then ".".
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        std::string dir = dirs.substr(start, colon - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/" + name;
        if (runnable(candidate))
            return candidate;
        start = colon + 1;
    }
    return {};
}

} // namespace KV::Calc
