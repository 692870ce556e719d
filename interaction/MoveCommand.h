// Moving atoms by dragging them, as one undoable step.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "interaction/PositionsCommand.h"

// Holds where each dragged atom was before the drag and where the drag left it. Do puts the atoms
// at their positions after the drag, Undo back where they were. Atoms that are no longer in the
// model when the command runs are left alone. No history entry when nothing moves.
class MoveCommand : public PositionsCommand {
  public:
    struct Move {
        KV::AtomPtr atom;
        glm::vec3 from;
        glm::vec3 to;
    };

    MoveCommand(std::shared_ptr<KV::Model> model, const std::vector<Move>& moves);
    ~MoveCommand() override;
};
