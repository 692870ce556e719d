// The molecule's composition as chemists write it: the formula in Hill order and the molecular
// mass from the standard atomic weights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Model.h"

namespace KV {

struct Composition {
    // Atoms of each element, by symbol.
    std::map<std::string, size_t> counts;
    // Sum of the standard atomic weights in g/mol, added atom by atom in double precision.
    double mass = 0.0;
    // Sum of the formal charges.
    int32_t charge = 0;
    size_t atoms = 0;
};

// The formula in Hill order: carbon, then hydrogen, then every other element alphabetically; with
// no carbon, every element alphabetically (hydrogen among them). A count of one is not written. A
// net charge follows as a suffix: "+", "2+", "-", "3-". Empty for no atoms.
std::string hillFormula(const std::map<std::string, size_t>& counts, int32_t charge = 0);
std::string hillFormula(const Composition& composition);

// The symbol and standard atomic weight of an element: the periodic table's for an element with
// an atomic number; for a configured name that is no element, its name and configured mass.
std::string symbolOf(const Element& element);
double standardWeight(const Element& element);

// The composition of the listed atoms; the caller makes sure no other thread changes them.
Composition compositionOf(const AtomVector& atoms);
// The composition of the selected atoms, or of every atom when none is selected, read under the
// model's lock.
Composition composition(const Model& model);

// "C2H6O, 46.069 g/mol" (the mass with three decimals, whatever the locale); empty for no atoms.
std::string describeComposition(const Composition& composition);

} // namespace KV
