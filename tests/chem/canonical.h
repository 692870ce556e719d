// Molecules compared through RDKit's canonical form of both sides, so that a test holds the
// molecule rather than one RDKit version's way of writing it.
#pragma once

#include <memory>
#include <string>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

namespace kvchem {

// The canonical SMILES of a SMILES string: sanitised where it can be, otherwise (an unusual
// valence) as the graph stands. Text that is no SMILES string stays itself, marked, so that two
// different unreadable texts never compare equal.
inline std::string canonicalSmiles(const std::string& smiles) {
    const std::string unreadable = "(not SMILES) " + smiles;
    if (smiles.empty())
        return {};
    try {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles));
        if (mol)
            return RDKit::MolToSmiles(*mol);
    } catch (const std::exception&) {
    }
    try {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles, 0, false));
        if (!mol)
            return unreadable;
        mol->updatePropertyCache(false);
        return RDKit::MolToSmiles(*mol);
    } catch (const std::exception&) {
        return unreadable;
    }
}

// The canonical SMILES of a molecule with its hydrogens as counts (stereo from the molecule's
// own tags).
inline std::string canonicalSmiles(const RDKit::ROMol& molecule) {
    std::unique_ptr<RDKit::ROMol> heavy(RDKit::MolOps::removeHs(molecule));
    return canonicalSmiles(RDKit::MolToSmiles(*heavy));
}

} // namespace kvchem
