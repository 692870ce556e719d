// Helpers for the calculation tests: a scratch folder that becomes $TMPDIR for the test, fake
// programs written as small scripts, molecules as requests, and xtb run the plain way.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "calc/Calculation.h"

namespace KV::Calc::Testing {

// A fresh folder; $TMPDIR points into it while it lives (and back afterwards).
class Scratch {
  public:
    Scratch();
    ~Scratch();
    const std::filesystem::path& path() const { return root; }
    // What the runs left in $TMPDIR.
    std::vector<std::string> leftovers() const;
    // Writes an executable shell script and returns its path.
    std::string script(const std::string& name, const std::string& body) const;

  private:
    std::filesystem::path root;
    std::filesystem::path tmp;
    std::string oldTmp;
    bool hadTmp = false;
};

// "symbol x y z" rows into a request.
Request molecule(const std::string& rows);

// Whether the xtb program is on PATH.
bool haveXtb();

// xtb run by hand in a folder of `scratch`, with the given arguments after the input file.
struct PlainRun {
    double energy = 0;
    std::vector<glm::dvec3> positions; // xtbopt.xyz
    std::vector<double> frequencies;   // real modes from vibspectrum
    bool ok = false;
};
PlainRun runPlainXtb(const Scratch& scratch, const Request& request,
                     const std::vector<std::string>& args);

// Every interatomic distance, pair by pair.
std::vector<double> distances(const std::vector<glm::dvec3>& positions);

} // namespace KV::Calc::Testing
