// What the writers of quantum-chemistry inputs share: the format's description and the layout of
// an input with the molecule in Cartesian coordinates.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "FormatSupport.h"

namespace KV::Chem {

// A format of quantum-chemistry inputs: written with a charge, a multiplicity and keywords,
// `defaultKeywords` when the options give none.
IO::Format quantumInputFormat(std::string id, std::string name, std::vector<std::string> extensions,
                              std::string defaultKeywords, IO::Reader read, IO::Writer write);

// Writes what comes before the atoms: the keywords, the charge and the multiplicity.
using InputHeader = void (*)(std::ostream& out, const IO::WriteOptions& options);

// An input with the molecule in Cartesian coordinates: `header`, a line per atom, `footer`.
// Nothing is written when the charge and multiplicity do not fit the electrons: "" or the reason.
std::string writeCartesianInput(std::ostream& out, const Indexed& molecule,
                                const IO::WriteOptions& options, InputHeader header,
                                std::string_view footer);

} // namespace KV::Chem
