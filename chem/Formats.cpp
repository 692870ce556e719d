// The format registry, the dialog filters and the file-level reading and writing.
#include "Formats.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV::Chem {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string patterns(const FormatInfo& f) {
    std::string p;
    for (const std::string& e : f.extensions)
        p += (p.empty() ? "*." : ";*.") + e;
    return p;
}

// Creates a new file beside `target` with a unique name and the permissions a new file gets from
// the umask; returns its descriptor and name, or -1.
int createTemporary(const std::filesystem::path& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path dir =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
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

// The file that opening `path` for writing would write: the path itself or, for a symbolic link,
// the path the link leads to through any further links, whether that file exists yet or not.
// Empty for a chain of links that does not end.
std::filesystem::path linkTarget(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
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

const std::vector<FormatInfo>& formats() {
    static const std::vector<FormatInfo> all = {
        {"kv", "Korvane", {"kv"}, "application/x-korvane", true, true, false},
        {"mol", "MDL Molfile", {"mol"}, "chemical/x-mdl-molfile", true, true, false},
        {"sdf", "MDL SD file", {"sdf", "sd"}, "chemical/x-mdl-sdfile", true, true, false},
        {"mol2", "Tripos Mol2", {"mol2"}, "chemical/x-mol2", true, false, false},
        {"pdb", "Protein Data Bank", {"pdb", "ent"}, "chemical/x-pdb", true, true, false},
        {"xyz", "XYZ coordinates", {"xyz"}, "chemical/x-xyz", true, true, false},
        {"cml", "Chemical Markup Language", {"cml"}, "chemical/x-cml", false, true, false},
        {"gaussian",
         "Gaussian input",
         {"gjf", "com"},
         "chemical/x-gaussian-input",
         false,
         true,
         true},
        {"orca", "ORCA input", {"inp"}, "text/plain", false, true, true},
    };
    return all;
}

const FormatInfo* formatById(const std::string& id) {
    for (const FormatInfo& f : formats())
        if (f.id == id)
            return &f;
    return nullptr;
}

const FormatInfo* formatForPath(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return nullptr;
    const std::string ext = lower(name.substr(dot + 1));
    for (const FormatInfo& f : formats())
        if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end())
            return &f;
    return nullptr;
}

bool isNativeFormat(const FormatInfo& format) {
    return format.id == "kv";
}

std::string readFilter() {
    std::string all;
    std::string each;
    for (const FormatInfo& f : formats()) {
        if (!f.canRead)
            continue;
        all += (all.empty() ? "" : ";") + patterns(f);
        each += "|" + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return "All molecule files (" + all + ")|" + all + each + "|All files (*.*)|*.*";
}

std::vector<const FormatInfo*> readFilterFormats() {
    std::vector<const FormatInfo*> list{nullptr};
    for (const FormatInfo& f : formats())
        if (f.canRead)
            list.push_back(&f);
    list.push_back(nullptr);
    return list;
}

std::string writeFilter() {
    std::string text;
    for (const FormatInfo& f : formats()) {
        if (!f.canWrite)
            continue;
        text += (text.empty() ? "" : "|") + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return text;
}

std::vector<const FormatInfo*> writeFilterFormats() {
    std::vector<const FormatInfo*> list;
    for (const FormatInfo& f : formats())
        if (f.canWrite)
            list.push_back(&f);
    return list;
}

std::string ReadResult::notesText() const {
    std::string text;
    for (const std::string& n : notes)
        text += (text.empty() ? "" : "; ") + n;
    return text;
}

ReadResult readMoleculeFile(const std::string& path, const Model& model) {
    ReadResult result;
    const FormatInfo* format = formatForPath(path);
    std::error_code ec;
    // Directories, pipes and devices are not molecule files (and a device may never end).
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.status = FileStatus::CannotOpen;
        result.error =
            std::filesystem::exists(path, ec) ? "it is not a regular file" : "no such file";
        return result;
    }
    if (!format || !format->canRead) {
        result.status = FileStatus::Invalid;
        result.error = "the file name's extension names no format Korvane reads";
        return result;
    }
    if (isNativeFormat(*format)) {
        result.status = model.getFileStatus(path, true);
        if (result.status == FileStatus::Ok) {
            result.fragment = model.loadFrag(path);
        } else if (result.status == FileStatus::Invalid) {
            result.error = "it is not a valid Korvane file";
        } else if (result.status == FileStatus::CannotOpen) {
            result.error = std::strerror(EACCES);
        }
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        result.status = FileStatus::CannotOpen;
        result.error = std::strerror(errno ? errno : EACCES);
        return result;
    }
    return readMolecule(in, *format, model);
}

std::string writeMoleculeFile(const std::string& path, const FormatInfo& format,
                              const Fragment& fragment, const WriteOptions& options) {
    std::ostringstream text;
    std::string error = writeMolecule(text, format, fragment, options);
    if (!error.empty())
        return error;

    // Replace the file the path names, also when the path is a symbolic link to it.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = linkTarget(path);
    if (target.empty())
        return std::strerror(ELOOP);
    if (target.filename().empty() || fs::is_directory(target, ec))
        return "it is a directory";

    std::string tmp;
    int fd = createTemporary(target, tmp);
    if (fd < 0)
        return std::strerror(errno);
    // A file being replaced keeps its permissions; a new one gets those the umask gives it.
    struct stat st;
    bool ok = ::stat(target.c_str(), &st) != 0 || ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, text.str()) && ::fsync(fd) == 0;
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

} // namespace KV::Chem
