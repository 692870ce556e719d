// Korvane's own molecule file over streams: the one reader and writer of the format, which the
// model's file operations (saveMolecule, getFileStatus, loadFrag) and the format registry use.
#pragma once

#include <iosfwd>
#include <string>

#include "model/Model.h"

namespace KV {

// Checks a whole file (header, version, body) and, with `out` given, reads its atoms and bonds
// into it. The counts of the file's atom and bond lines are compared with the limits, together
// with the model's own atoms and bonds unless `fileOnly`. Atom lines of elements the
// configuration lacks and bonds the bond rules refuse are left out. `out` is filled only when
// the result is `Ok`. For an `Invalid` file whose extension records (elements beyond the
// configuration, charges, residues; docs/kv-format.md) do not fit, `reason` (when given)
// receives why, naming the line; otherwise it is left empty.
FileStatus readKvFile(std::istream& in, const Model& model, bool fileOnly, Fragment* out,
                      std::string* reason = nullptr);

// Writes the atoms and the bonds between them in the format. A coordinate that is not a finite
// number could not be read back: nothing is written and the result is false.
bool writeKvFile(std::ostream& out, const AtomVector& atoms, const BondVector& bonds);

} // namespace KV
