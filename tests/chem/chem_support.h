// Shared helpers of the chemistry tests: the program's configuration, fixtures, scratch files.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/Converter.h"
#include "model/Model.h"

namespace kvchem {

inline std::unique_ptr<KV::Model> programModel(const KV::Settings& settings) {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       settings);
}

// What one run of the command-line converter printed and returned.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs `korvane --convert ARGS...` in process, with the program's resources.
inline Outcome convert(std::vector<std::string> args) {
    args.insert(args.begin(), "--convert");
    std::ostringstream out, err;
    int status = KV::IO::runConverter(args, std::string(KV_SOURCE_DIR) + "/resources", out, err);
    return {status, out.str(), err.str()};
}

inline std::string fixture(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures/formats/" + name;
}

// Number of bonds of each order (index 1 to 3).
inline std::array<size_t, 4> orders(const KV::Fragment& f) {
    std::array<size_t, 4> n{};
    for (const auto& b : f.second)
        if (b->order >= 1 && b->order <= 3)
            ++n[size_t(b->order)];
    return n;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A directory of its own, removed with the object.
class Scratch {
  public:
    Scratch() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("kv-chem-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string dir() const { return dir_.string(); }
    // Names of the files in the directory, for "nothing left behind" checks.
    size_t count() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
            ++n;
        return n;
    }

  private:
    std::filesystem::path dir_;
};

} // namespace kvchem
