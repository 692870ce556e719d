// Each conformer written by the SD format's own writer, its energy added before the record's end.
#include "io/ConformerFile.h"

#include <cstdio>
#include <sstream>
#include <unordered_map>

#include "io/Registry.h"
#include "model/ReplaceFile.h"

namespace KV::IO {

// Every conformer's record is built in memory and appended to one text, and `path` is written only
// once at the end, so any error below returns before the file is touched.
std::string writeConformerFile(const std::string& path, const Fragment& fragment,
                               const Chem::ConformerSearch& search, const std::string& title) {
    const Format* sdf = formatById("sdf");
    if (!sdf)
        return "Korvane cannot write SD files";
    // Maps each fragment atom to its index, so that a bond's two ends can be found among the
    // copied atoms; a bond whose end is not in the fragment is not copied.
    std::unordered_map<const Atom*, size_t> index;
    for (size_t i = 0; i < fragment.first.size(); ++i)
        index.emplace(fragment.first[i].get(), i);
    std::string text;
    for (size_t k = 0; k < search.conformers.size(); ++k) {
        const Chem::Conformer& c = search.conformers[k];
        // Atoms of the conformer's own, the bonds between them as the fragment has them.
        Fragment copy;
        for (size_t i = 0; i < fragment.first.size(); ++i) {
            // Reads c.positions[i] for every fragment atom, so each conformer must hold one
            // position per atom, in the fragment's order.
            AtomPtr a = Atom::create(fragment.first[i]->element, c.positions[i]);
            a->charge = fragment.first[i]->charge;
            copy.first.push_back(a);
        }
        for (const BondPtr& b : fragment.second) {
            auto i1 = index.find(b->atom1.get()), i2 = index.find(b->atom2.get());
            if (i1 != index.end() && i2 != index.end())
                copy.second.push_back(
                    Bond::create(copy.first[i1->second], copy.first[i2->second], b->order));
        }
        WriteOptions options;
        options.title = title;
        std::ostringstream record;
        if (std::string error = writeMolecule(record, *sdf, copy, options); !error.empty())
            return error;
        std::string r = record.str();
        // The last "$$$$" ends the record; the energy item is inserted just before it so it
        // belongs to this record.
        const size_t end = r.rfind("$$$$");
        if (end == std::string::npos)
            return "the SD writer gave no record end";
        char energy[64];
        // Four decimals, e.g. an energy of -12.34567 is written as -12.3457, followed by the blank
        // line that closes a data item.
        std::snprintf(energy, sizeof energy, "%.4f", c.energy);
        r.insert(end, std::string("> <MMFF94_ENERGY>\n") + energy + "\n\n");
        text += r;
    }
    return replaceFile(path, text);
}

} // namespace KV::IO
