/*
 * Reads mmCIF text into plain Site and ComponentBond values through gemmi. A pre-scan refuses any
 * text with an over-long whole number before gemmi parses it. Then only the first data block is
 * read: its required _atom_site columns are checked, a structure is built, and the atoms of the
 * first model are copied with a running residue index. Last, bonds of the known orders are
 * collected from _chem_comp_bond. Any exception resets the result to an empty Sites holding only
 * an error.
 */
#include "MmcifSites.h"

#include <cctype>
#include <exception>
#include <string>

#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>

namespace KV::Chem::Cif {

namespace {

// A word that starts with a whole number too long for an int (gemmi reads whole numbers without
// a check for overflow). No real file has one; a quoted text holding such a word is refused too.
bool hasHugeWholeNumber(std::string_view text) {
    // Walks the text word by word, where words are runs of characters between whitespace.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        std::string_view word = text.substr(i, end - i);
        // Leading signs, quotes and semicolons are stripped first, so "-12345678901" and
        // "'1234567890" are tested on their digits.
        while (!word.empty() && (word[0] == '-' || word[0] == '+' || word[0] == '\'' ||
                                 word[0] == '"' || word[0] == ';'))
            word.remove_prefix(1);
        // A word counts when its first ten characters are all digits; "1234567890abc" gives true,
        // while "123456789x" and a word of nine digits do not.
        if (word.substr(0, 10).find_first_not_of("0123456789") == std::string_view::npos &&
            word.size() >= 10)
            return true;
        i = end;
    }
    return false;
}

} // namespace

Sites readSites(std::string_view text) {
    Sites out;
    // The scan runs before any parsing, so gemmi never sees such a number.
    if (hasHugeWholeNumber(text)) {
        out.error = "it holds a whole number too large to read";
        return out;
    }
    try {
        gemmi::cif::Document doc = gemmi::cif::read_memory(text.data(), text.size(), "mmCIF");
        if (doc.blocks.empty()) {
            out.error = "it has no data block";
            return out;
        }
        // Only the first block is read; any later blocks are ignored.
        gemmi::cif::Block& block = doc.blocks[0];
        // Cartn_x is tested apart from the columns below, so a file with no atom sites at all gets
        // its own message.
        if (!block.has_tag("_atom_site.Cartn_x")) {
            out.error = "it has no atom sites";
            return out;
        }
        // The columns without which the atom sites are not read.
        for (const char* tag : {"id", "type_symbol", "label_alt_id", "label_asym_id", "Cartn_y",
                                "Cartn_z", "occupancy", "B_iso_or_equiv", "auth_seq_id"})
            if (!block.has_tag(std::string("_atom_site.") + tag)) {
                out.error = std::string("its atom sites have no _atom_site.") + tag + " column";
                return out;
            }
        gemmi::Structure st = gemmi::make_structure_from_block(block);
        out.models = st.models.size();
        if (auto it = st.info.find("_struct.title"); it != st.info.end())
            out.title = it->second;
        else
            out.title = st.name;
        // Counts every residue of the first model across all chains. It also steps past residues
        // that have no atoms, so the indices of Site.residue can skip values.
        int residueIndex = 0;
        if (!st.models.empty())
            for (const gemmi::Chain& chain : st.models[0].chains)
                for (const gemmi::Residue& residue : chain.residues) {
                    for (const gemmi::Atom& atom : residue.atoms) {
                        Site s;
                        s.name = atom.name;
                        // gemmi's unknown element X leaves the symbol empty, as Site documents.
                        if (atom.element != gemmi::El::X)
                            s.element = atom.element.name();
                        s.altLoc = atom.altloc;
                        s.charge = atom.charge;
                        s.x = atom.pos.x;
                        s.y = atom.pos.y;
                        s.z = atom.pos.z;
                        s.occupancy = atom.occ;
                        s.bFactor = atom.b_iso;
                        s.residueName = residue.name;
                        s.hasNumber = residue.seqid.num.has_value();
                        if (s.hasNumber)
                            s.residueNumber = int(residue.seqid.num);
                        // gemmi writes a missing insertion code as a blank, which becomes '\0' to
                        // match Site's default.
                        s.insertionCode = residue.seqid.icode == ' ' ? '\0' : residue.seqid.icode;
                        s.chain = chain.name;
                        s.hetero = residue.het_flag == 'H';
                        s.residue = residueIndex;
                        out.sites.push_back(std::move(s));
                    }
                    ++residueIndex;
                }
        for (auto row :
             block.find("_chem_comp_bond.", {"comp_id", "atom_id_1", "atom_id_2", "value_order"})) {
            const std::string order = gemmi::cif::as_string(row[3]);
            // Only the whole-upper or whole-lower spellings are matched, so "Sing" or an aromatic
            // order gives 0, and that row is dropped.
            const int o = order == "SING" || order == "sing"   ? 1
                          : order == "DOUB" || order == "doub" ? 2
                          : order == "TRIP" || order == "trip" ? 3
                                                               : 0;
            if (o != 0)
                out.bonds.push_back({gemmi::cif::as_string(row[0]), gemmi::cif::as_string(row[1]),
                                     gemmi::cif::as_string(row[2]), o});
        }
    } catch (const std::exception& e) {
        std::string message = e.what();
        // Keeps only the first line of gemmi's message, so the error stays on one line.
        message = message.substr(0, message.find('\n'));
        // Discards anything filled in before the throw, so no partial sites, title or bonds go out
        // beside the error.
        out = Sites();
        out.error = "it is not a valid mmCIF file" + (message.empty() ? "" : " (" + message + ")");
    } catch (...) {
        out = Sites();
        out.error = "it is not a valid mmCIF file";
    }
    return out;
}

} // namespace KV::Chem::Cif
