// Formula in Hill order and molecular mass.
#include "Formula.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "CLocale.h"
#include "PeriodicTable.h"

namespace KV {

namespace {

void append(std::string& formula, const std::string& symbol, size_t count) {
    formula += symbol;
    if (count > 1)
        formula += std::to_string(count);
}

} // namespace

// Hill order: with carbon present, C then H lead and the other symbols follow in map order;
// without carbon, every symbol, H included, goes in map order. Zero counts are skipped, and a
// nonzero charge is appended as its size (only above one) and then its sign. For example, {C:2,
// H:6, O:1} with charge 1 gives "C2H6O+", and with charge -2 gives "C2H6O2-".
std::string hillFormula(const std::map<std::string, size_t>& counts, int32_t charge) {
    std::string formula;
    auto carbon = counts.find("C");
    const bool hasCarbon = carbon != counts.end() && carbon->second > 0;
    if (hasCarbon) {
        append(formula, "C", carbon->second);
        auto hydrogen = counts.find("H");
        if (hydrogen != counts.end() && hydrogen->second > 0)
            append(formula, "H", hydrogen->second);
    }
    // The map's order is alphabetical for element symbols (capital, then small letters).
    for (const auto& [symbol, count] : counts) {
        // When carbon is present, C and H were already written above; without carbon, H takes its
        // alphabetical place.
        if (count == 0 || (hasCarbon && (symbol == "C" || symbol == "H")))
            continue;
        append(formula, symbol, count);
    }
    // A composition with no positive counts stays empty even when charged, so a lone "+" is never
    // produced.
    if (formula.empty() || charge == 0)
        return formula;
    const int32_t size = std::abs(charge);
    if (size > 1)
        formula += std::to_string(size);
    formula += charge > 0 ? "+" : "-";
    return formula;
}

std::string hillFormula(const Composition& composition) {
    return hillFormula(composition.counts, composition.charge);
}

// Falls back to the element's own name when its number has no periodic-table entry.
std::string symbolOf(const Element& element) {
    if (const ElementData* data = PeriodicTable::byNumber(element.number))
        return data->symbol;
    return element.name;
}

// Uses the table weight for known numbers and otherwise the element's own mass.
double standardWeight(const Element& element) {
    if (const ElementData* data = PeriodicTable::byNumber(element.number))
        return data->weight;
    return double(element.mass);
}

// The atom count is the vector size, while the counts, mass and charge accumulate per atom.
Composition compositionOf(const AtomVector& atoms) {
    Composition result;
    result.atoms = atoms.size();
    for (const AtomPtr& atom : atoms) {
        ++result.counts[symbolOf(*atom->element)];
        result.mass += standardWeight(*atom->element);
        result.charge += atom->charge;
    }
    return result;
}

Composition composition(const Model& model) {
    // Held while reading both the atoms and the selection, so the two are read under the same
    // lock.
    std::lock_guard lock(model.mutex);
    if (model.selection.empty())
        return compositionOf(model.atoms);
    // In the model's order, so that the sum is the same whatever the set's order.
    AtomVector selected;
    selected.reserve(model.selection.size());
    for (const AtomPtr& atom : model.atoms)
        if (model.selection.contains(atom))
            selected.push_back(atom);
    return compositionOf(selected);
}

std::string describeComposition(const Composition& composition) {
    const std::string formula = hillFormula(composition);
    // An empty formula yields an empty string rather than ", 0.000 g/mol".
    if (formula.empty())
        return "";
    CLocaleScope numbers;
    char mass[64];
    // Uses three decimals, so a mass of 46.0685 prints as "46.069".
    std::snprintf(mass, sizeof mass, "%.3f", composition.mass);
    return formula + ", " + mass + " g/mol";
}

} // namespace KV
