/*
 * Turns atoms into a calculation request: atomic numbers and positions in the given order, a
 * charge defaulting to the sum of formal charges, a multiplicity defaulting to the lowest the
 * electron count allows, and the model's current constraints mapped to places in that order.
 */
#include "calc/Molecule.h"

#include <unordered_map>

#include "model/Constraints.h"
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
        // An element numbered 0 stops the build: `error` is set and an empty Request is returned,
        // so callers must check `error`.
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

void addConstraints(Request& request, const Model& model, const AtomVector& atoms) {
    std::unordered_map<const Atom*, int> place;
    for (size_t i = 0; i < atoms.size(); ++i)
        place.emplace(atoms[i].get(), int(i));
    for (const Constraint& c : constraintsOf(model).current(model)) {
        Request::Held held{{}, c.value};
        for (const AtomPtr& atom : c.atoms)
            if (auto at = place.find(atom.get()); at != place.end())
                held.atoms.push_back(at->second);
        // A constraint on any atom outside the list is dropped whole.
        if (held.atoms.size() != c.atoms.size())
            continue;
        if (c.kind() == Constraint::Kind::Atom)
            request.fixedAtoms.push_back(held.atoms[0]);
        else
            request.held.push_back(std::move(held));
    }
}

} // namespace KV::Calc
