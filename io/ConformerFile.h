// Conformers as a multi-record SD file: one record per conformer, lowest energy first, each with
// its MMFF94 energy in kcal/mol as the data field MMFF94_ENERGY.
#pragma once

#include <string>

#include "chem/Conformers.h"
#include "model/Model.h"

namespace KV::IO {

// Writes the conformers of the fragment (its atoms and bonds at each conformer's positions) to
// `path` atomically. Returns "" or the reason.
std::string writeConformerFile(const std::string& path, const Fragment& fragment,
                               const Chem::ConformerSearch& search, const std::string& title);

} // namespace KV::IO
