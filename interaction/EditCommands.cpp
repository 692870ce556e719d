// Commands that add or remove single atoms and bonds, change bond orders and elements.
#include "interaction/Commands.h"

AddAtomCommand::AddAtomCommand(std::shared_ptr<KV::Model> model_, KV::AtomPtr atom_)
    : ModelCommand(std::move(model_), "Add atom"), atom(std::move(atom_)) {}
AddAtomCommand::~AddAtomCommand() = default;

bool AddAtomCommand::Do() {
    // Whether addAtom succeeds decides whether the command enters the history.
    return model->addAtom(atom);
}

bool AddAtomCommand::Undo() {
    model->delAtom(atom);
    return true;
}

AddBondCommand::AddBondCommand(std::shared_ptr<KV::Model> model_, KV::BondPtr bond_)
    : ModelCommand(std::move(model_), "Add bond"), bond(std::move(bond_)) {}
AddBondCommand::~AddBondCommand() = default;

bool AddBondCommand::Do() {
    return model->addBond(bond);
}

bool AddBondCommand::Undo() {
    model->delBond(bond);
    return true;
}

ChangeOrderCommand::ChangeOrderCommand(std::shared_ptr<KV::Model> model_, KV::BondPtr bond_,
                                       int32_t newOrder_)
    : ModelCommand(std::move(model_), "Change bond order"), bond(std::move(bond_)),
      newOrder(newOrder_) {}
ChangeOrderCommand::~ChangeOrderCommand() = default;

bool ChangeOrderCommand::Do() {
    // The old order is read again on every Do, so a redo records the order the bond has at that
    // moment. Do fails when setBondOrder refuses, which the click handler uses to delete a triple
    // bond.
    oldOrder = bond->order;
    return model->setBondOrder(bond, unsigned(newOrder));
}

bool ChangeOrderCommand::Undo() {
    return model->setBondOrder(bond, unsigned(oldOrder));
}

DelBondCommand::DelBondCommand(std::shared_ptr<KV::Model> model_, KV::BondPtr bond_)
    : ModelCommand(std::move(model_), "Delete bond"), bond(std::move(bond_)) {}
DelBondCommand::~DelBondCommand() = default;

bool DelBondCommand::Do() {
    // Deletion always reports success.
    model->delBond(bond);
    return true;
}

// The bond goes back at the end of the bond list.
bool DelBondCommand::Undo() {
    return model->addBond(bond);
}

DelAtomsCommand::DelAtomsCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_)
    : DelAtomsCommand(std::move(model_), std::move(atoms_), "Delete atom(s)") {}

DelAtomsCommand::DelAtomsCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_,
                                 const std::string& name)
    : ModelCommand(std::move(model_), name), atoms(std::move(atoms_)) {}
DelAtomsCommand::~DelAtomsCommand() = default;

bool DelAtomsCommand::Do() {
    // removed holds what the model actually took out, atoms and their bonds, and undo adds it back
    // unselected. lastCount lets callers report how many atoms went; when nothing is removed, Do
    // fails.
    removed = model->delAtoms(atoms);
    model->lastCount = int32_t(removed.first.size());
    return model->lastCount != 0;
}

bool DelAtomsCommand::Undo() {
    model->addFrag(removed, false);
    return true;
}

CutAtomsCommand::CutAtomsCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_)
    : DelAtomsCommand(std::move(model_), std::move(atoms_), "Cut atom(s)") {}
CutAtomsCommand::~CutAtomsCommand() = default;

ChangeElementCommand::ChangeElementCommand(std::shared_ptr<KV::Model> model_, KV::AtomVector atoms_,
                                           KV::ElementPtr element_)
    : ModelCommand(std::move(model_), "Change atom(s)"), element(std::move(element_)),
      atoms(std::move(atoms_)) {}
ChangeElementCommand::~ChangeElementCommand() = default;

// The atoms are replaced by new atoms of the element at the same places; their bonds go.
bool ChangeElementCommand::Do() {
    // An empty atom list fails at once and changes nothing.
    if (atoms.empty())
        return false;
    oldFragment = model->delAtoms(atoms);
    // The new atoms are built only on the first Do, so a redo puts back the same objects that
    // later commands may refer to. Their positions are read from the atom objects after delAtoms
    // has taken them out.
    if (newFragment.first.empty())
        newFragment = model->createFragment(element, model->extractPositions(atoms));
    model->addFrag(newFragment, false);
    return true;
}

bool ChangeElementCommand::Undo() {
    // Undo removes the new atoms, then restores the old ones together with their bonds.
    model->delAtoms(newFragment.first);
    model->addFrag(oldFragment, false);
    return true;
}
