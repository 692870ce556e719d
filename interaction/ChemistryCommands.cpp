// Commands of the chemistry tools.
#include "interaction/ChemistryCommands.h"

#include <mutex>
#include <unordered_set>

namespace {
const glm::vec3 PASTE_STEP{1.0f, 1.0f, 1.0f};
}

InsertFragmentCommand::InsertFragmentCommand(std::shared_ptr<KV::Model> model_,
                                             KV::Fragment fragment_)
    : ModelCommand(std::move(model_), "Insert"), fragment(std::move(fragment_)) {}
InsertFragmentCommand::~InsertFragmentCommand() = default;

bool InsertFragmentCommand::Do() {
    if (!moved) {
        model->moveFrag(fragment, model->pasteOffset);
        moved = true;
    }
    model->lastCount = model->addFrag(fragment, true);
    if (model->lastCount == 0)
        return false;
    model->pasteOffset += PASTE_STEP;
    return true;
}

bool InsertFragmentCommand::Undo() {
    model->delAtoms(fragment.first);
    model->pasteOffset -= PASTE_STEP;
    return true;
}

CleanUpCommand::CleanUpCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_,
                               std::vector<glm::vec3> before_, std::vector<glm::vec3> after_)
    : ModelCommand(std::move(model_), "Clean up"), atoms(std::move(atoms_)),
      before(std::move(before_)), after(std::move(after_)) {}
CleanUpCommand::~CleanUpCommand() = default;

void CleanUpCommand::place(const std::vector<glm::vec3>& positions) {
    std::lock_guard lock(model->mutex);
    std::unordered_set<const KV::Atom*> present;
    present.reserve(model->atoms.size());
    for (const KV::AtomPtr& atom : model->atoms)
        present.insert(atom.get());
    for (size_t i = 0; i < atoms.size() && i < positions.size(); ++i)
        if (present.contains(atoms[i].get()))
            atoms[i]->position = positions[i];
}

bool CleanUpCommand::Do() {
    place(after);
    return true;
}

bool CleanUpCommand::Undo() {
    place(before);
    return true;
}
