// Gaussian Z-matrix files: a Gaussian input whose molecule is given by internal coordinates,
// each a variable.
#include "chem/GaussianInput.h"

namespace KV::Chem {

IO::Format zMatrixFormat() {
    IO::Format f;
    f.id = "gzmat";
    f.name = "Gaussian Z-matrix";
    f.extensions = {"gzmat"};
    f.manual = "Gaussian inputs with the molecule as a Z-matrix and its variables";
    f.quantumInput = true;
    f.defaultKeywords = "# B3LYP/6-31G(d) Opt";
    f.read = readGaussianInput;
    f.write = writeGaussianZMatrix;
    return f;
}

} // namespace KV::Chem
