// A finished shaping run as one undoable edit: the positions of the atoms before and after it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "interaction/ModelCommand.h"

class ShapingCommand : public ModelCommand {
  public:
    using Positions = std::vector<std::pair<KV::AtomPtr, glm::vec3>>;
    struct Move {
        KV::AtomPtr atom;
        glm::vec3 before;
        glm::vec3 after;
    };

    // The atoms and their positions, taken under the model's lock (when a run starts).
    static Positions snapshot(KV::Model& model);
    // The command for a run that started at `start` and has just stopped: every atom present at
    // both moments with its two positions (those found unmoved need no entry). Null when the run
    // moved no atom.
    static std::unique_ptr<ShapingCommand> fromRun(const std::shared_ptr<KV::Model>& model,
                                                   const Positions& start);

    ShapingCommand(std::shared_ptr<KV::Model> model, std::vector<Move> moves);
    ~ShapingCommand() override;
    // The first Do finds the atoms already where the run left them and changes nothing; a redo
    // puts them back there.
    bool Do() override;
    bool Undo() override;

    const std::vector<Move>& getMoves() const { return moves; }

  private:
    void place(bool after);

    std::vector<Move> moves;
    bool first = true;
};
