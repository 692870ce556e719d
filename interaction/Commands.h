// The undoable edits. Each command keeps the very atom and bond objects it adds or removes, so
// undo and redo put back the same objects that other commands in the history refer to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "interaction/ModelCommand.h"

class AddAtomCommand : public ModelCommand {
  public:
    AddAtomCommand(std::shared_ptr<KV::Model> model, KV::AtomPtr atom);
    ~AddAtomCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::AtomPtr atom;
};

class AddBondCommand : public ModelCommand {
  public:
    AddBondCommand(std::shared_ptr<KV::Model> model, KV::BondPtr bond);
    ~AddBondCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::BondPtr bond;
};

class ChangeOrderCommand : public ModelCommand {
  public:
    ChangeOrderCommand(std::shared_ptr<KV::Model> model, KV::BondPtr bond, int32_t newOrder);
    ~ChangeOrderCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::BondPtr bond;
    int32_t newOrder;
    int32_t oldOrder = 0;
};

class DelBondCommand : public ModelCommand {
  public:
    DelBondCommand(std::shared_ptr<KV::Model> model, KV::BondPtr bond);
    ~DelBondCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::BondPtr bond;
};

class DelAtomsCommand : public ModelCommand {
  public:
    DelAtomsCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms);
    ~DelAtomsCommand() override;
    bool Do() override;
    bool Undo() override;

  protected:
    DelAtomsCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms,
                    const std::string& name);

  private:
    KV::AtomVector atoms;
    KV::Fragment removed;
};

class CutAtomsCommand : public DelAtomsCommand {
  public:
    CutAtomsCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms);
    ~CutAtomsCommand() override;
};

class ChangeElementCommand : public ModelCommand {
  public:
    ChangeElementCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms,
                         KV::ElementPtr element);
    ~ChangeElementCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::ElementPtr element;
    KV::AtomVector atoms;
    KV::Fragment oldFragment;
    KV::Fragment newFragment;
};

class AddHydrogensCommand : public ModelCommand {
  public:
    explicit AddHydrogensCommand(std::shared_ptr<KV::Model> model);
    ~AddHydrogensCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::Fragment fragment;
};

// The bytes belong to the caller's clipboard object and are read only by the first Do.
class PasteAtomsCommand : public ModelCommand {
  public:
    PasteAtomsCommand(std::shared_ptr<KV::Model> model, const void* data, size_t size);
    ~PasteAtomsCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    const void* data;
    size_t size;
    KV::Fragment fragment;
};

class InsertCommand : public ModelCommand {
  public:
    InsertCommand(std::shared_ptr<KV::Model> model, std::string path);
    ~InsertCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    std::string path;
    KV::Fragment fragment;
};

class LoadCommand : public ModelCommand {
  public:
    LoadCommand(std::shared_ptr<KV::Model> model, std::string path);
    ~LoadCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    std::string path;
    KV::Fragment oldFragment;
    KV::Fragment newFragment;
};

class NewCommand : public ModelCommand {
  public:
    explicit NewCommand(std::shared_ptr<KV::Model> model);
    ~NewCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    KV::Fragment fragment;
};
