// Gaussian input files: a route line, a title, charge and multiplicity, Cartesian coordinates.
#include <cstring>
#include <ostream>

#include "FormatSupport.h"
#include "chem/GaussianInput.h"
#include "chem/QuantumInput.h"

namespace KV::Chem {

namespace {

std::string writeInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    return writeCartesianInput(out, m, o, writeGaussianHeader, "\n");
}

std::string writeGaussian(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeInput);
}

} // namespace

IO::Format gaussianFormat() {
    // .com is also the extension of unrelated files: read only when the content is an input,
    // never claimed.
    IO::Format f = quantumInputFormat("gaussian", "Gaussian input", {"gjf", "com"},
                                      GaussianDefaultKeywords, readGaussianInput, writeGaussian);
    f.mimeType = "chemical/x-gaussian-input";
    f.manual = "Gaussian input files";
    f.recognise = isGaussianInput;
    return f;
}

} // namespace KV::Chem
