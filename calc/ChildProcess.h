// An outside program started in a folder of its own and in a process group of its own, so that
// ending it ends everything it started. Never through a shell: the arguments go to the program
// as they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KV::Calc {

class ChildProcess {
  public:
    struct Options {
        std::string executable;        // a path
        std::vector<std::string> args; // after the program's name
        std::string folder;            // where it runs
        std::string stdoutFile;        // in the folder
        std::string stderrFile;        // in the folder
        // Set in the child's environment (replacing the inherited value); the rest is inherited.
        std::vector<std::pair<std::string, std::string>> environment;
    };

    // How the program ended.
    struct Exit {
        bool signalled = false;
        int code = 0; // the exit status, or the signal
        bool ok() const { return !signalled && code == 0; }
        // "exited with status 1", "was ended by signal 11 (Segmentation fault)"
        std::string describe() const;
    };

    // Starts it; throws std::runtime_error with the reason when it cannot be started.
    explicit ChildProcess(const Options& options);
    // Ends the group (if the program still runs) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child; }
    // Whether it has ended, without waiting; the exit once it has.
    std::optional<Exit> poll();
    // Ends the whole group: SIGTERM, then SIGKILL when it has not ended after `grace`. Returns
    // once the program is reaped.
    Exit end(std::chrono::milliseconds grace = std::chrono::milliseconds(200));

  private:
    pid_t child = -1;
    std::optional<Exit> exited;
};

// The path of an executable found on PATH (or `name` itself when it holds a slash and can be
// run); empty when there is none.
std::string findExecutable(const std::string& name);

} // namespace KV::Calc
