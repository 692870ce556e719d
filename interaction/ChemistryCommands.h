// Undoable edits of the chemistry tools: inserting a molecule built from text or read from another
// program's file, and the positions a force-field clean-up gave the atoms.
#pragma once

#include <vector>

#include <glm/vec3.hpp>

#include "interaction/ModelCommand.h"

// Inserts a ready fragment as the insert window's files go in: moved by the paste offset on the
// first Do, inserted atoms selected, the offset advanced. Named "Insert".
class InsertFragmentCommand : public ModelCommand {
  public:
    InsertFragmentCommand(std::shared_ptr<KV::Model> model, KV::Fragment fragment);
    ~InsertFragmentCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::Fragment fragment;
    bool moved = false;
};

// Puts atoms at new positions (Do) or back at their old ones (Undo), under the model's lock and
// only for atoms that are in the model. Named "Clean up".
class CleanUpCommand : public ModelCommand {
  public:
    CleanUpCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms,
                   std::vector<glm::vec3> before, std::vector<glm::vec3> after);
    ~CleanUpCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    void place(const std::vector<glm::vec3>& positions);
    KV::AtomVector atoms;
    std::vector<glm::vec3> before;
    std::vector<glm::vec3> after;
};
