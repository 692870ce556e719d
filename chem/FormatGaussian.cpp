// Gaussian input files: a route line, a title, charge and multiplicity, Cartesian coordinates.
#include <cstring>
#include <ostream>

#include "FormatSupport.h"
#include "chem/GaussianInput.h"

namespace KV::Chem {

namespace {

const std::string DEFAULT_KEYWORDS = "# B3LYP/6-31G(d) Opt";

std::string writeInput(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    if (std::string error = checkSpin(m, o); !error.empty())
        return error;
    // The title section may not be empty, and a blank line ends it; a few characters have
    // meanings of their own in the input and are left out of it.
    std::string title = oneLine(o.title, 80);
    for (char& c : title)
        if (std::strchr("@#!-_\\", c))
            c = ' ';
    if (title.find_first_not_of(' ') == std::string::npos)
        title = "Molecule from Korvane";
    out << keywordLine(o, DEFAULT_KEYWORDS, '#') << "\n\n" << title << "\n\n";
    out << o.charge << " " << o.multiplicity << "\n";
    atomLines(out, m);
    out << "\n";
    return {};
}

std::string writeGaussian(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeInput);
}

} // namespace

IO::Format gaussianFormat() {
    IO::Format f;
    f.id = "gaussian";
    f.name = "Gaussian input";
    // .com is also the extension of unrelated files: read only when the content is an input,
    // never claimed.
    f.extensions = {"gjf", "com"};
    f.mimeType = "chemical/x-gaussian-input";
    f.manual = "Gaussian input files";
    f.quantumInput = true;
    f.defaultKeywords = DEFAULT_KEYWORDS;
    f.write = writeGaussian;
    f.read = readGaussianInput;
    f.recognise = isGaussianInput;
    return f;
}

} // namespace KV::Chem
