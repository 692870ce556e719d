// Undoable edits of the chemistry tools: inserting a molecule built from text or read from another
// program's file.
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
