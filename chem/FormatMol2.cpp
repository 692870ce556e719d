// Tripos Mol2 files: the format's description and its writer (the reader is in Mol2Read.cpp).
//
// The writer gives each atom a SYBYL type from its element, its bonds and aromaticity, writes
// aromatic bonds as "ar" and amide C-N bonds as "am", and takes the substructure columns from the
// atoms' residues. The charge column holds the atoms' formal charges (Korvane keeps no partial
// charges; the molecule record says USER_CHARGES), and every charged atom is listed again in a
// UNITY_ATOM_ATTR section, where other programs look for formal charges.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <unordered_map>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>

#include "Bridge.h"
#include "FormatSupport.h"
#include "Mol2.h"
#include "io/FormatInfo.h"

namespace KV::Chem {

namespace {

struct Neighbour {
    size_t atom; // index from 0
    int order;
    bool aromatic;
};

// What the types are chosen from: atomic numbers, neighbours and aromaticity.
struct Typing {
    std::vector<int> z;
    std::vector<std::vector<Neighbour>> around;
    std::vector<bool> aromatic;
    std::vector<std::string> types;
};

// Aromaticity as RDKit perceives it on a copy; none when the molecule cannot be sanitised.
void perceiveAromaticity(const Indexed& m, Typing& t) {
    t.aromatic.assign(m.atoms.size(), false);
    try {
        Fragment written{m.atoms, {}};
        for (size_t k = 0; k < m.ends.size(); ++k)
            written.second.push_back(Bond::create(m.atoms[m.ends[k].first - 1],
                                                  m.atoms[m.ends[k].second - 1], m.orders[k]));
        std::unique_ptr<RDKit::RWMol> mol = toRDKit(written);
        RDKit::MolOps::sanitizeMol(*mol);
        for (size_t i = 0; i < m.atoms.size() && i < mol->getNumAtoms(); ++i)
            t.aromatic[i] = mol->getAtomWithIdx(unsigned(i))->getIsAromatic();
        std::unordered_map<uint64_t, bool> bonds;
        for (const RDKit::Bond* b : mol->bonds()) {
            const uint64_t lo = std::min(b->getBeginAtomIdx(), b->getEndAtomIdx());
            const uint64_t hi = std::max(b->getBeginAtomIdx(), b->getEndAtomIdx());
            bonds[lo << 32 | hi] = b->getIsAromatic();
        }
        for (auto& list : t.around)
            for (Neighbour& n : list)
                n.aromatic = false;
        for (size_t i = 0; i < t.around.size(); ++i)
            for (Neighbour& n : t.around[i]) {
                const uint64_t lo = std::min(i, n.atom), hi = std::max(i, n.atom);
                auto it = bonds.find(lo << 32 | hi);
                n.aromatic = it != bonds.end() && it->second;
            }
    } catch (const std::exception&) {
        t.aromatic.assign(m.atoms.size(), false);
    }
}

int sumOf(const std::vector<Neighbour>& list) {
    int s = 0;
    for (const Neighbour& n : list)
        s += n.order;
    return s;
}

bool hasOrder(const std::vector<Neighbour>& list, int order) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Neighbour& n) { return n.order == order; });
}

// A terminal oxygen (or sulfur) double-bonded to atom `x`.
bool hasTerminalDouble(const Typing& t, size_t x, int z) {
    return std::any_of(t.around[x].begin(), t.around[x].end(), [&](const Neighbour& n) {
        return n.order == 2 && t.z[n.atom] == z && t.around[n.atom].size() == 1;
    });
}

std::string typeOf(const Indexed& m, const Typing& t, size_t i) {
    const auto& list = t.around[i];
    const int charge = m.atoms[i]->charge;
    const int doubles = int(
        std::count_if(list.begin(), list.end(), [](const Neighbour& n) { return n.order == 2; }));
    switch (t.z[i]) {
    case 6: {
        if (t.aromatic[i])
            return "C.ar";
        if (hasOrder(list, 3) || doubles >= 2)
            return "C.1";
        // Guanidinium and amidinium: three nitrogens, the positive one double-bonded.
        if (list.size() == 3 && doubles == 1 &&
            std::all_of(list.begin(), list.end(), [&](const Neighbour& n) {
                return t.z[n.atom] == 7 && (n.order == 1 || m.atoms[n.atom]->charge == 1);
            }))
            return "C.cat";
        return doubles == 1 ? "C.2" : "C.3";
    }
    case 7: {
        if (charge == 1 && list.size() == 4 && sumOf(list) == 4)
            return "N.4";
        // A pyrrole-type nitrogen (three neighbours, its lone pair in the ring) is N.pl3: RDKit's
        // reader, among others, cannot give a ring with an N.ar of three neighbours a Kekulé form.
        if (t.aromatic[i])
            return list.size() == 3 && charge == 0 ? "N.pl3" : "N.ar";
        if (hasOrder(list, 3))
            return "N.1";
        if (doubles > 0)
            return sumOf(list) >= 4 ? "N.pl3" : "N.2";
        bool amide = false, conjugated = false;
        for (const Neighbour& n : list) {
            if (t.z[n.atom] == 6 &&
                (hasTerminalDouble(t, n.atom, 8) || hasTerminalDouble(t, n.atom, 16)))
                amide = true;
            if (t.aromatic[n.atom] || hasOrder(t.around[n.atom], 2) ||
                hasOrder(t.around[n.atom], 3))
                conjugated = true;
        }
        return amide ? "N.am" : conjugated ? "N.pl3" : "N.3";
    }
    case 8: {
        if (list.size() == 1) {
            // Carboxylates and their kind: the oxygens of a group that holds a single-bonded
            // anionic one are all O.co2.
            const size_t x = list[0].atom;
            size_t terminal = 0;
            bool anion = false;
            for (const Neighbour& n : t.around[x]) {
                if (t.z[n.atom] != 8 || t.around[n.atom].size() != 1)
                    continue;
                ++terminal;
                anion = anion || (n.order == 1 && m.atoms[n.atom]->charge == -1);
            }
            if (terminal >= 2 && anion && t.z[x] != 8)
                return "O.co2";
        }
        return doubles > 0 ? "O.2" : "O.3";
    }
    case 16: {
        int oxo = 0;
        for (const Neighbour& n : list)
            if (n.order == 2 && t.z[n.atom] == 8 && t.around[n.atom].size() == 1)
                ++oxo;
        if (oxo >= 2)
            return "S.O2";
        if (oxo == 1)
            return "S.O";
        return doubles > 0 || t.aromatic[i] ? "S.2" : "S.3";
    }
    case 15:
        return "P.3";
    default:
        return m.symbols[i];
    }
}

Typing typing(const Indexed& m) {
    Typing t;
    t.z.resize(m.atoms.size());
    std::unordered_map<std::string, int> numbers;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        auto it = numbers.find(m.symbols[i]);
        if (it == numbers.end())
            it = numbers.emplace(m.symbols[i], atomicNumber(m.symbols[i])).first;
        t.z[i] = it->second;
    }
    t.around.resize(m.atoms.size());
    for (size_t k = 0; k < m.ends.size(); ++k) {
        const size_t a = m.ends[k].first - 1, b = m.ends[k].second - 1;
        t.around[a].push_back({b, m.orders[k], false});
        t.around[b].push_back({a, m.orders[k], false});
    }
    perceiveAromaticity(m, t);
    t.types.reserve(m.atoms.size());
    for (size_t i = 0; i < m.atoms.size(); ++i)
        t.types.push_back(typeOf(m, t, i));
    return t;
}

// A word for a column: printable, no blanks, never empty.
std::string columnWord(const std::string& text, const std::string& otherwise) {
    std::string s;
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7f)
            s += c;
    return s.empty() ? otherwise : s.substr(0, 24);
}

std::string writeMol2Text(std::ostream& out, const Indexed& m, const IO::WriteOptions& options) {
    const Typing t = typing(m);
    std::string title = oneLine(options.title);
    if (title.find_first_not_of(' ') == std::string::npos)
        title = "*****";
    else if (title[0] == '@')
        title = " " + title;
    char buf[256];
    out << "@<TRIPOS>MOLECULE\n" << title << "\n";
    std::snprintf(buf, sizeof buf, " %zu %zu 0 0 0\n", m.atoms.size(), m.ends.size());
    out << buf << "SMALL\nUSER_CHARGES\n\n@<TRIPOS>ATOM\n";
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const Atom& a = *m.atoms[i];
        std::string name = m.symbols[i] + std::to_string(i + 1);
        std::string substName = "****";
        long substId = 1;
        if (a.residue) {
            name = columnWord(a.residue->atomName, name);
            // The substructure id is the residue's number, and the name ends with it ("ALA12"),
            // so the reader can split the name whatever digits the residue's own name ends with.
            substId = a.residue->residueNumber;
            substName = columnWord(a.residue->residueName, "UNK") + std::to_string(substId);
        }
        std::snprintf(buf, sizeof buf, "%7zu %-6s %10.4f %10.4f %10.4f %-6s %4ld  %-8s %8.4f\n",
                      i + 1, name.c_str(), double(a.position.x), double(a.position.y),
                      double(a.position.z), t.types[i].c_str(), substId, substName.c_str(),
                      double(a.charge));
        out << buf;
    }
    bool charged = std::any_of(m.atoms.begin(), m.atoms.end(),
                               [](const AtomPtr& a) { return a->charge != 0; });
    if (charged) {
        out << "@<TRIPOS>UNITY_ATOM_ATTR\n";
        for (size_t i = 0; i < m.atoms.size(); ++i)
            if (m.atoms[i]->charge != 0)
                out << (i + 1) << " 1\ncharge " << m.atoms[i]->charge << "\n";
    }
    // Aromatic systems are written with "ar" bonds, except those with an atom that has a double
    // bond out of the ring (the C=O of caffeine's rings): many readers find no Kekulé structure
    // for these, so their bonds keep their orders (the atoms keep their aromatic types).
    std::vector<size_t> system(m.atoms.size());
    for (size_t i = 0; i < system.size(); ++i)
        system[i] = i;
    auto root = [&](size_t i) {
        while (system[i] != i)
            i = system[i] = system[system[i]];
        return i;
    };
    for (size_t i = 0; i < m.atoms.size(); ++i)
        for (const Neighbour& n : t.around[i])
            if (n.aromatic)
                system[root(i)] = root(n.atom);
    std::vector<bool> kekule(m.atoms.size(), false);
    for (size_t i = 0; i < m.atoms.size(); ++i)
        for (const Neighbour& n : t.around[i])
            if (t.aromatic[i] && !n.aromatic && n.order > 1)
                kekule[root(i)] = true;
    out << "@<TRIPOS>BOND\n";
    for (size_t k = 0; k < m.ends.size(); ++k) {
        const size_t a = m.ends[k].first - 1, b = m.ends[k].second - 1;
        bool aromatic = false;
        for (const Neighbour& n : t.around[a])
            if (n.atom == b)
                aromatic = n.aromatic && !kekule[root(a)];
        std::string type = std::to_string(m.orders[k]);
        if (aromatic) {
            type = "ar";
        } else if (m.orders[k] == 1 &&
                   ((t.types[a] == "N.am" && t.z[b] == 6 && hasTerminalDouble(t, b, 8)) ||
                    (t.types[b] == "N.am" && t.z[a] == 6 && hasTerminalDouble(t, a, 8)))) {
            type = "am";
        }
        std::snprintf(buf, sizeof buf, "%6zu %5zu %5zu %-4s\n", k + 1, a + 1, b + 1, type.c_str());
        out << buf;
    }
    return {};
}

IO::ReadResult readMol2Stream(std::istream& in, const Model& model) {
    return readMol2(in, model);
}

} // namespace

std::vector<std::string> sybylTypes(const Fragment& fragment) {
    Indexed m(fragment);
    return typing(m).types;
}

std::string writeMol2(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeMol2Text);
}

IO::Format mol2Format() {
    return IO::withDesktopWords(
        IO::makeFormat("mol2", "Tripos Mol2", {"mol2"}, readMol2Stream, writeMol2),
        "chemical/x-mol2", "Mol2 files (the first molecule)", "Mol2 molecule");
}

} // namespace KV::Chem
