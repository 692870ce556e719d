#include "interaction/ShapingCommand.h"

#include <cstring>
#include <unordered_map>

std::unique_ptr<PositionsCommand> shapingRunCommand(const std::shared_ptr<KV::Model>& model,
                                                    const KV::AtomPositions& start) {
    const KV::AtomPositions now = KV::takePositions(*model);
    std::unordered_map<const KV::Atom*, glm::vec3> present;
    present.reserve(now.atoms.size());
    for (size_t i = 0; i < now.atoms.size(); ++i)
        present.emplace(now.atoms[i].get(), now.positions[i]);
    KV::AtomVector atoms;
    std::vector<glm::vec3> before, after;
    for (size_t i = 0; i < start.atoms.size() && i < start.positions.size(); ++i) {
        // An atom listed twice in the model is listed twice at the start; keep it once.
        auto found = present.find(start.atoms[i].get());
        if (found == present.end())
            continue;
        const glm::vec3 end = found->second;
        present.erase(found);
        // Bit for bit: a coordinate that changed at all is a move. An atom found where it was is
        // where undo and redo would put it anyway; leaving it out saves memory on large molecules.
        if (std::memcmp(&start.positions[i], &end, sizeof(glm::vec3)) != 0) {
            atoms.push_back(start.atoms[i]);
            before.push_back(start.positions[i]);
            after.push_back(end);
        }
    }
    if (atoms.empty())
        return nullptr;
    return std::make_unique<PositionsCommand>(model, "Shaping", std::move(atoms), std::move(before),
                                              std::move(after), PositionsCommand::Placed::Already);
}
