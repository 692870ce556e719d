// The real program when its renderer fails at the first start: the "Error" box comes out on
// top of the "Start tutorial?" question, and the program ends with a failure status after it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Last: Xlib defines macros such as None that collide with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A top-level window of one process, as the X server stacks them.
struct Shown {
    Window id;
    std::string title;
};

class Display_ {
  public:
    Display_() : display(XOpenDisplay(nullptr)) {}
    ~Display_() {
        if (display)
            XCloseDisplay(display);
    }
    Display_(const Display_&) = delete;
    Display_& operator=(const Display_&) = delete;
    Display* get() const { return display; }

    // Viewable top-level windows of process `pid`, from the bottom of the stack to the top.
    std::vector<Shown> windowsOf(pid_t pid) const {
        std::vector<Shown> shown;
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, root, &root, &parent, &children, &count))
            return shown;
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            const bool ours =
                XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data && items == 1 && long(*reinterpret_cast<unsigned long*>(data)) == pid;
            if (data)
                XFree(data);
            if (!ours)
                continue;
            char* name = nullptr;
            std::string title;
            if (XFetchName(display, children[i], &name) && name) {
                title = name;
                XFree(name);
            }
            shown.push_back({children[i], title});
        }
        if (children)
            XFree(children);
        return shown;
    }

    // Asks the window to close, as a window manager's close button does.
    void close(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }

  private:
    Display* display;
};

bool hasTitle(const std::vector<Shown>& windows, const std::string& title) {
    for (const Shown& w : windows)
        if (w.title == title)
            return true;
    return false;
}

// Exit status of the child once it has ended, or nothing after the timeout.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

TEST(RenderFailure, ErrorBoxComesOutOnTopOfTheFirstStartQuestionAndEndsTheProgram) {
    Display_ display;
    ASSERT_NE(display.get(), nullptr) << "no X display";
    const fs::path build(KV_BUILD_DIR);
    ASSERT_TRUE(fs::exists(build / "korvane")) << "the program is not built";

    // The program beside its resources, all but the selection texture, which the renderer
    // loads after the window is up; and a home without settings, so this is the first start.
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("kv-render-failure-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    std::error_code linked;
    fs::create_hard_link(build / "korvane", dir / "korvane", linked); // no copy where possible
    if (linked)
        fs::copy(build / "korvane", dir / "korvane");
    for (const char* name : {"config", "License.txt", "whatsnew.txt"})
        fs::copy(build / name, dir / name);
    fs::copy(build / "shaders", dir / "shaders", fs::copy_options::recursive);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + (dir / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (dir / "home" / ".config").string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = (dir / "korvane").string();
    const std::string errors = (dir / "stderr.txt").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Wait for the error box; note whether the question was up before it.
    bool questionSeen = false;
    std::vector<Shown> windows;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        windows = display.windowsOf(pid);
        questionSeen = questionSeen || hasTitle(windows, "Tutorial");
        if (hasTitle(windows, "Error"))
            break;
        std::this_thread::sleep_for(20ms);
    }
    // The box is, and stays, the topmost window of the program, and the question is not shown
    // (the main window's first show may still open windows after the box has come up).
    const auto onTop = [&] {
        windows = display.windowsOf(pid);
        return !windows.empty() && windows.back().title == "Error" &&
               !hasTitle(windows, "Tutorial");
    };
    const auto settled = std::chrono::steady_clock::now() + 10s;
    while (!onTop() && std::chrono::steady_clock::now() < settled)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(500ms);
    const bool stillOnTop = onTop();
    if (!hasTitle(windows, "Error")) {
        kill(pid, SIGKILL);
        waitForExit(pid, 5s);
        FAIL() << "no error box";
    }
    EXPECT_TRUE(stillOnTop) << "topmost: " << windows.back().title;
    EXPECT_FALSE(hasTitle(windows, "Tutorial"));
    if (!questionSeen)
        std::cout << "note: the renderer failed before the question was asked\n";

    // Dismissing the box ends the program with a failure status.
    for (const Shown& w : windows)
        if (w.title == "Error")
            display.close(w.id);
    const std::optional<int> status = waitForExit(pid, 20s);
    if (!status) {
        kill(pid, SIGKILL);
        waitForExit(pid, 5s);
        FAIL() << "the program went on after the error box";
    }
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_NE(WEXITSTATUS(*status), 0);
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Failed to load texture file!"), std::string::npos) << text.str();
    fs::remove_all(dir);
}

} // namespace
