// The one undoable edit of atom positions: every atom has a place before and a place after. Moves
// by dragging, shaping runs and clean-ups are all made of it.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "interaction/ModelCommand.h"

// Do puts the atoms at their positions after, Undo back at their positions before, under the
// model's lock and only for atoms that are in the model when the command runs.
class PositionsCommand : public ModelCommand {
  public:
    // Whether the atoms already stand at their positions after when the command is submitted
    // (a run that moved them itself): then the first Do changes nothing.
    enum class Placed { No, Already };

    PositionsCommand(std::shared_ptr<KV::Model> model, const std::string& name,
                     KV::AtomVector atoms, std::vector<glm::vec3> before,
                     std::vector<glm::vec3> after, Placed placed = Placed::No);
    ~PositionsCommand() override;
    // False, so that no history entry is made, when there are no atoms.
    bool Do() override;
    bool Undo() override;

    const KV::AtomVector& getAtoms() const { return atoms; }
    const std::vector<glm::vec3>& getBefore() const { return before; }
    const std::vector<glm::vec3>& getAfter() const { return after; }

  private:
    KV::AtomVector atoms;
    std::vector<glm::vec3> before;
    std::vector<glm::vec3> after;
    bool skipNextDo;
};
