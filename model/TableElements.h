// The elements of the periodic table as element records, for atoms of elements the
// configuration does not define.
#pragma once

#include <cstdint>
#include <memory>

#include "Records.h"

namespace KV::PeriodicTable {

// The one record of that element for the whole process, made on first use and shared by every
// model (so a record tells by itself that it comes from the table); null outside 1..COUNT. Its
// name is the symbol, its radius the van der Waals radius, its valence the largest sum of bond
// orders and its mass the standard atomic weight.
std::shared_ptr<Element> tableElement(uint32_t number);

// Whether the element is such a record rather than one of a configuration.
bool isTableElement(const Element* element);

} // namespace KV::PeriodicTable
