// Gaussian Z-matrix files: a Gaussian input whose molecule is given by internal coordinates,
// each a variable.
#include "chem/GaussianInput.h"
#include "chem/QuantumInput.h"

namespace KV::Chem {

IO::Format zMatrixFormat() {
    IO::Format f =
        quantumInputFormat("gzmat", "Gaussian Z-matrix", {"gzmat"}, GaussianDefaultKeywords,
                           readGaussianInput, writeGaussianZMatrix);
    f.manual = "Gaussian inputs with the molecule as a Z-matrix and its variables";
    return f;
}

} // namespace KV::Chem
