// Commands of the chemistry tools.
#include "interaction/ChemistryCommands.h"

namespace {
// Added to the model's paste offset after each successful insert, so repeated inserts do not land
// on the same spot.
const glm::vec3 PASTE_STEP{1.0f, 1.0f, 1.0f};
}

InsertFragmentCommand::InsertFragmentCommand(std::shared_ptr<KV::Model> model_,
                                             KV::Fragment fragment_)
    : ModelCommand(std::move(model_), "Insert"), fragment(std::move(fragment_)) {}
InsertFragmentCommand::~InsertFragmentCommand() = default;

bool InsertFragmentCommand::Do() {
    // moved stops a redo from shifting the fragment a second time.
    if (!moved) {
        model->moveFrag(fragment, model->pasteOffset);
        moved = true;
    }
    model->lastCount = model->addFrag(fragment, true);
    // When no atoms are added, Do fails and the offset stays where it was.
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
