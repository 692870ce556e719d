#include "calc/Molecule.h"

#include "model/Records.h"

namespace KV::Calc {

int formalChargeSum(const AtomVector& atoms) {
    int sum = 0;
    for (const AtomPtr& atom : atoms)
        sum += atom->charge;
    return sum;
}

Request requestFor(const AtomVector& atoms, std::optional<int> charge,
                   std::optional<int> multiplicity, std::string& error) {
    Request request;
    for (const AtomPtr& atom : atoms) {
        if (!atom->element || atom->element->number == 0) {
            error = "element " + (atom->element ? atom->element->name : std::string("?")) +
                    " is no element of the periodic table";
            return {};
        }
        request.atomicNumbers.push_back(int(atom->element->number));
        request.positions.emplace_back(atom->position);
    }
    request.charge = charge.value_or(formalChargeSum(atoms));
    request.multiplicity = multiplicity.value_or(lowestMultiplicity(electronCount(request)));
    return request;
}

} // namespace KV::Calc
