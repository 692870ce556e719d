// A private scratch directory and a model with small element and bond tables for the fuzz
// targets; nothing is written outside the directory, which is removed when the process ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "model/Model.h"

namespace kvfuzz {

// Written once into the scratch directory as the file "config", which every model built by model()
// reads. Element lines give a symbol and Bond lines a bond order and two symbols, each followed by
// numbers that the model's reader interprets.
inline const char* const CONFIG = "Element C 1.7 0x909090 4 12.011\n"
                                  "Element H 1.2 0xFFFFFF 1 1.008\n"
                                  "Element N 1.55 0x3050F8 4 14.007\n"
                                  "Element O 1.52 0xFF0D0D 2 15.999\n"
                                  "Element S 1.8 0xFFFF30 6 32.06\n"
                                  "Element Cl 1.75 0x1FF01F 1 35.45\n"
                                  "Bond 1 H H 0.74\n"
                                  "Bond 1 C H 1.09\n"
                                  "Bond 1 N H 1.01\n"
                                  "Bond 1 O H 0.96\n"
                                  "Bond 1 S H 1.34\n"
                                  "Bond 1 C C 1.54\n"
                                  "Bond 2 C C 1.34\n"
                                  "Bond 3 C C 1.2\n"
                                  "Bond 1 C N 1.47\n"
                                  "Bond 2 C N 1.28\n"
                                  "Bond 3 C N 1.16\n"
                                  "Bond 1 C O 1.43\n"
                                  "Bond 2 C O 1.21\n"
                                  "Bond 1 C S 1.82\n"
                                  "Bond 2 S O 1.43\n"
                                  "Bond 1 C Cl 1.77\n";

class Scratch {
  public:
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern buffer must be writable. A
    // TMPDIR that is unset or empty falls back to /tmp, and a failure aborts because no target can
    // run without the directory.
    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any model reads it.
        std::ofstream(dir + "/config", std::ios::binary) << CONFIG;
    }
    ~Scratch() {
        // Errors go into ec and are ignored, so removing the directory at exit never throws.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Each call builds a fresh model over the same config file; only the settings differ between
    // calls.
    std::unique_ptr<KV::Model> model(const KV::Settings& settings) const {
        return std::make_unique<KV::Model>(dir, "config", settings);
    }

    std::string dir;
};

// Every other setting keeps its default; only the atom and bond caps are set.
inline KV::Settings limits(int32_t maxAtoms, int32_t maxBonds) {
    KV::Settings s;
    s.maxAtoms = maxAtoms;
    s.maxBonds = maxBonds;
    return s;
}

// One scratch directory per process, removed at exit.
inline Scratch& scratch() {
    // This function-local static is built on the first call and destroyed at normal exit.
    // std::abort in expect skips static destructors, so a failed expectation leaves the directory
    // behind.
    static Scratch s;
    return s;
}

// Stops the run with a crash report when an expectation fails.
inline void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "expectation failed: %s\n", what);
        std::abort();
    }
}

} // namespace kvfuzz
