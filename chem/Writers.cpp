// Writing the exchange formats. The writers are Korvane's own: each is a few lines of fixed
// layout, fast for large molecules, and needs no sanitised RDKit molecule.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <unordered_map>

#include <GraphMol/PeriodicTable.h>

#include "Formats.h"
#include "model/CLocale.h"

namespace KV::Chem {

namespace {

// The element name as a symbol: "CL" and "cl" are written "Cl".
std::string symbolOf(const Element& e) {
    // Copies the name and rewrites it as one capital followed by lower case, so "CL" and "cl" both
    // give "Cl" and "c" gives "C"; an empty name stays empty.
    std::string s = e.name;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(s[i]))
                           : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// Atom positions (1-based, as every format here counts) and the bonds whose atoms are present.
struct Indexed {
    // This refers to the fragment's own atom vector, so an Indexed must not outlive the Fragment
    // it was built from.
    const AtomVector& atoms;
    // One pair of 1-based atom positions per kept bond; `ends` and `orders` run in parallel, entry
    // k of one belonging to entry k of the other.
    std::vector<std::pair<size_t, size_t>> ends;
    std::vector<int32_t> orders;
    // One symbol per atom, in atom order, written by symbolOf.
    std::vector<std::string> symbols;

    explicit Indexed(const Fragment& f) : atoms(f.first) {
        // try_emplace keeps the first position when the same atom pointer appears twice, so bonds
        // to that atom use its first position.
        std::unordered_map<const Atom*, size_t> position;
        position.reserve(atoms.size());
        symbols.reserve(atoms.size());
        // Each distinct element is converted once, however many atoms share it.
        std::unordered_map<const Element*, std::string> symbolCache;
        for (size_t i = 0; i < atoms.size(); ++i) {
            position.try_emplace(atoms[i].get(), i + 1);
            auto it = symbolCache.find(atoms[i]->element.get());
            if (it == symbolCache.end())
                it = symbolCache.emplace(atoms[i]->element.get(), symbolOf(*atoms[i]->element))
                         .first;
            symbols.push_back(it->second);
        }
        for (const BondPtr& b : f.second) {
            auto p1 = position.find(b->atom1.get());
            auto p2 = position.find(b->atom2.get());
            // A bond with an end outside the fragment, or one joining an atom to itself, is left
            // out of every format.
            if (p1 == position.end() || p2 == position.end() || p1->second == p2->second)
                continue;
            ends.emplace_back(p1->second, p2->second);
            // Orders outside 1..3 are forced into range: zero or negative becomes single, four or
            // more becomes triple.
            orders.push_back(std::clamp(b->order, 1, 3));
        }
    }
};

// Single-line text: line breaks and other control characters become blanks.
std::string oneLine(const std::string& text, size_t max = 200) {
    // Each byte below 0x20 and DEL becomes one blank, so positions are kept; bytes from 0x80 up,
    // such as UTF-8 sequences, pass unchanged before the cut to `max` bytes.
    std::string s;
    for (char c : text)
        s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return s.substr(0, max);
}

// Atomic numbers, for the quantum-chemistry inputs' electron count and the MDL valence field.
int atomicNumber(const std::string& symbol) {
    // The periodic table throws on a symbol it does not know; that is reported as 0, which
    // checkSymbols treats as no element and checkSpin counts as no electrons.
    try {
        return RDKit::PeriodicTable::getTable()->getAtomicNumber(symbol);
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns a message for the first symbol that is not an element, or an empty string when all are;
// each distinct symbol is looked up once and its verdict kept in `seen`.
std::string checkSymbols(const Indexed& m) {
    std::unordered_map<std::string, bool> seen;
    for (const std::string& s : m.symbols) {
        auto [it, fresh] = seen.try_emplace(s, false);
        if (fresh)
            it->second = atomicNumber(s) > 0;
        if (!it->second)
            return "the element name " + s + " is not an element symbol";
    }
    return {};
}

// The MDL valence field: written only where a reader would otherwise add implicit hydrogens,
// that is where the bond orders do not add up to one of the element's usual valences. Every
// hydrogen of the molecule is an atom of its own.
std::vector<int> valenceFields(const Indexed& m) {
    // Each atom's sum of bond orders, indexed from 0; a double bond adds 2 at both of its ends.
    std::vector<int> sums(m.atoms.size(), 0);
    for (size_t k = 0; k < m.ends.size(); ++k) {
        sums[m.ends[k].first - 1] += m.orders[k];
        sums[m.ends[k].second - 1] += m.orders[k];
    }
    std::vector<int> fields(m.atoms.size(), 0);
    const RDKit::PeriodicTable* table = RDKit::PeriodicTable::getTable();
    std::unordered_map<std::string, std::vector<int>> valences;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        auto it = valences.find(m.symbols[i]);
        if (it == valences.end()) {
            std::vector<int> list;
            try {
                list = table->getValenceList(m.symbols[i]);
            } catch (const std::exception&) {
            }
            it = valences.emplace(m.symbols[i], list).first;
        }
        const std::vector<int>& list = it->second;
        // No field is needed when the sum is a listed valence, when the list starts with -1 (no
        // fixed valence in RDKit's table), or when the sum exceeds every listed valence; an empty
        // list (a symbol the table lacks) passes all_of trivially. Carbon, list {4}, with sum 3
        // gets a field of 3; with sum 5 it gets none.
        const bool usual =
            std::find(list.begin(), list.end(), sums[i]) != list.end() ||
            (!list.empty() && list.front() == -1) ||
            std::all_of(list.begin(), list.end(), [&](int v) { return v < sums[i]; });
        if (!usual)
            fields[i] = sums[i] == 0 ? 15 : sums[i];
    }
    return fields;
}

void writeMdl(std::ostream& out, const Indexed& m, const WriteOptions& o, bool sdf) {
    char buf[256];
    // The stamp on the header's second line is taken in UTC, as month, day, two-digit year, hour
    // and minute.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(buf, sizeof buf, "%m%d%y%H%M", &tm);
    // Header block: the title cut to 80 characters, then the program's name, the stamp and the
    // dimension code 3D, then an empty comment line.
    out << oneLine(o.title, 80) << "\n  Korvane " << buf << "3D\n\n";
    const std::vector<int> valence = valenceFields(m);
    const size_t na = m.atoms.size(), nb = m.ends.size();
    // The fixed columns of V2000 hold 999 atoms and bonds and coordinates of ten characters;
    // anything larger is written as V3000, which has neither limit.
    const bool fits =
        na <= 999 && nb <= 999 && std::all_of(m.atoms.begin(), m.atoms.end(), [](const AtomPtr& a) {
            const glm::vec3& p = a->position;
            return std::fabs(p.x) < 9999.0f && std::fabs(p.y) < 9999.0f && std::fabs(p.z) < 9999.0f;
        });
    if (fits) {
        // Counts line: atoms and bonds in three-character columns, the unused counts as zeros and
        // 999 in the obsolete properties count.
        std::snprintf(buf, sizeof buf, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", na, nb);
        out << buf;
        for (size_t i = 0; i < na; ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            // The valence field computed above goes in its own three-character column, 0 meaning
            // none.
            std::snprintf(buf, sizeof buf,
                          "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0%3d  0  0  0  0  0  0\n",
                          double(p.x), double(p.y), double(p.z), m.symbols[i].c_str(), valence[i]);
            out << buf;
        }
        for (size_t k = 0; k < nb; ++k) {
            // Bond line: the two 1-based atom numbers and the order, three columns each, then a
            // stereo field of 0.
            std::snprintf(buf, sizeof buf, "%3zu%3zu%3d  0\n", m.ends[k].first, m.ends[k].second,
                          m.orders[k]);
            out << buf;
        }
    } else {
        // In V3000 the counts line holds only zeros; the real counts follow in the COUNTS line.
        out << "  0  0  0     0  0            999 V3000\n";
        out << "M  V30 BEGIN CTAB\n";
        out << "M  V30 COUNTS " << na << " " << nb << " 0 0 0\n";
        out << "M  V30 BEGIN ATOM\n";
        for (size_t i = 0; i < na; ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            std::snprintf(buf, sizeof buf, "M  V30 %zu %s %.4f %.4f %.4f 0", i + 1,
                          m.symbols[i].c_str(), double(p.x), double(p.y), double(p.z));
            out << buf;
            if (valence[i] != 0)
                out << " VAL=" << (valence[i] == 15 ? -1 : valence[i]);
            out << "\n";
        }
        out << "M  V30 END ATOM\n";
        // A molecule without bonds gets no bond block at all.
        if (nb > 0) {
            out << "M  V30 BEGIN BOND\n";
            for (size_t k = 0; k < nb; ++k) {
                std::snprintf(buf, sizeof buf, "M  V30 %zu %d %zu %zu\n", k + 1, m.orders[k],
                              m.ends[k].first, m.ends[k].second);
                out << buf;
            }
            out << "M  V30 END BOND\n";
        }
        out << "M  V30 END CTAB\n";
    }
    // Both versions close with M  END; SDF adds the record separator so further records could
    // follow.
    out << "M  END\n";
    if (sdf)
        out << "$$$$\n";
}

std::string writePdb(std::ostream& out, const Indexed& m, const WriteOptions& o) {
    // The atom serial field is five columns wide.
    if (m.atoms.size() > 99999)
        return "a PDB file holds at most 99999 atoms";
    char buf[128];
    const std::string title = oneLine(o.title, 70);
    if (!title.empty())
        out << "COMPND    " << title << "\n";
    out << "AUTHOR    GENERATED BY KORVANE\n";
    std::unordered_map<std::string, int> perElement;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const std::string& sym = m.symbols[i];
        const glm::vec3& p = m.atoms[i]->position;
        // Atom names: the symbol and a running number per element, the symbol's last letter in
        // column 14 as the format asks for one-letter elements.
        std::string name = sym + std::to_string(++perElement[sym]);
        if (name.size() > 4)
            name = sym;
        if (sym.size() == 1 && name.size() < 4)
            name = " " + name;
        std::snprintf(buf, sizeof buf,
                      "HETATM%5zu %-4s UNL     1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                      i + 1, name.c_str(), double(p.x), double(p.y), double(p.z), sym.c_str());
        // Every field has a fixed width, so a record is 78 characters plus the newline; any field
        // printed wider, such as a coordinate below -999.999 or above 9999.999, changes the
        // length. Records written before the failing atom are already in `out`.
        if (std::strlen(buf) != 79)
            return "a coordinate is too large for the PDB format";
        out << buf;
    }
    // CONECT records list each bond at both atoms; a double or triple bond repeats the partner.
    std::vector<std::vector<size_t>> partners(m.atoms.size() + 1);
    for (size_t k = 0; k < m.ends.size(); ++k) {
        for (int r = 0; r < m.orders[k]; ++r) {
            partners[m.ends[k].first].push_back(m.ends[k].second);
            partners[m.ends[k].second].push_back(m.ends[k].first);
        }
    }
    for (size_t i = 1; i < partners.size(); ++i) {
        const std::vector<size_t>& list = partners[i];
        // At most four partners fit one CONECT record, so an atom with six bond entries gets two
        // records; an atom without bonds gets none.
        for (size_t start = 0; start < list.size(); start += 4) {
            std::snprintf(buf, sizeof buf, "CONECT%5zu", i);
            out << buf;
            for (size_t k = start; k < list.size() && k < start + 4; ++k) {
                std::snprintf(buf, sizeof buf, "%5zu", list[k]);
                out << buf;
            }
            out << "\n";
        }
    }
    out << "END\n";
    return {};
}

void writeXyz(std::ostream& out, const Indexed& m, const WriteOptions& o) {
    char buf[160];
    // XYZ has no bonds: the atom count, a title line, then symbol and coordinates per atom.
    out << m.atoms.size() << "\n" << oneLine(o.title) << "\n";
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const glm::vec3& p = m.atoms[i]->position;
        std::snprintf(buf, sizeof buf, "%-2s %12.6f %12.6f %12.6f\n", m.symbols[i].c_str(),
                      double(p.x), double(p.y), double(p.z));
        out << buf;
    }
}

// The text is first flattened to one line of at most 200 bytes, then escaped for the double-quoted
// title attribute.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : oneLine(s)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void writeCml(std::ostream& out, const Indexed& m, const WriteOptions& o) {
    char buf[256];
    // hydrogenCount is an atom's whole number of hydrogens: here always its hydrogen neighbours,
    // so that a reader adds none.
    std::vector<int> hydrogens(m.atoms.size() + 1, 0);
    for (const auto& [a, b] : m.ends) {
        // For a bond a–b, a gains one when b is hydrogen and b gains one when a is; an H–H bond
        // gives each atom one.
        hydrogens[a] += m.symbols[b - 1] == "H";
        hydrogens[b] += m.symbols[a - 1] == "H";
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<molecule xmlns=\"http://www.xml-cml.org/schema\" id=\"m1\"";
    if (!o.title.empty())
        out << " title=\"" << xmlEscape(o.title) << "\"";
    out << ">\n";
    // An empty atom or bond array is left out rather than written empty.
    if (!m.atoms.empty()) {
        out << "  <atomArray>\n";
        for (size_t i = 0; i < m.atoms.size(); ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            std::snprintf(buf, sizeof buf,
                          "    <atom id=\"a%zu\" elementType=\"%s\" hydrogenCount=\"%d\" "
                          "x3=\"%.6f\" y3=\"%.6f\" z3=\"%.6f\"/>\n",
                          i + 1, m.symbols[i].c_str(), hydrogens[i + 1], double(p.x), double(p.y),
                          double(p.z));
            out << buf;
        }
        out << "  </atomArray>\n";
    }
    if (!m.ends.empty()) {
        out << "  <bondArray>\n";
        for (size_t k = 0; k < m.ends.size(); ++k) {
            std::snprintf(buf, sizeof buf, "    <bond atomRefs2=\"a%zu a%zu\" order=\"%d\"/>\n",
                          m.ends[k].first, m.ends[k].second, m.orders[k]);
            out << buf;
        }
        out << "  </bondArray>\n";
    }
    out << "</molecule>\n";
}

// Charge and multiplicity must fit the number of electrons: an even count pairs with an odd
// multiplicity and an odd count with an even one.
std::string checkSpin(const Indexed& m, const WriteOptions& o) {
    if (o.multiplicity < 1)
        return "the multiplicity must be at least 1";
    // The electron count is the sum of the atomic numbers minus the charge; a cation of charge +1
    // loses one electron.
    long electrons = -long(o.charge);
    for (const std::string& s : m.symbols)
        electrons += atomicNumber(s);
    if (electrons < 0)
        return "the charge " + std::to_string(o.charge) + " leaves fewer than no electrons";
    // Multiplicity is unpaired electrons plus one, so it can be at most the electron count plus
    // one.
    if (long(o.multiplicity) > electrons + 1)
        return "multiplicity " + std::to_string(o.multiplicity) + " needs more than " +
               std::to_string(electrons) + " electrons";
    // Water has 10 electrons: multiplicity 1 gives 11, odd, and passes; multiplicity 2 gives 12,
    // even, and is refused.
    if ((electrons + o.multiplicity) % 2 == 0)
        return "charge " + std::to_string(o.charge) + " and multiplicity " +
               std::to_string(o.multiplicity) + " do not fit " + std::to_string(electrons) +
               " electrons";
    return {};
}

void atomLines(std::ostream& out, const Indexed& m) {
    char buf[160];
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const glm::vec3& p = m.atoms[i]->position;
        std::snprintf(buf, sizeof buf, "%-2s %14.6f %14.6f %14.6f\n", m.symbols[i].c_str(),
                      double(p.x), double(p.y), double(p.z));
        out << buf;
    }
}

std::string keywordLine(const FormatInfo& f, const WriteOptions& o, char lead) {
    // User keywords win over the defaults; they are flattened to one line, cut to 1000 bytes and
    // trimmed of blanks at both ends.
    std::string k = oneLine(o.keywords.empty() ? defaultKeywords(f) : o.keywords, 1000);
    size_t start = k.find_first_not_of(' ');
    k = start == std::string::npos ? std::string() : k.substr(start);
    while (!k.empty() && k.back() == ' ')
        k.pop_back();
    // Keywords that were only blanks fall back to the defaults too.
    if (k.empty())
        k = defaultKeywords(f);
    // "B3LYP Opt" with lead '#' becomes "# B3LYP Opt"; text already starting with the lead is kept
    // as it is.
    if (k[0] != lead)
        k = std::string(1, lead) + " " + k;
    return k;
}

void writeGaussian(std::ostream& out, const Indexed& m, const FormatInfo& f,
                   const WriteOptions& o) {
    // The title section may not be empty, and a blank line ends it; a few characters have
    // meanings of their own in the input and are left out of it.
    std::string title = oneLine(o.title, 80);
    for (char& c : title)
        if (std::strchr("@#!-_\\", c))
            c = ' ';
    if (title.find_first_not_of(' ') == std::string::npos)
        title = "Molecule from Korvane";
    // Route line, blank line, title, blank line, then charge and multiplicity, the atoms, and the
    // blank line that ends the molecule section.
    out << keywordLine(f, o, '#') << "\n\n" << title << "\n\n";
    out << o.charge << " " << o.multiplicity << "\n";
    atomLines(out, m);
    out << "\n";
}

void writeOrca(std::ostream& out, const Indexed& m, const FormatInfo& f, const WriteOptions& o) {
    out << keywordLine(f, o, '!') << "\n";
    // The coordinate block opens with "* xyz", charge and multiplicity, and closes with a lone
    // "*".
    out << "* xyz " << o.charge << " " << o.multiplicity << "\n";
    atomLines(out, m);
    out << "*\n";
}

} // namespace

std::string formatKv(const Fragment& fragment) {
    CLocaleScope numbers;
    Indexed m(fragment);
    // The native header: program line, version line with version 1, then a blank line.
    std::string text = Model::FILE_HEADER_PROGRAM + "\n" + Model::FILE_HEADER_VERSION + " 1\n\n";
    text.reserve(text.size() + m.atoms.size() * 40 + m.ends.size() * 20);
    char buf[160];
    for (const AtomPtr& a : m.atoms) {
        std::snprintf(buf, sizeof buf, " %8.3f %8.3f %8.3f\n", double(a->position.x),
                      double(a->position.y), double(a->position.z));
        // Unlike the other formats, the element name is written as it stands, not normalised by
        // symbolOf; each atom's number is its order in the file.
        text += Model::FILE_FIELD_ATOM + " " + a->element->name + buf;
    }
    text += "\n";
    for (size_t k = 0; k < m.ends.size(); ++k) {
        const char* letter = m.orders[k] == 3 ? "T" : m.orders[k] == 2 ? "D" : "S";
        // Native bond lines count atoms from 0, so the 1-based positions are lowered by one;
        // orders become the letters S, D and T.
        std::snprintf(buf, sizeof buf, " %zu %zu %s\n", m.ends[k].first - 1, m.ends[k].second - 1,
                      letter);
        text += Model::FILE_FIELD_BOND + buf;
    }
    return text;
}

// Only Gaussian and ORCA have default keywords; every other format gets an empty string.
std::string defaultKeywords(const FormatInfo& format) {
    if (format.id == "gaussian")
        return "# B3LYP/6-31G(d) Opt";
    if (format.id == "orca")
        return "! B3LYP def2-SVP Opt";
    return {};
}

std::string writeMolecule(std::ostream& out, const FormatInfo& format, const Fragment& fragment,
                          const WriteOptions& options) {
    if (!format.canWrite)
        return "Korvane cannot write " + format.name;
    // The native format is written before the empty and symbol checks, so an empty fragment still
    // gives just the header.
    if (isNativeFormat(format)) {
        out << formatKv(fragment);
        return out ? std::string() : std::string("the text could not be written");
    }
    CLocaleScope numbers;
    Indexed m(fragment);
    if (m.atoms.empty())
        return "there are no atoms to write";
    // Every other format needs real element symbols, checked before anything is written.
    std::string error = checkSymbols(m);
    if (!error.empty())
        return error;
    if (format.id == "mol" || format.id == "sdf") {
        writeMdl(out, m, options, format.id == "sdf");
    } else if (format.id == "pdb") {
        error = writePdb(out, m, options);
    } else if (format.id == "xyz") {
        writeXyz(out, m, options);
    } else if (format.id == "cml") {
        writeCml(out, m, options);
    } else if (format.id == "gaussian" || format.id == "orca") {
        error = checkSpin(m, options);
        if (error.empty()) {
            if (format.id == "gaussian")
                writeGaussian(out, m, format, options);
            else
                writeOrca(out, m, format, options);
        }
    } else {
        return "Korvane cannot write " + format.name;
    }
    // A stream that failed while writing is reported only when no earlier error is already being
    // returned.
    if (error.empty() && !out)
        error = "the text could not be written";
    return error;
}

} // namespace KV::Chem
