// User settings read by the model; one live record owned by the preferences.
#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

namespace KV {

struct Settings {
    glm::vec3 bgColor{0.0f, 1.0f, 1.0f};
    bool smallHydrogens = false;
    int32_t maxAtoms = 1000000;
    int32_t maxBonds = 1000000;
    int32_t shapingSleep = 10;
};

enum class MolModel : int { SpaceFilling = 0, BallAndStick = 1, Sticks = 2 };

} // namespace KV
