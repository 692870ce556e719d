// The largest sum of bond orders an atom may carry under the bond rule.
#pragma once

#include <algorithm>
#include <cstdint>

#include "PeriodicTable.h"
#include "Records.h"

namespace KV {

// The element's valence; a charged main-group atom may also carry the bonds of the neutral atom
// with as many electrons (O+ three, B- four), so the charge never narrows what the element allows.
inline uint32_t bondValence(const Atom& atom) {
    const uint32_t valence = atom.element->valence;
    if (atom.charge == 0)
        return valence;
    const ElementData* data = PeriodicTable::byNumber(atom.element->number);
    if (!data)
        return valence;
    return std::max(valence, uint32_t(PeriodicTable::hydrogenValence(*data, atom.charge)));
}

} // namespace KV
