// Settings whose limits leave room for the large molecules of the benchmarks.
#pragma once

#include <cstdint>

#include "model/Settings.h"

namespace kvbench {

// Settings whose atom and bond limits are both `limit`.
inline KV::Settings settingsWithLimit(int32_t limit) {
    KV::Settings v;
    v.maxAtoms = limit;
    v.maxBonds = limit;
    return v;
}

inline const KV::Settings& largeSettings() {
    static const KV::Settings s = settingsWithLimit(100000);
    return s;
}

} // namespace kvbench
