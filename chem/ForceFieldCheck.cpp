#include "ForceFieldCheck.h"

#include <exception>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

namespace KV::Chem {

bool forceFieldCanBuild(const RDKit::ROMol& molecule) {
    // Query bonds ("any", "single or double") and other kinds have no force-field terms.
    for (const RDKit::Bond* bond : molecule.bonds()) {
        const RDKit::Bond::BondType type = bond->getBondType();
        if (type != RDKit::Bond::SINGLE && type != RDKit::Bond::DOUBLE &&
            type != RDKit::Bond::TRIPLE && type != RDKit::Bond::AROMATIC)
            return false;
    }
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
