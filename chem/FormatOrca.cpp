// ORCA input files: a keyword line and the coordinates with charge and multiplicity.
#include <ostream>

#include "FormatSupport.h"
#include "chem/QuantumInput.h"

namespace KV::Chem {

namespace {

const std::string DEFAULT_KEYWORDS = "! B3LYP def2-SVP Opt";

// The keyword line, then the coordinates block's opening with the charge and multiplicity.
void writeHeader(std::ostream& out, const IO::WriteOptions& o) {
    out << keywordLine(o, DEFAULT_KEYWORDS, '!') << "\n";
    out << "* xyz " << o.charge << " " << o.multiplicity << "\n";
}

std::string writeInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    return writeCartesianInput(out, m, o, writeHeader, "*\n");
}

std::string writeOrca(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeInput);
}

} // namespace

IO::Format orcaFormat() {
    IO::Format f =
        quantumInputFormat("orca", "ORCA input", {"inp"}, DEFAULT_KEYWORDS, nullptr, writeOrca);
    f.mimeType = "text/plain";
    f.manual = "ORCA input files";
    return f;
}

} // namespace KV::Chem
