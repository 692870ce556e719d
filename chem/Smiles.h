// SMILES strings and MOL blocks in, canonical SMILES out.
//
//   text -> 3D fragment:  parseSmiles / parseMolBlock, then build3D (hydrogens added, coordinates
//                         embedded with a fixed seed, relaxed with MMFF94 or UFF)
//   fragment -> text:     toSmiles
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "chem/Embedding.h"
#include "model/Model.h"

namespace RDKit {
class RWMol;
} // namespace RDKit

namespace KV::Chem {

// A molecule read from text, every hydrogen an atom of its own.
struct Parsed {
    std::shared_ptr<RDKit::RWMol> molecule;
    // Why the text was not read; empty when `molecule` is set.
    std::string error;
    // The text brought usable 3D coordinates of its own (a MOL block); they are kept.
    bool has3D = false;
    size_t heavyAtoms() const;
};

// A SMILES string (surrounding white space is ignored; anything after the first white space
// inside it, the name, is too).
Parsed parseSmiles(const std::string& text);
// A MOL block (V2000 or V3000). Blocks without 3D coordinates are embedded like SMILES.
Parsed parseMolBlock(const std::string& text);
// Text that looks like a MOL block rather than a SMILES string.
bool looksLikeMolBlock(const std::string& text);
// Plain text from the clipboard: one line is a SMILES string (perhaps with a name after it);
// text that is not one but looks like a MOL block is read as that.
Parsed parsePastedText(const std::string& text);

// The molecule as new atoms and bonds for the model, ready to insert.
struct Built {
    Fragment fragment;
    // Why there is nothing to insert; empty on success.
    std::string error;
    // Set when `stop` was raised before the work was done.
    bool stopped = false;
    // What the model could not keep ("formal charges were not kept"); the geometry still
    // reflects it.
    std::vector<std::string> notes;
    bool ok() const { return error.empty() && !stopped; }
};

// Seed of the embedding: the same text always gives the same geometry.
constexpr int EMBED_SEED = 0x4b56;

// Embeds the molecule in 3D (unless it brought its own coordinates; see embed3D for the bounds)
// and relaxes it with MMFF94, or UFF where MMFF94 has no parameters, then converts it for the
// model. Refuses a molecule with an atom of no element, a bond the configuration does not allow,
// too many atoms to embed, or no 3D embedding. `stop` is looked at between attempts of the
// embedding and during relaxation, so a stop takes effect within about a second. The model's
// tables are only read.
Built build3D(const Parsed& parsed, const Model& model, const std::atomic<bool>* stop = nullptr,
              const EmbedLimits& limits = {});

// Parses and builds in one go.
Built smilesTo3D(const std::string& text, const Model& model,
                 const std::atomic<bool>* stop = nullptr);

// Canonical SMILES of the fragment's heavy-atom graph with implicit hydrogens and formal charges,
// aromatic where the molecule sanitises, with every tetrahedral centre and double-bond geometry
// that the coordinates show; one that does not sanitise (an unusual valence) is written as it
// stands.
std::string toSmiles(const Fragment& fragment);

} // namespace KV::Chem
