// The atom sites of a macromolecular CIF file as plain values: what the mmCIF format reads from
// the CIF syntax (through gemmi), kept apart from the rest of Korvane so that gemmi's headers are
// compiled on their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace KV::Chem::Cif {

struct Site {
    std::string name;    // the atom's name, "CA"
    std::string element; // its symbol as the periodic table writes it, "" when unknown
    char altLoc = '\0';  // '\0' when none
    int charge = 0;
    double x = 0, y = 0, z = 0;
    double occupancy = 1, bFactor = 0;
    std::string residueName;
    bool hasNumber = false;
    int residueNumber = 0;
    char insertionCode = '\0';
    std::string chain;
    bool hetero = false;
    int residue = 0; // residues counted from 0 in the order of the file, one per residue
};

struct ComponentBond {
    std::string component, atom1, atom2;
    int order = 1; // 1, 2 or 3
};

struct Sites {
    std::string error; // empty when the file was read
    std::string title;
    std::vector<Site> sites; // of the first model
    size_t models = 0;
    std::vector<ComponentBond> bonds; // from _chem_comp_bond
};

Sites readSites(std::string_view text);

} // namespace KV::Chem::Cif
