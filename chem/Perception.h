// Bonds from atom positions alone, for formats that carry none.
#pragma once

#include <cstddef>

#include "model/Model.h"

namespace KV::Chem {

// Adds bonds to a fragment that has none, judged from the distances and the configuration's bond
// lengths: two atoms closer than 1.15 times the longest length listed for their elements are
// bonded; the order is then raised towards the listed length closest to the distance while the
// valences allow, the clearest cases first (so a benzene ring comes out in a Kekulé form). Bonds
// the bond rules refuse (valence full) are left out; the result is their number. Runs in time
// linear in the atoms: neighbours are found through a grid of cells as large as the longest
// bonding distance.
size_t perceiveBonds(Fragment& fragment, const Model& model);

} // namespace KV::Chem
