// Tripos Mol2 files, read and written by Korvane's own code.
//
// Reading takes the first molecule of the file (the others are counted) line by line, so memory
// follows the molecule, not the file. Elements come from the SYBYL atom types, bond orders from
// the bond types, with aromatic ("ar") bonds given a Kekulé structure, and formal charges from
// the types where they are certain (N.4, a nitrogen with four bonds, a carboxylate's single-bonded
// O.co2) or from the file's UNITY_ATOM_ATTR charges. Partial charges never become formal charges.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "io/Format.h"
#include "model/Model.h"

namespace KV::Chem {

IO::ReadResult readMol2(std::istream& in, const Model& model);

std::string writeMol2(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& options);

// The SYBYL atom types of a molecule, one per atom in the fragment's order ("C.ar", "N.am",
// "O.co2", "Cl", ...), as the writer gives them.
std::vector<std::string> sybylTypes(const Fragment& fragment);

} // namespace KV::Chem
