/*
 * Creates a fresh temporary folder through mkdtemp under $TMPDIR, or /tmp when that is unset or
 * empty, and on destruction removes it with all its contents unless it was kept.
 */
#include "calc/WorkFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace KV::Calc {

WorkFolder::WorkFolder(const std::string& purpose) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string pattern = base + "/korvane-" + purpose + "-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer rather
    // than the string's own data.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder in " + base + ": " +
                                 std::strerror(errno));
    folder = name.data();
}

WorkFolder::~WorkFolder() {
    if (kept)
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor; such a
    // failure is ignored.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace KV::Calc
