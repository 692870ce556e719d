// Reading Gaussian input files, whose molecule is given in Cartesian coordinates or as a
// Z-matrix (with a variables section and a constants section), and writing the Z-matrix form.
#pragma once

#include <iosfwd>
#include <string_view>

#include "io/Format.h"

namespace KV::Chem {

// The molecule of a Gaussian input: its title, and the atoms placed from their coordinates or
// internal coordinates (dummy and ghost atoms only serve as references); bonds are perceived.
IO::ReadResult readGaussianInput(std::istream& in, const Model& model);
// Whether the start of a file is a Gaussian input: after any Link 0 lines ("%mem=...") and
// comments, a route line beginning with "#".
bool isGaussianInput(std::string_view head);

// The keywords of a Gaussian input when none are given.
inline const char* const GaussianDefaultKeywords = "# B3LYP/6-31G(d) Opt";

// The start of a Gaussian input, up to the molecule: the route line (the options' keywords or
// the default ones), the title (one line, never empty) and the charge and multiplicity.
void writeGaussianHeader(std::ostream& out, const IO::WriteOptions& options);

// The Z-matrix of the fragment in its atom order, with a variable for every distance (R2, R3, ...),
// angle (A3, ...) and dihedral (D4, ...), as a Gaussian input.
std::string writeGaussianZMatrix(std::ostream& out, const Fragment& fragment,
                                 const IO::WriteOptions& options);

} // namespace KV::Chem
