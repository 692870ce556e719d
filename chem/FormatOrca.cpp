// ORCA input files: a keyword line and the coordinates with charge and multiplicity.
#include <ostream>

#include "FormatSupport.h"

namespace KV::Chem {

namespace {

const std::string DEFAULT_KEYWORDS = "! B3LYP def2-SVP Opt";

std::string writeInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    if (std::string error = checkSpin(m, o); !error.empty())
        return error;
    out << keywordLine(o, DEFAULT_KEYWORDS, '!') << "\n";
    out << "* xyz " << o.charge << " " << o.multiplicity << "\n";
    atomLines(out, m);
    out << "*\n";
    return {};
}

std::string writeOrca(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeInput);
}

} // namespace

IO::Format orcaFormat() {
    IO::Format f;
    f.id = "orca";
    f.name = "ORCA input";
    f.extensions = {"inp"};
    f.mimeType = "text/plain";
    f.manual = "ORCA input files";
    f.quantumInput = true;
    f.defaultKeywords = DEFAULT_KEYWORDS;
    f.write = writeOrca;
    return f;
}

} // namespace KV::Chem
