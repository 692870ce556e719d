/*
 * Changes atoms' formal charges as one undoable step. The constructor pairs atoms with clamped
 * target charges; the two factories derive the targets either from a single value or from each
 * atom's current charge plus a delta. The first Do records the old charges before handing the new
 * ones to the model, and Undo sends the recorded list back through the same setCharges call.
 */
#include "interaction/ChargeCommand.h"

#include <algorithm>

namespace {

int32_t clampCharge(int64_t charge) {
    // Taking an int64_t lets charge plus delta be formed without int32 overflow before the clamp.
    return int32_t(std::clamp<int64_t>(charge, KV::Atom::MIN_CHARGE, KV::Atom::MAX_CHARGE));
}

} // namespace

ChargeCommand::ChargeCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_,
                             std::vector<int32_t> charges)
    : ModelCommand(std::move(model_), "Set charge(s)"), atoms(std::move(atoms_)),
      newCharges(std::move(charges)) {
    // Both lists are cut to the shorter one, so surplus atoms or charges are dropped.
    atoms.resize(std::min(atoms.size(), newCharges.size()));
    newCharges.resize(atoms.size());
    for (int32_t& c : newCharges)
        c = clampCharge(c);
}

ChargeCommand::~ChargeCommand() = default;

std::unique_ptr<ChargeCommand> ChargeCommand::setting(std::shared_ptr<KV::Model> model,
                                                      KV::AtomVector atoms, int32_t charge) {
    std::vector<int32_t> charges(atoms.size(), charge);
    return std::make_unique<ChargeCommand>(std::move(model), std::move(atoms), std::move(charges));
}

std::unique_ptr<ChargeCommand> ChargeCommand::changingBy(std::shared_ptr<KV::Model> model,
                                                         KV::AtomVector atoms, int32_t delta) {
    std::vector<int32_t> charges;
    charges.reserve(atoms.size());
    for (const KV::AtomPtr& atom : atoms)
        charges.push_back(clampCharge(int64_t(atom ? atom->charge : 0) + delta));
    return std::make_unique<ChargeCommand>(std::move(model), std::move(atoms), std::move(charges));
}

bool ChargeCommand::Do() {
    // An empty oldCharges marks the first run; a redo goes straight to setCharges with the same
    // two lists. An empty atom list always returns false.
    if (oldCharges.empty()) {
        // First run: remember what undo puts back, and stay out of the history when nothing
        // changes.
        bool changes = false;
        oldCharges.reserve(atoms.size());
        for (size_t i = 0; i < atoms.size(); ++i) {
            const int32_t old = atoms[i] ? atoms[i]->charge : 0;
            oldCharges.push_back(old);
            // Null atoms never count as a change.
            changes = changes || (atoms[i] && old != newCharges[i]);
        }
        if (!changes) {
            oldCharges.clear();
            return false;
        }
    }
    model->setCharges(atoms, newCharges);
    return true;
}

bool ChargeCommand::Undo() {
    model->setCharges(atoms, oldCharges);
    return true;
}
