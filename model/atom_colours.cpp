/*
 * Keeps one colour map per model in a process-wide table keyed by the model's address and guarded
 * by one mutex. Setting an empty map removes the model's entry. Readers get a shared pointer to an
 * unchangeable map, or null when the model has none.
 */
#include "AtomColours.h"

#include <map>
#include <mutex>

namespace KV {

namespace {

std::mutex coloursMutex;
std::map<const Model*, std::shared_ptr<const AtomColourMap>>& coloursByModel() {
    static std::map<const Model*, std::shared_ptr<const AtomColourMap>> colours;
    return colours;
}

} // namespace

void setAtomColours(const Model& model, AtomColourMap colours) {
    std::lock_guard lock(coloursMutex);
    if (colours.empty())
        coloursByModel().erase(&model);
    else
        coloursByModel()[&model] = std::make_shared<const AtomColourMap>(std::move(colours));
}

std::shared_ptr<const AtomColourMap> atomColours(const Model& model) {
    std::lock_guard lock(coloursMutex);
    auto it = coloursByModel().find(&model);
    return it == coloursByModel().end() ? nullptr : it->second;
}

} // namespace KV
