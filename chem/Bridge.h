// Conversion between a Korvane fragment and an RDKit molecule: the one place where the model's
// records meet RDKit. Exchange formats, SMILES and force-field clean-up all go through it.
//
//   Fragment -> RDKit:  toRDKit(fragment)                 (throws BridgeError for a name that is
//                                                          not an element symbol)
//   RDKit -> Fragment:  fromRDKit(molecule, model)        (never throws; read the result's fields)
//
// Atom i of the fragment is atom i of the RDKit molecule and the other way round, so positions can
// be copied back by index.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Model.h"

namespace RDKit {
class ROMol;
class RWMol;
} // namespace RDKit

namespace KV::Chem {

class BridgeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An RDKit molecule with the fragment's atoms in order (element by symbol, formal charge,
// residue record, no implicit hydrogens: every hydrogen is an atom of its own), its bonds in order
// with orders 1 to 3 (Kekulé form, no aromatic flags), and one conformer holding the positions in
// ångström. Bonds whose atoms are not in the fragment's atom list are left out. The molecule is not
// sanitised; ring information is initialised so that RDKit's writers and force fields can use it.
// Throws BridgeError naming the element when an element name is not a symbol of the periodic table.
std::unique_ptr<RDKit::RWMol> toRDKit(const Fragment& fragment);

// What became of an RDKit molecule on its way into the model.
struct Conversion {
    // The new atoms and bonds; empty when `unknownElements` is not empty or `error` is set.
    Fragment fragment;
    // Symbols of atoms that are no element of the periodic table (a query or dummy atom "*"),
    // sorted, each once. When any is present the molecule is refused whole.
    std::vector<std::string> unknownElements;
    // Set when the molecule cannot be taken over faithfully (an aromatic system that has no
    // Kekulé form, a coordinate that is not a finite number, a formal charge beyond what an atom
    // can carry).
    std::string error;
    // Bonds the bond rule of the configuration refused (pair not listed for the order, valence
    // exceeded, a second bond between the same two atoms) and bonds of kinds the model has no
    // counterpart for (dative, quadruple, "any"); they are left out.
    size_t refusedBonds = 0;
    // The molecule had formal charges; the atoms keep them.
    bool hadCharges = false;
    // Things the model does not keep, so they were dropped.
    bool hadIsotopes = false;
    bool hadStereo = false;
    // The molecule had no conformer: all atoms are at the origin.
    bool noCoordinates = false;
    // All atoms share one z coordinate (a drawing rather than a 3D structure).
    bool flat = false;

    bool ok() const { return unknownElements.empty() && error.empty(); }
};

// Builds new atoms and bonds from the molecule's first conformer (or `confId`), with their formal
// charges and their residue records (atom name, residue, chain, ... of a structure file). Elements
// are the model's for the atomic number: configured, or else the periodic table's; aromatic bonds
// are kekulised on a copy; bonds are added in RDKit's order under the configuration's bond rule,
// exactly as the model's own file reader does. The model is only read (no lock is needed: the
// tables never change after construction).
Conversion fromRDKit(const RDKit::ROMol& molecule, const Model& model, int confId = -1);

// The element symbols as one text: "Xe, U and Pu".
std::string joinNames(const std::vector<std::string>& names);

} // namespace KV::Chem
