#include "ForceFieldCheck.h"

#include <exception>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

namespace KV::Chem {

bool forceFieldCanBuild(const RDKit::ROMol& molecule) {
    try {
        RDKit::RWMol copy(molecule);
        RDKit::MolOps::Kekulize(copy);
        copy.updatePropertyCache(true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace KV::Chem
