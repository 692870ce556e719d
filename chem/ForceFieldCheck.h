// Whether RDKit's force-field builders can take a molecule without failing half way: they
// kekulise it and check its valences after they have started building, and a failure there keeps
// the memory of what they built. Checked on a copy first, the molecule is either typed or left
// to the caller's fallback.
#pragma once

namespace RDKit {
class ROMol;
}

namespace KV::Chem {

// True when the molecule's bonds are single, double, triple or aromatic and its Kekulé form has
// valences the periodic table permits.
bool forceFieldCanBuild(const RDKit::ROMol& molecule);

} // namespace KV::Chem
