// Command-line conversion between molecule files, without the toolkit or a display:
//   korvane --convert INPUT OUTPUT [--charge N] [--multiplicity M] [--keywords TEXT] [--clean]
//           [--optimise [gfn2|gfn1|gfnff] [--solvent NAME] [--frequencies]]
//           [--conformers [N]]
// INPUT may be "smiles:TEXT": the molecule of a SMILES string, built in 3D as Insert SMILES does.
// With --optimise, xtb optimises the molecule first (the charge defaults to the sum of the formal
// charges, the multiplicity to the lowest the electrons allow); "E = <hartree> Eh" is printed
// with ten decimals and the written molecule has the optimised geometry; a .cjson OUTPUT also
// keeps the steps, the charges and, with --frequencies, the vibrations. SIGINT or SIGTERM during
// the calculation ends xtb, writes nothing and returns 128 plus the signal.
// With --conformers, at most N (10) distinct conformers, lowest MMFF94 energy first, are written
// to an SD file OUTPUT, each with its energy in kcal/mol as the data field MMFF94_ENERGY.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "io/Registry.h"
#include "model/Model.h"

namespace KV::IO {

// True when the program's arguments ask for a conversion (the first one is "--convert").
bool wantsConversion(const std::vector<std::string>& args);

// The input prefix of a SMILES string.
inline const std::string SMILES_INPUT_PREFIX = "smiles:";
bool isSmilesInput(const std::string& input);

// Minimises the fragment's energy in place to convergence (or the step limit) and describes the
// outcome in lower case in `summary`: "cleaned up with MMFF94: converged after 57 steps, energy
// ...". False, with the fragment untouched and `error` set, when the energy or a position is not
// a finite number.
bool cleanUpFragment(Fragment& fragment, std::string& summary, std::string& error);

// Reads one input into a fragment the way the converter does: `input` is a file path whose
// extension names the format, or "smiles:" followed by a SMILES string. The result carries the
// refusal reason when there is one.
ReadResult readInput(const std::string& input, const Model& model);

// A conversion as the command line asks for it, read once by the program's own option reader.
struct Conversion {
    std::string input;
    std::string output;
    std::optional<int> charge;
    std::optional<int> multiplicity;
    std::optional<std::string> keywords;
    bool clean = false;
    // The method's key ("gfn2", "gfn1", "gfnff"; empty for the default) when optimising.
    std::optional<std::string> optimise;
    std::optional<std::string> solvent;
    bool frequencies = false;
    std::optional<std::string> orbital; // "homo", "lumo", "density" or a number from 1
    std::optional<std::string> grid;    // "coarse", "medium" or "fine"
    std::optional<int> conformers;
};

// Runs a conversion, as the overload below describes.
int runConverter(const Conversion& conversion, const std::string& resourceDir, std::ostream& out,
                 std::ostream& err);

// Runs a conversion. `args` are the program's arguments after its name, starting with
// "--convert". Prints "Wrote N atoms and M bonds to OUTPUT" (with --clean followed by "; " and
// the clean-up's account) on `out` and returns 0, or prints one
// line naming the file and the reason on `err` and returns non-zero; then no OUTPUT file is left
// behind (an existing one stays as it was). Notes about the input (skipped records, refused
// bonds) go to `err` as lines beginning with the input's name. `resourceDir` holds "config".
int runConverter(const std::vector<std::string>& args, const std::string& resourceDir,
                 std::ostream& out, std::ostream& err);

} // namespace KV::IO
