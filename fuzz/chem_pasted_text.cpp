// Reads arbitrary bytes as plain text pasted from the clipboard: a SMILES string or a MOL block.
// The text is refused with a reason, or a small molecule is built in 3D and converted whole.
#include <string>

#include <GraphMol/RWMol.h>

#include "chem/Smiles.h"
#include "scratch.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KV::Settings settings = kvfuzz::limits(64, 64);
    static std::unique_ptr<KV::Model> model = kvfuzz::scratch().model(settings);
    if (size > 8192)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const KV::Chem::Parsed parsed = KV::Chem::parsePastedText(text);
    kvfuzz::expect(bool(parsed.molecule) != !parsed.error.empty(), "neither molecule nor reason");
    // Embedding is the slow part: only small molecules go on, enough to reach the conversion.
    if (!parsed.molecule || parsed.heavyAtoms() > 6 || parsed.molecule->getNumAtoms() > 40)
        return 0;
    const KV::Chem::Built built = KV::Chem::build3D(parsed, *model);
    if (!built.ok()) {
        kvfuzz::expect(!built.error.empty(), "refused without reason");
        kvfuzz::expect(built.fragment.first.empty(), "refused but half-built");
        return 0;
    }
    kvfuzz::expect(!built.fragment.first.empty(), "built without atoms");
    for (const KV::BondPtr& b : built.fragment.second)
        kvfuzz::expect(b->atom1 != b->atom2 && b->order >= 1 && b->order <= 3, "bad bond");
    // What was built has a SMILES string of its own.
    kvfuzz::expect(!KV::Chem::toSmiles(built.fragment).empty(), "no SMILES for a built molecule");
    return 0;
}
