// Automatic hydrogenation and the structure queries of drawing and shaping.
#include "Model.h"

namespace KV {

BondPtr Model::findConjugatedBond(const BondPtr& bond) const {
    const ElementPtr carbon = findElementByName("C");
    const ElementPtr hydrogen = findElementByName("H");
    BondPtr toCarbon, toHydrogen, toOther;
    for (const BondPtr& b : bonds) {
        if (b == bond)
            continue;
        AtomPtr far;
        if (b->atom1 == bond->atom1 || b->atom1 == bond->atom2)
            far = b->atom2;
        else if (b->atom2 == bond->atom1 || b->atom2 == bond->atom2)
            far = b->atom1;
        else
            continue;
        // A later bond of the same class replaces an earlier one.
        if (carbon && far->element == carbon)
            toCarbon = b;
        else if (hydrogen && far->element == hydrogen)
            toHydrogen = b;
        else
            toOther = b;
    }
    if (toCarbon)
        return toCarbon;
    if (toOther)
        return toOther;
    return toHydrogen;
}

} // namespace KV
