// Moving atoms by dragging them, as one undoable step.
#include "interaction/MoveCommand.h"

#include <mutex>
#include <unordered_set>

MoveCommand::MoveCommand(std::shared_ptr<KV::Model> model_, std::vector<Move> moves_)
    : ModelCommand(std::move(model_), "Move atom(s)"), moves(std::move(moves_)) {}
MoveCommand::~MoveCommand() = default;

bool MoveCommand::Do() {
    if (moves.empty())
        return false;
    place(true);
    return true;
}

bool MoveCommand::Undo() {
    place(false);
    return true;
}

void MoveCommand::place(bool after) {
    // Positions are shared with the shaping worker, so they change under the model's lock.
    std::lock_guard lock(model->mutex);
    std::unordered_set<const KV::Atom*> present;
    present.reserve(model->atoms.size());
    for (const KV::AtomPtr& atom : model->atoms)
        present.insert(atom.get());
    for (const Move& move : moves)
        if (present.count(move.atom.get()))
            move.atom->position = after ? move.to : move.from;
}
