/*
 * Builds the shared format description for quantum-chemistry inputs and writes their Cartesian
 * layout: the spin check runs first, so a refused charge and multiplicity leave the stream
 * untouched, then header, atom lines and footer follow in that order.
 */
#include "chem/QuantumInput.h"

#include <ostream>
#include <utility>

#include "io/FormatInfo.h"

namespace KV::Chem {

IO::Format quantumInputFormat(std::string id, std::string name, std::vector<std::string> extensions,
                              std::string defaultKeywords, IO::Reader read, IO::Writer write) {
    IO::Format f =
        IO::makeFormat(std::move(id), std::move(name), std::move(extensions), read, write);
    f.quantumInput = true;
    f.defaultKeywords = std::move(defaultKeywords);
    return f;
}

std::string writeCartesianInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o,
                                InputHeader header, std::string_view footer) {
    // A non-empty message means refusal and is returned before any output.
    if (std::string error = checkSpin(m, o); !error.empty())
        return error;
    header(out, o);
    atomLines(out, m);
    out << footer;
    return {};
}

} // namespace KV::Chem
