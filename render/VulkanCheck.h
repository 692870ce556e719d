// Every Vulkan result the engine depends on goes through here: a failure becomes an error with
// a fixed message, which ends the render loop.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <vulkan/vulkan_core.h>

inline void check(VkResult result, const char* message) {
    if (result != VK_SUCCESS)
        throw std::runtime_error(message);
}

// For the second call of a count-then-fill query: VK_INCOMPLETE only means that more entries
// appeared in between, and those that were filled in are good.
inline void checkFilled(VkResult result, const char* message) {
    if (result != VK_SUCCESS && result != VK_INCOMPLETE)
        throw std::runtime_error(message);
}

// The entries of a count-then-fill query, `query(&count, data)`; a failure throws `message`.
template <typename T, typename Query> std::vector<T> enumerate(Query query, const char* message) {
    uint32_t count = 0;
    check(query(&count, static_cast<T*>(nullptr)), message);
    std::vector<T> entries(count);
    checkFilled(query(&count, entries.data()), message);
    entries.resize(count);
    return entries;
}
