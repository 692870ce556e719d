// Undoable change of the formal charges of atoms.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "interaction/ModelCommand.h"

// "Set charge(s)": gives each listed atom a new formal charge, kept within the atom's range.
// Does nothing (and so stays out of the history) when no atom's charge would change.
class ChargeCommand : public ModelCommand {
  public:
    // Each atom gets the charge at its place in `charges`; the lists run in parallel.
    ChargeCommand(std::shared_ptr<KV::Model> model, KV::AtomVector atoms,
                  std::vector<int32_t> charges);
    ~ChargeCommand() override;

    // Every atom gets `charge`.
    static std::unique_ptr<ChargeCommand> setting(std::shared_ptr<KV::Model> model,
                                                  KV::AtomVector atoms, int32_t charge);
    // Every atom's charge moves by `delta` (+1 or -1 for the usual keys), stopping at the limits.
    static std::unique_ptr<ChargeCommand> changingBy(std::shared_ptr<KV::Model> model,
                                                     KV::AtomVector atoms, int32_t delta);

    bool Do() override;
    bool Undo() override;

  private:
    KV::AtomVector atoms;
    std::vector<int32_t> newCharges;
    std::vector<int32_t> oldCharges;
};
