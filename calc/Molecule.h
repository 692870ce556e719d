// Between the molecule as the model keeps it and a calculation's request and outcome.
#pragma once

#include <optional>
#include <string>

#include "calc/Calculation.h"
#include "model/Model.h"

namespace KV::Calc {

// The sum of the atoms' formal charges: where the total charge starts.
int formalChargeSum(const AtomVector& atoms);

// A request for these atoms at their positions, with the charge given or the formal charges'
// sum, and the multiplicity given or the lowest the electrons allow. `error` is set (and the
// request empty) when an atom has no element of the periodic table.
Request requestFor(const AtomVector& atoms, std::optional<int> charge,
                   std::optional<int> multiplicity, std::string& error);

// Puts the model's constraints over these atoms (the request's, in its order) into the request;
// constraints over atoms the request lacks are left out.
void addConstraints(Request& request, const Model& model, const AtomVector& atoms);

} // namespace KV::Calc
