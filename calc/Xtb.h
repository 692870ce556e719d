// The xtb program (GFN2-xTB, GFN1-xTB, GFN-FF): run as an outside program, its outputs read
// through qc/.
#pragma once

#include <string>
#include <vector>

#include "calc/Calculation.h"

namespace KV::Calc {

// The implicit solvents xtb's ALPB model knows, as it spells them.
const std::vector<std::string>& xtbSolvents();

// The highest atomic number the xTB methods and GFN-FF have parameters for (radon).
inline constexpr int XTB_LAST_ELEMENT = 86;

class Xtb : public Program {
  public:
    // `executable` is a path, or a name looked up on PATH when the run starts.
    explicit Xtb(std::string executable = "xtb");

    std::string name() const override { return "xtb"; }
    Outcome run(const Request& request, ThreadJob& job) const override;

    // The program's arguments after its name for a request whose coordinates are in `xyzFile`
    // (and whose constraints, when it has any, are in the detailed input file CONSTRAINT_FILE).
    static std::vector<std::string> arguments(const Request& request, const std::string& xyzFile);
    // The detailed input that fixes the request's atoms and holds its values ($fix and
    // $constrain blocks, atoms from 1); empty when the request has no constraints or its task
    // moves no atom.
    static std::string constraintInput(const Request& request);
    static constexpr const char* CONSTRAINT_FILE = "constraints.inp";
    // The threads xtb is given: the machine's cores.
    static unsigned threads();

  private:
    std::string executable;
};

// Parts of xtb's outputs, for the run and its tests.
namespace XtbOutput {
// The last "TOTAL ENERGY" of the standard output (the summary), or NaN.
double totalEnergy(const std::string& output);
// "6.5.1" from the banner, or "".
std::string version(const std::string& output);
// One charge a line, as in the files `charges` and `gfnff_charges`; empty when a line is not a
// number.
std::vector<double> charges(const std::string& text);
// The vibrations of "g98.out" (frequencies, IR intensities, displacements), for `atoms` atoms;
// empty when the file cannot be read whole.
std::vector<QC::Vibration> vibrations(const std::string& text, size_t atoms);
// What xtb said about a failure: its error block when it printed one, else its last lines (the
// backtrace left out), from the standard output and error together.
std::string lastWords(const std::string& output, const std::string& errors);
} // namespace XtbOutput

} // namespace KV::Calc
