// Base of every undoable edit of the molecule.
#pragma once

#include <memory>
#include <string>

#include <wx/cmdproc.h>

#include "model/Model.h"

class ModelCommand : public wxCommand {
  public:
    ModelCommand(std::shared_ptr<KV::Model> model_, const std::string& name)
        : wxCommand(true, wxString::FromUTF8(name)), model(std::move(model_)) {}

  protected:
    std::shared_ptr<KV::Model> model;
};
