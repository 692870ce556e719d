// Macromolecular CIF files (PDBx/mmCIF). The CIF syntax and the atom sites are read by gemmi; the
// first model's atoms, with the first alternate location of each, become the molecule. Bonds come
// as for PDB files: from the distances and the standard residues' bond orders (the atoms go through
// RDKit's PDB reader as records in its columns, and the file's own values are put back after);
// bonds a file lists in _chem_comp_bond set the orders within each residue of that component.
// Writing gives the atom sites and, for the bonds within residues, _chem_comp_bond rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <tuple>

#include "FormatSupport.h"
#include "cif/MmcifSites.h"
#include "io/FormatInfo.h"
#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/MonomerInfo.h>
#include <GraphMol/RWMol.h>

namespace KV::Chem {

namespace {

// One PDB record in the columns RDKit's reader expects. Names that do not fit the columns are
// replaced by neutral ones; the real values are set afterwards.
bool pdbRecord(std::string& block, size_t serial, const Cif::Site& s) {
    std::string name = s.name.size() <= 4 ? s.name : s.element;
    if (s.element.size() == 1 && name.size() < 4)
        name = " " + name;
    const std::string resName = s.residueName.size() <= 3 ? s.residueName : std::string("UNL");
    const char chain = s.chain.size() == 1 ? s.chain[0] : ' ';
    const int number = s.hasNumber ? std::clamp(s.residueNumber, -999, 9999) : 0;
    const char icode = s.insertionCode == '\0' ? ' ' : s.insertionCode;
    std::string upper = s.element;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    char buf[128];
    const int n = std::snprintf(
        buf, sizeof buf, "%-6s%5zu %-4s %3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
        s.hetero ? "HETATM" : "ATOM", serial % 100000, name.c_str(), resName.c_str(), chain, number,
        icode, s.x, s.y, s.z, 1.0, 0.0, upper.c_str());
    if (n != 79)
        return false;
    block += buf;
    return true;
}

std::string clip(const std::string& text, size_t max) {
    return text.size() <= max ? text : text.substr(0, max);
}

IO::ReadResult readMmcif(std::string_view text, const Model& model) {
    Cif::Sites file = Cif::readSites(text);
    if (!file.error.empty())
        return invalid(file.error);

    // Of the alternate locations of an atom, the first.
    std::vector<Cif::Site> sites;
    size_t leftOut = 0;
    std::map<std::pair<int, std::string>, char> altLocs;
    for (Cif::Site& site : file.sites) {
        if (site.altLoc != '\0') {
            const auto [it, fresh] = altLocs.try_emplace({site.residue, site.name}, site.altLoc);
            if (!fresh && it->second != site.altLoc) {
                ++leftOut;
                continue;
            }
        }
        sites.push_back(std::move(site));
    }
    if (sites.empty())
        return invalid("it has no atom sites");
    IO::ReadResult limited;
    if (overLimits(sites.size(), 0, model, limited))
        return limited;

    std::string block;
    block.reserve(sites.size() * 80);
    for (size_t i = 0; i < sites.size(); ++i) {
        const Cif::Site& a = sites[i];
        if (a.element.empty())
            return invalid("atom " + std::to_string(i + 1) + " (" + clip(a.name, 8) +
                           ") has no known element");
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z))
            return invalid("atom " + std::to_string(i + 1) + " has a coordinate that is no number");
        if (!pdbRecord(block, i + 1, a))
            return invalid("atom " + std::to_string(i + 1) +
                           " lies farther out than Korvane reads structure files (10,000 Å)");
    }
    block += "END\n";
    std::string error;
    auto mol = parseWithRDKit(
        [](const std::string& b) { return RDKit::PDBBlockToMol(b, false, false, 0, true); }, block,
        error, "mmCIF file");
    if (!mol)
        return invalid(error);
    if (mol->getNumAtoms() != sites.size())
        return invalid("its atom sites could not all be read");

    // The file's own values: exact coordinates, names of any length, charges.
    RDKit::Conformer& conf = mol->getConformer();
    for (size_t i = 0; i < sites.size(); ++i) {
        const Cif::Site& s = sites[i];
        RDKit::Atom* atom = mol->getAtomWithIdx(unsigned(i));
        conf.setAtomPos(unsigned(i), RDGeom::Point3D(s.x, s.y, s.z));
        atom->setFormalCharge(s.charge);
        // The reader's own record is changed in place: a replaced one would not be freed.
        auto* info = dynamic_cast<RDKit::AtomPDBResidueInfo*>(atom->getMonomerInfo());
        if (!info) {
            info = new RDKit::AtomPDBResidueInfo();
            atom->setMonomerInfo(info);
        }
        info->setName(clip(s.name, Residue::MAX_ATOM_NAME));
        info->setSerialNumber(int(i + 1));
        info->setResidueName(clip(s.residueName, Residue::MAX_RESIDUE_NAME));
        info->setResidueNumber(
            s.hasNumber ? std::clamp(s.residueNumber, Residue::MIN_NUMBER, Residue::MAX_NUMBER)
                        : 0);
        info->setChainId(clip(s.chain, Residue::MAX_CHAIN));
        info->setInsertionCode(s.insertionCode == '\0' ? std::string()
                                                       : std::string(1, s.insertionCode));
        info->setOccupancy(std::clamp(s.occupancy, 0.0, 1.0));
        info->setTempFactor(
            std::clamp(s.bFactor, -double(Residue::MAX_B_FACTOR), double(Residue::MAX_B_FACTOR)));
        info->setIsHeteroAtom(s.hetero);
    }

    // Bond orders a component's definition in the file gives, within each residue of it.
    std::map<std::tuple<std::string, std::string, std::string>, int> orders;
    for (const Cif::ComponentBond& b : file.bonds)
        orders[{b.component, std::min(b.atom1, b.atom2), std::max(b.atom1, b.atom2)}] = b.order;
    if (!orders.empty()) {
        for (size_t i = 0; i < sites.size(); ++i)
            for (size_t j = i + 1; j < sites.size(); ++j) {
                if (sites[i].residue != sites[j].residue)
                    break;
                auto it = orders.find({sites[i].residueName, std::min(sites[i].name, sites[j].name),
                                       std::max(sites[i].name, sites[j].name)});
                if (it == orders.end())
                    continue;
                const auto type = it->second == 3   ? RDKit::Bond::TRIPLE
                                  : it->second == 2 ? RDKit::Bond::DOUBLE
                                                    : RDKit::Bond::SINGLE;
                if (RDKit::Bond* bond = mol->getBondBetweenAtoms(unsigned(i), unsigned(j)))
                    bond->setBondType(type);
                else
                    mol->addBond(unsigned(i), unsigned(j), type);
            }
    }

    IO::ReadResult result =
        finishRead(std::move(mol), model, file.models - 1, "model", false, file.title);
    if (result.ok() && leftOut > 0)
        result.notes.push_back(std::to_string(leftOut) +
                               (leftOut == 1 ? " alternate location was left out"
                                             : " alternate locations were left out"));
    return result;
}

IO::ReadResult readMmcifStream(std::istream& in, const Model& model) {
    return readText(in, model, readMmcif);
}

// A CIF value: as it is when it is a plain word, quoted otherwise (a text field when it holds
// both quotes); "?" when empty.
std::string cifValue(const std::string& text) {
    if (text.empty())
        return "?";
    bool plain = text.find_first_of(" \t'\"#$_[];") == std::string::npos;
    if (plain && (text == "." || text == "?"))
        plain = false;
    if (plain)
        return text;
    if (text.find('\'') == std::string::npos)
        return "'" + text + "'";
    if (text.find('"') == std::string::npos)
        return "\"" + text + "\"";
    return "\n;" + text + "\n;\n";
}

std::string writeSites(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    const std::string title = oneLine(o.title, 200);
    std::string id;
    for (char c : title)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')
            id += c;
    out << "data_" << (id.empty() ? std::string("korvane") : id.substr(0, 40)) << "\n#\n";
    if (!title.empty())
        out << "_struct.title " << cifValue(title) << "\n#\n";
    out << "loop_\n";
    for (const char* tag :
         {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
          "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x",
          "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv", "pdbx_formal_charge", "auth_seq_id",
          "auth_asym_id", "pdbx_PDB_model_num"})
        out << "_atom_site." << tag << "\n";

    // Names of plain atoms: the symbol and a running number per element, in residue UNL 1.
    std::vector<Residue> names(m.atoms.size());
    std::map<std::string, int> perElement;
    char buf[64];
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const std::string& sym = m.symbols[i];
        if (const Residue* r = m.atoms[i]->residue.get()) {
            names[i] = *r;
        } else {
            names[i].atomName = sym + std::to_string(++perElement[sym]);
            names[i].residueName = "UNL";
            names[i].residueNumber = 1;
            names[i].hetero = true;
        }
        const Residue& r = names[i];
        const glm::vec3& p = m.atoms[i]->position;
        const std::string chain = r.chain.empty() ? std::string("A") : r.chain;
        out << (r.hetero ? "HETATM" : "ATOM") << ' ' << (i + 1) << ' ' << sym << ' '
            << cifValue(r.atomName) << " . " << cifValue(r.residueName) << ' ' << cifValue(chain)
            << " 1 " << (r.hetero ? std::string(".") : std::to_string(r.residueNumber)) << ' '
            << (r.insertionCode.empty() ? std::string("?") : cifValue(r.insertionCode));
        std::snprintf(buf, sizeof buf, " %.4f %.4f %.4f %.2f %.2f", double(p.x), double(p.y),
                      double(p.z), double(r.occupancy), double(r.bFactor));
        out << buf << ' ' << int(m.atoms[i]->charge) << ' ' << r.residueNumber << ' '
            << cifValue(chain) << " 1\n";
    }
    out << "#\n";

    // Bonds within a residue, once per component and pair of atom names.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    std::vector<std::string> rows;
    for (size_t k = 0; k < m.ends.size(); ++k) {
        const Residue& a = names[m.ends[k].first - 1];
        const Residue& b = names[m.ends[k].second - 1];
        if (a.residueName != b.residueName || a.residueNumber != b.residueNumber ||
            a.chain != b.chain || a.insertionCode != b.insertionCode)
            continue;
        std::string x = a.atomName, y = b.atomName;
        if (y < x)
            std::swap(x, y);
        if (!seen.insert({a.residueName, x, y}).second)
            continue;
        static const char* ORDER[] = {"SING", "SING", "DOUB", "TRIP"};
        rows.push_back(cifValue(a.residueName) + ' ' + cifValue(a.atomName) + ' ' +
                       cifValue(b.atomName) + ' ' + ORDER[std::clamp(m.orders[k], 1, 3)]);
    }
    if (!rows.empty()) {
        out << "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n"
               "_chem_comp_bond.atom_id_2\n_chem_comp_bond.value_order\n";
        for (const std::string& row : rows)
            out << row << "\n";
        out << "#\n";
    }
    return {};
}

std::string writeMmcif(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeSites);
}

} // namespace

IO::Format mmcifFormat() {
    IO::Format f =
        IO::withDesktopWords(IO::makeFormat("mmcif", "Macromolecular CIF", {"cif", "mmcif"},
                                            readMmcifStream, writeMmcif),
                             "chemical/x-mmcif", "", "Macromolecular CIF structure");
    return f;
}

} // namespace KV::Chem
