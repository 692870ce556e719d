// Bonds, bond orders and formal charges from atom positions alone, for formats that carry none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/Model.h"

namespace KV::Chem {

// What perception made of a fragment.
struct Perceived {
    // Bonds added to the fragment.
    size_t bonds = 0;
    // Bonds found that the model's bond rules refuse (pair not listed for the order, valence
    // exceeded); they are left out.
    size_t refusedBonds = 0;
    // The sum of the formal charges given to the atoms.
    int32_t charge = 0;
    // Whether that sum is the total charge asked for.
    bool chargeReached = true;
    // Atoms left with an unpaired electron: no arrangement of bonds and charges satisfied them.
    size_t radicals = 0;
};

// Adds bonds to a fragment that has none and gives its atoms formal charges.
//
// Connectivity comes from the covalent radii: two atoms closer than the sum of their radii plus
// 0.45 angstrom are bonded, the clearest bonds first while no atom exceeds the neighbours its
// element can have. Each atom then takes the usual valence of its element (the lowest that its
// neighbours fit; sulfur, phosphorus and the halogens the higher ones that their terminal oxygens
// and the like need), and the bonds that still lack an order are found as a maximum matching over
// the atoms that need a multiple bond (Edmonds' algorithm, each conjugated system on its own).
// Atoms the matching cannot satisfy become charged: nitro groups, N-oxides and azides as charge-
// separated pairs, then, to reach `totalCharge`, cations (onium nitrogens, sulfonium, carbenium)
// and anions (oxygen, sulfur, nitrogen, carbon, in that preference). Alkali and alkaline-earth
// metals are cations without bonds; other metals take single bonds, and a metal without bonds
// takes what charge is left. A structure without any hydrogen atoms is read as a heavy-atom
// structure: its multiple bonds come from the geometry (planar and linear atoms, short bonds),
// and the slots left open are the places of its hydrogens, neither charges nor radicals.
//
// Runs in time near linear in the atoms: neighbours are found through a grid of cells, and the
// matching works on each conjugated system separately.
Perceived perceive(Fragment& fragment, const Model& model, int32_t totalCharge = 0);

// The same for a neutral molecule; returns the number of refused bonds.
size_t perceiveBonds(Fragment& fragment, const Model& model);

} // namespace KV::Chem
