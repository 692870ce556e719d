// Building models for the model tests from fixture files or from configuration text.
#pragma once

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "model/Model.h"

namespace kvtest {

inline std::string fixturesDir() {
    return std::string(KV_SOURCE_DIR) + "/tests/fixtures";
}

// The small tables of tests/fixtures/config-basic: C (valence 4), H (1), O (2), N (4);
// bonds H-H, C-H, C-C (orders 1 to 3), C-O (1, 2), O-H, C-N.
inline std::unique_ptr<KV::Model> basicModel(const KV::Settings& settings) {
    return std::make_unique<KV::Model>(fixturesDir(), "config-basic", settings);
}

// Switches the process to a locale whose decimal separator is a comma, as the toolkit may do with
// the user's locale, and back again when destroyed. `active()` is false when none is installed.
class CommaLocale {
  public:
    CommaLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) &&
                std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return;
            }
        }
        restore();
    }
    ~CommaLocale() { restore(); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return active_; }
    void restore() { std::setlocale(LC_ALL, previous_.c_str()); }

  private:
    std::string previous_;
    bool active_ = false;
};

// A directory of its own for each call, removed with the object.
class TempDir {
  public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("kv-model-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path() const { return path_.string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << text;
    }

  private:
    std::filesystem::path path_;
};

// Builds a model from configuration text written to a temporary "config" file.
inline std::unique_ptr<KV::Model> modelFromText(const std::string& text,
                                                const KV::Settings& settings) {
    TempDir dir;
    dir.write("config", text);
    return std::make_unique<KV::Model>(dir.path(), "config", settings);
}

// A model on the small tables with live settings, its elements, and helpers that add atoms
// and bonds expecting success.
class ModelTest : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> m = basicModel(settings);
    KV::ElementPtr C = m->findElementByName("C");
    KV::ElementPtr H = m->findElementByName("H");
    KV::ElementPtr O = m->findElementByName("O");
    KV::ElementPtr N = m->findElementByName("N");

    KV::AtomPtr add(const KV::ElementPtr& e, glm::vec3 p = {}) {
        auto a = KV::Atom::create(e, p);
        EXPECT_TRUE(m->addAtom(a));
        return a;
    }
    KV::BondPtr bond(const KV::AtomPtr& a, const KV::AtomPtr& b, int order = 1) {
        auto bd = KV::Bond::create(a, b, order);
        EXPECT_TRUE(m->addBond(bd));
        return bd;
    }
};

} // namespace kvtest
