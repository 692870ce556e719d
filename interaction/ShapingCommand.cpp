#include "interaction/ShapingCommand.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

ShapingCommand::Positions ShapingCommand::snapshot(KV::Model& model) {
    std::lock_guard lock(model.mutex);
    Positions positions;
    positions.reserve(model.atoms.size());
    for (const KV::AtomPtr& atom : model.atoms) {
        positions.emplace_back(atom, atom->position);
    }
    return positions;
}

std::unique_ptr<ShapingCommand> ShapingCommand::fromRun(const std::shared_ptr<KV::Model>& model,
                                                        const Positions& start) {
    std::vector<Move> moves;
    {
        std::lock_guard lock(model->mutex);
        std::unordered_set<const KV::Atom*> present;
        present.reserve(model->atoms.size());
        for (const KV::AtomPtr& atom : model->atoms) {
            present.insert(atom.get());
        }
        for (const auto& [atom, before] : start) {
            // An atom listed twice in the model is listed twice at the start; keep it once.
            if (present.erase(atom.get()) == 0) {
                continue;
            }
            // Bit for bit: a coordinate that changed at all is a move. An atom found where it
            // was is where undo and redo would put it anyway; leaving it out saves memory on
            // large molecules.
            if (std::memcmp(&before, &atom->position, sizeof(glm::vec3)) != 0) {
                moves.push_back({atom, before, atom->position});
            }
        }
    }
    if (moves.empty()) {
        return nullptr;
    }
    return std::make_unique<ShapingCommand>(model, std::move(moves));
}

ShapingCommand::ShapingCommand(std::shared_ptr<KV::Model> model, std::vector<Move> moves_)
    : ModelCommand(std::move(model), "Shaping"), moves(std::move(moves_)) {}

ShapingCommand::~ShapingCommand() = default;

bool ShapingCommand::Do() {
    if (first) {
        first = false;
        return true;
    }
    place(true);
    return true;
}

bool ShapingCommand::Undo() {
    place(false);
    return true;
}

void ShapingCommand::place(bool after) {
    // A shaping run started later may be moving atoms: take the lock like every edit.
    std::lock_guard lock(model->mutex);
    for (const Move& move : moves) {
        move.atom->position = after ? move.after : move.before;
    }
}
