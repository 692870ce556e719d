// Moving atoms by dragging them, as one undoable step.
#include "interaction/MoveCommand.h"

namespace {

// Splits the moves into the parallel lists that PositionsCommand takes: the atom at index i here
// goes with index i of both lists that placesOf builds, because both keep the order of `moves`.
KV::AtomVector atomsOf(const std::vector<MoveCommand::Move>& moves) {
    KV::AtomVector atoms;
    atoms.reserve(moves.size());
    for (const MoveCommand::Move& move : moves)
        atoms.push_back(move.atom);
    return atoms;
}

// With `after` true this takes each move's end position, otherwise its start, in the order of
// `moves`.
std::vector<glm::vec3> placesOf(const std::vector<MoveCommand::Move>& moves, bool after) {
    std::vector<glm::vec3> places;
    places.reserve(moves.size());
    for (const MoveCommand::Move& move : moves)
        places.push_back(after ? move.to : move.from);
    return places;
}

} // namespace

// The `from` positions become the undo state and the `to` positions the redo state; Placed keeps
// its default, so the first Do moves the atoms itself.
MoveCommand::MoveCommand(std::shared_ptr<KV::Model> model_, const std::vector<Move>& moves)
    : PositionsCommand(std::move(model_), "Move atom(s)", atomsOf(moves), placesOf(moves, false),
                       placesOf(moves, true)) {}

MoveCommand::~MoveCommand() = default;
