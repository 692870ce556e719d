// One record of an MDL molfile or SD file, read line by line and checked whole before RDKit's
// parser sees it. The parser is given a block of what Korvane keeps (atoms, bonds, charges,
// isotopes, radicals), rebuilt from the checked record: a record it would refuse half way (a bond
// to an atom the record lacks, a charge of atom 99 of 3, a V3000 property that is no number) is
// refused here with a reason instead, so no parse fails inside the toolkit (its failed parses
// keep the memory of what they had built).
#pragma once

#include <limits>
#include <string>

#include "chem/FormatSupport.h"

namespace KV::Chem {

struct MdlRecord {
    // Header, counts line, atom and bond lines, the charge, isotope and radical lines, "M  END".
    std::string block;
    // The header's first two lines as the file has them: the title, and the program line with
    // its dimension code.
    std::string title, program;
    size_t atoms = 0, bonds = 0;
    // The record ended at a "$$$$" line (more records may follow).
    bool separated = false;
    // Its MMFF94_ENERGY data item (kcal/mol), NaN when it has none.
    double energy = std::numeric_limits<double>::quiet_NaN();
    // Status Ok, or the refusal: the reason, or the limit the counts pass.
    IO::ReadResult refusal;

    bool ok() const { return refusal.ok(); }
};

// Reads the record that starts at the reader's next line, to its "$$$$" line or the end of the
// stream; the data items after "M  END" are passed over. `model` gives the limits the counts are
// held to (none when null).
MdlRecord readMdlRecord(LineReader& lines, const Model* model);
// A MOL block in memory, as pasted from the clipboard.
MdlRecord readMdlRecord(const std::string& text);

} // namespace KV::Chem
