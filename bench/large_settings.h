// Settings whose limits leave room for the large molecules of the benchmarks.
#pragma once

#include "model/Settings.h"

namespace kvbench {

inline const KV::Settings& largeSettings() {
    static const KV::Settings s = [] {
        KV::Settings v;
        v.maxAtoms = 100000;
        v.maxBonds = 100000;
        return v;
    }();
    return s;
}

} // namespace kvbench
