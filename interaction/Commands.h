// The undoable edits. Each command keeps the very atom and bond objects it adds or removes, so
// undo and redo put back the same objects that other commands in the history refer to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Places atoms that come from outside into the model: the one way into the document for files
// of every format, the clipboard, SMILES strings and pasted text. `Insert` adds the atoms as the
// selection, moved by the model's paste offset, which then steps on (undo steps it back);
// `Replace` puts them in place of the whole molecule, unselected, and undo brings the old one
// back. The atoms come from `source`, called by the first Do only, so a redo puts back the very
// objects that later commands refer to. Nothing to place makes Do fail (no history entry).
class PlaceAtomsCommand : public ModelCommand {
  public:
    enum class Placement { Insert, Replace };
    using Source = std::function<KV::Fragment()>;

    PlaceAtomsCommand(std::shared_ptr<KV::Model> model, const std::string& name,
                      Placement placement, Source source);
    ~PlaceAtomsCommand() override;
    bool Do() override;
    bool Undo() override;

  private:
    Placement placement;
    Source source;
    KV::Fragment fragment;
    KV::Fragment replaced;
};

// Atoms unpacked from the clipboard's bytes, which belong to the caller's clipboard object and
// are read only by the first Do. Named "Paste atom(s)".
class PasteAtomsCommand : public PlaceAtomsCommand {
  public:
    PasteAtomsCommand(std::shared_ptr<KV::Model> model, const void* data, size_t size);
};

// A molecule read beforehand (a file of any format, a SMILES string), or the file at `path` read
// through the format registry. Named "Insert".
class InsertCommand : public PlaceAtomsCommand {
  public:
    InsertCommand(std::shared_ptr<KV::Model> model, KV::Fragment fragment);
    InsertCommand(std::shared_ptr<KV::Model> model, const std::string& path);
};

// The same in place of the whole molecule. Named "Load".
class LoadCommand : public PlaceAtomsCommand {
  public:
    LoadCommand(std::shared_ptr<KV::Model> model, KV::Fragment fragment);
    LoadCommand(std::shared_ptr<KV::Model> model, const std::string& path);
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
