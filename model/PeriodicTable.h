// The chemical elements 1 to 118: what the program knows of an element the configuration does
// not define.
#pragma once

#include <cstdint>
#include <string_view>

namespace KV {

struct ElementData {
    uint32_t number;
    const char* symbol;
    const char* name;
    // Standard atomic weight; for an element without stable isotopes the mass number of its
    // longest-lived isotope.
    double weight;
    float covalentRadius; // single bond, angstrom
    float vdwRadius;      // angstrom
    uint32_t color;       // 0xRRGGBB
    // Sum of bond orders of the neutral atom when hydrogens are added; 0: none are added.
    uint32_t usualValence;
    // The largest sum of bond orders an atom may carry (the bond rule's valence).
    uint32_t maxValence;
    uint32_t period;
    // 1 to 18; 0 for the lanthanides and actinides after the first of each row.
    uint32_t group;
};

namespace PeriodicTable {

constexpr uint32_t COUNT = 118;

// Null outside 1..COUNT.
const ElementData* byNumber(uint32_t number);
// Case ignored; null for no element.
const ElementData* bySymbol(std::string_view symbol);

// Bonds to hydrogen an atom of that element and formal charge takes when hydrogens are added:
// a main-group atom takes the valence of the neutral atom with as many electrons (N+ like C,
// O- like F, C- like N); a metal or noble gas none. Never below 0.
int32_t hydrogenValence(const ElementData& element, int32_t charge);

} // namespace PeriodicTable
} // namespace KV
