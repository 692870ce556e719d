// Moving atoms by dragging them, as one undoable step.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "interaction/ModelCommand.h"

// Holds where each dragged atom was before the drag and where the drag left it. Do puts the atoms
// at their positions after the drag, Undo back where they were. Atoms that are no longer in the
// model when the command runs are left alone.
class MoveCommand : public ModelCommand {
  public:
    struct Move {
        KV::AtomPtr atom;
        glm::vec3 from;
        glm::vec3 to;
    };

    MoveCommand(std::shared_ptr<KV::Model> model, std::vector<Move> moves);
    ~MoveCommand() override;
    // False, so that no history entry is made, when nothing moves.
    bool Do() override;
    bool Undo() override;

  private:
    void place(bool after);

    std::vector<Move> moves;
};
