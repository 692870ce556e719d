// Gaussian input files: a route line, a title, charge and multiplicity, Cartesian coordinates.
#include <cstring>
#include <ostream>

#include "FormatSupport.h"
#include "chem/GaussianInput.h"
#include "io/FormatInfo.h"

namespace KV::Chem {

namespace {

std::string writeInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    if (std::string error = checkSpin(m, o); !error.empty())
        return error;
    writeGaussianHeader(out, o);
    atomLines(out, m);
    out << "\n";
    return {};
}

std::string writeGaussian(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeInput);
}

} // namespace

IO::Format gaussianFormat() {
    // .com is also the extension of unrelated files: read only when the content is an input,
    // never claimed.
    IO::Format f = IO::makeFormat("gaussian", "Gaussian input", {"gjf", "com"}, readGaussianInput,
                                  writeGaussian);
    f.mimeType = "chemical/x-gaussian-input";
    f.manual = "Gaussian input files";
    f.quantumInput = true;
    f.defaultKeywords = GaussianDefaultKeywords;
    f.recognise = isGaussianInput;
    return f;
}

} // namespace KV::Chem
