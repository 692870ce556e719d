// The one undoable edit of atom positions.
#include "interaction/PositionsCommand.h"

#include "model/Snapshot.h"

// skipNextDo starts true only for Placed::Already, where the atoms already stand at `after` when
// the command is submitted.
PositionsCommand::PositionsCommand(std::shared_ptr<KV::Model> model_, const std::string& name,
                                   KV::AtomVector atoms_, std::vector<glm::vec3> before_,
                                   std::vector<glm::vec3> after_, Placed placed)
    : ModelCommand(std::move(model_), name), atoms(std::move(atoms_)), before(std::move(before_)),
      after(std::move(after_)), skipNextDo(placed == Placed::Already) {}

PositionsCommand::~PositionsCommand() = default;

bool PositionsCommand::Do() {
    // Failing Do when there are no atoms keeps the command processor from storing an empty step.
    if (atoms.empty())
        return false;
    // Only the first Do is skipped: the flag is cleared here, so a redo after an undo applies
    // `after` again.
    if (skipNextDo) {
        skipNextDo = false;
        return true;
    }
    KV::applyPositions(*model, atoms, after);
    return true;
}

bool PositionsCommand::Undo() {
    // Undo reports success in every case; applyPositions puts the atoms back at `before`.
    KV::applyPositions(*model, atoms, before);
    return true;
}
