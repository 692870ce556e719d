#include "ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV {

namespace {

namespace fs = std::filesystem;

// The file that opening `path` for writing would write: the path itself, or for a symbolic link
// the path the link leads to, through any further links, whether that file exists yet or not.
// Empty for a chain of links that does not end.
fs::path writeTarget(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return target;
        fs::path next = fs::read_symlink(target, ec);
        if (ec)
            return {};
        // A relative link is read from the directory that holds the link.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return {};
}

// Creates a new hidden file beside `target` with a unique name and the permissions a new file
// gets from the umask; returns its descriptor and name, or -1.
int createTemporary(const fs::path& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // No draw from the C library's generator here: the program's random sequence is rand's.
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        name = (dir / ("." + target.filename().string())).string() + "." +
               std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               std::to_string(tick % 1000000);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

std::string replaceFile(const std::string& path, const std::string& text) {
    const fs::path target = writeTarget(fs::path(path));
    if (target.empty())
        return std::strerror(ELOOP);
    std::error_code ec;
    if (target.filename().empty() || fs::is_directory(target, ec))
        return "it is a directory";

    std::string tmp;
    const int fd = createTemporary(target, tmp);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st;
    bool ok = ::stat(target.c_str(), &st) != 0 || ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, text) && ::fsync(fd) == 0;
    int saved = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        saved = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return std::strerror(saved ? saved : EIO);
    }
    return {};
}

} // namespace KV
