// MDL records checked before parsing. V2000 records keep their atom lines as they stand (their
// columns are read by RDKit without fault) and have their bond and property lines checked; a
// V3000 connection table is read here whole and written again with what Korvane keeps.
#include "MdlRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace KV::Chem {

namespace {

// The most text that continued "M  V30" lines may join into one line, 16 << 20 = 16,777,216 bytes;
// a longer line refuses the record instead of growing further.
constexpr size_t MAX_JOINED_BYTES = size_t(16) << 20;

// A whole word as an integer, with an optional sign.
bool parseInt(std::string_view word, long& value) {
    // One leading '+' is dropped because from_chars does not take a plus sign; words over ten
    // characters are refused before parsing. Example: " +12 " becomes "12" and gives 12, while
    // "12a" fails because the parse stops short of the word's end.
    word = trim(word);
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    if (word.empty() || word.size() > 10)
        return false;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return ec == std::errc() && ptr == word.data() + word.size();
}

// Same rule as parseInt for reals, and also refuses values that are not finite, such as "inf" or
// "nan", which from_chars would otherwise accept.
bool parseReal(std::string_view word, double& value) {
    word = trim(word);
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    return !word.empty() && ec == std::errc() && ptr == word.data() + word.size() &&
           std::isfinite(value);
}

// Puts file text inside double quotes, after oneLine and asUtf8, for use in the reasons given for
// refusals.
std::string quoted(std::string_view text) {
    return "\"" + asUtf8(oneLine(std::string(text), 20)) + "\"";
}

// Sets the refusal and returns the same record, so that a caller can refuse and return in one
// statement.
MdlRecord& refuse(MdlRecord& record, const std::string& reason) {
    record.refusal = invalid(reason);
    return record;
}

// Takes the reader's own failure as the refusal, so a read error is reported as it is and not as a
// format problem.
MdlRecord& failed(MdlRecord& record, const LineReader& lines) {
    record.refusal = lines.failure();
    return record;
}

// The bonds seen so far: each joins two different atoms of the record, once.
struct BondCheck {
    // The counts line's atom count; the only valid atom numbers are 1 to atoms.
    size_t atoms;
    std::set<std::pair<size_t, size_t>> pairs;

    std::string add(size_t a, size_t b, const std::string& where) {
        if (a < 1 || a > atoms || b < 1 || b > atoms)
            return where + " joins an atom the record does not have";
        if (a == b)
            return where + " joins an atom to itself";
        // minmax puts each pair in order, so 3-1 and 1-3 are the same bond. Example: add(3, 1) and
        // then add(1, 3) makes the second insert fail, which reports a repeated bond.
        if (!pairs.insert(std::minmax(a, b)).second)
            return where + " repeats a bond";
        return {};
    }
};

// "M  CHG", "M  ISO" and "M  RAD": a count of 1 to 8 and as many pairs of atom number and value,
// in columns of four. "" or the reason.
std::string checkPropertyLine(std::string_view line, size_t atoms, const std::string& where) {
    // Columns 0-5 hold the "M  XXX" tag, 6-8 the count, and each pair takes eight columns from
    // column 9: the atom in four, then the value in four. Example: with count 2 the pairs start at
    // columns 9 and 17.
    long count = 0;
    if (line.size() < 9 || !parseInt(line.substr(6, 3), count) || count < 1 || count > 8)
        return where + " is not readable";
    const std::string_view kind = line.substr(3, 3);
    for (long k = 0; k < count; ++k) {
        const size_t at = 9 + size_t(k) * 8;
        long atom = 0, value = 0;
        if (line.size() <= at + 4 || !parseInt(line.substr(at, 4), atom) ||
            !parseInt(line.substr(at + 4, 4), value))
            return where + " is not readable";
        if (atom < 1 || size_t(atom) > atoms)
            return where + " names an atom the record does not have";
        // The allowed range depends on the kind: charges go from -15 to 15, radicals from 0 to 3,
        // and "ISO", the one other kind, from 0 to 999.
        const bool fits = kind == "CHG"   ? value >= -15 && value <= 15
                          : kind == "RAD" ? value >= 0 && value <= 3
                                          : value >= 0 && value <= 999;
        if (!fits)
            return where + " holds a value out of range";
    }
    return {};
}

// After "M  END": the record's data items, passed over to its "$$$$" line (an MMFF94 energy that
// Korvane's conformer search writes is kept). True when there is one.
bool passData(LineReader& lines, MdlRecord& record) {
    // A value is stored only from the line right after a ">" header that names "<MMFF94_ENERGY>",
    // and only when the whole trimmed line is a finite number; otherwise the energy is left as it
    // was. False means the lines ran out before any "$$$$".
    std::string head;
    bool energyNext = false;
    while (lines.skip(head, 80)) {
        if (startsWith(head, "$$$$"))
            return true;
        if (energyNext) {
            char* end = nullptr;
            const std::string value(trim(head));
            const double e = std::strtod(value.c_str(), &end);
            if (!value.empty() && end == value.c_str() + value.size() && std::isfinite(e))
                record.energy = e;
        }
        energyNext = startsWith(head, ">") && head.find("<MMFF94_ENERGY>") != std::string::npos;
    }
    return false;
}

// ---- V2000 ----

MdlRecord readV2000(LineReader& lines, MdlRecord record, std::string_view counts,
                    const Model* model) {
    // The V2000 counts line has its atom count in columns 0-2 and its bond count in columns 3-5;
    // overLimits, run only when a model is given, may set the refusal itself.
    size_t atoms = 0, bonds = 0;
    if (counts.size() < 6 || !parseCount(counts.substr(0, 3), atoms) ||
        !parseCount(counts.substr(3, 3), bonds))
        return refuse(record, "its counts line is not readable");
    record.atoms = atoms;
    record.bonds = bonds;
    if (model && overLimits(atoms, bonds, *model, record.refusal))
        return record;
    // The chiral flag is in columns 12-14. Any value other than 1, or a field that cannot be read,
    // is kept as 0.
    long chiral = 0;
    if (counts.size() < 15 || !parseInt(counts.substr(12, 3), chiral) || chiral != 1)
        chiral = 0;
    // The counts line is written again with only the atom count, bond count and chiral flag taken
    // from the file; every other field is fixed.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%3zu%3zu  0  0%3ld  0  0  0  0  0999 V2000\n", atoms, bonds,
                  chiral);
    record.block += buf;

    const std::string fewer = "it holds fewer atom and bond lines than its counts line says";
    std::string line;
    // Atom lines are copied unchanged. Reaching the end of the input or a "$$$$" line before the
    // counted atoms are all read refuses the record, unless the reader itself failed.
    for (size_t i = 0; i < atoms; ++i) {
        if (!lines.next(line) || startsWith(line, "$$$$"))
            return lines.failed() ? failed(record, lines) : refuse(record, fewer);
        record.block += line;
        record.block += '\n';
    }
    BondCheck check{atoms, {}};
    for (size_t i = 0; i < bonds; ++i) {
        if (!lines.next(line) || startsWith(line, "$$$$"))
            return lines.failed() ? failed(record, lines) : refuse(record, fewer);
        const std::string where = "bond line " + std::to_string(i + 1);
        size_t a = 0, b = 0;
        long type = 0, stereo = 0;
        // The stereo field in columns 9-11 is optional; when it is blank or missing, stereo stays
        // 0.
        const std::string_view stereoField =
            line.size() > 9 ? trim(std::string_view(line).substr(9, 3)) : std::string_view();
        // The first atom is in columns 0-2, the second in 3-5 and the bond type in 6-8.
        if (line.size() < 9 || !parseCount(line.substr(0, 3), a) ||
            !parseCount(line.substr(3, 3), b) || !parseInt(line.substr(6, 3), type) ||
            (!stereoField.empty() && !parseInt(stereoField, stereo)))
            return refuse(record, where + " is not readable");
        if (type < 1 || type > 8)
            return refuse(record, where + " has a bond type the format does not define");
        if (stereo < 0 || stereo > 6)
            return refuse(record, where + " has a stereo mark the format does not define");
        if (const std::string why = check.add(a, b, where); !why.empty())
            return refuse(record, why);
        // Written again with what Korvane reads (the query fields after the stereo mark are
        // left out).
        std::snprintf(buf, sizeof buf, "%3zu%3zu%3ld%3ld\n", a, b, type, stereo);
        record.block += buf;
    }

    // The property block: charges, isotopes and radicals are kept; what Korvane does not hold
    // (aliases, atom lists, groups, ...) is passed over with the lines that belong to it.
    size_t kept = 0;
    // The loop ends at "M  END", at a "$$$$" line or at the end of the lines, and line keeps the
    // last line it read, which the separated check below uses.
    while (lines.next(line) && !startsWith(line, "$$$$")) {
        if (startsWith(line, "M  END"))
            break;
        if (startsWith(line, "M  CHG") || startsWith(line, "M  ISO") ||
            startsWith(line, "M  RAD")) {
            const std::string where = "property line " + std::to_string(lines.number());
            if (const std::string why = checkPropertyLine(line, atoms, where); !why.empty())
                return refuse(record, why);
            // Each line holds at most eight atoms, so each of the three kinds needs at most
            // atoms/8 + 1 lines. Example: 10 atoms allow 3 * (1 + 1) = 6 kept lines.
            if (++kept > 3 * (atoms / 8 + 1))
                return refuse(record, "it holds more charge, isotope and radical lines than its "
                                      "atoms can have");
            record.block += line;
            record.block += '\n';
        } else if (startsWith(line, "A  ") || startsWith(line, "G  ")) {
            // Each "A  " or "G  " line is followed by one text line, which is read here so that it
            // is not taken as a property line.
            lines.next(line); // the alias or group text
        } else if (startsWith(line, "S  SKP")) {
            // "S  SKP n" passes over the next n lines. When n cannot be read, nothing is passed
            // over.
            size_t n = 0;
            if (parseCount(line.substr(std::min<size_t>(6, line.size())), n))
                for (size_t k = 0; k < n && lines.next(line); ++k) {
                }
        }
    }
    if (lines.failed())
        return failed(record, lines);
    // If the block ended at a "$$$$" line, the record is already separated; otherwise its data
    // items are read up to the next one.
    record.separated = startsWith(line, "$$$$") || passData(lines, record);
    // The loop never copies "M  END", so it is always added here.
    record.block += "M  END\n";
    return record;
}

// ---- V3000 ----

struct V3000Atom {
    // xyz is set only by readV3000Atom. A value of 0 in the four properties means none was given,
    // and that property is not written again.
    std::string symbol;
    double xyz[3];
    long charge = 0, radical = 0, mass = 0, valence = 0;
};

struct V3000Bond {
    long type;
    size_t a, b;
    // cfg stays 0 when no valid "CFG=" word was read, and then none is written.
    long cfg = 0;
};

// The value of a KEY=VALUE word as an integer within [low, high]; false when it is none.
bool property(std::string_view word, long low, long high, long& value) {
    const size_t eq = word.find('=');
    return eq != std::string_view::npos && parseInt(word.substr(eq + 1), value) && value >= low &&
           value <= high;
}

// w[0] is the atom's index, w[1] its symbol, w[2] to w[4] its coordinates and w[5] its mapping,
// which is not read; its properties start at w[6].
std::string readV3000Atom(const std::vector<std::string_view>& w, V3000Atom& atom,
                          const std::string& where) {
    // index, symbol, x, y, z, atom-atom mapping, then properties
    if (w.size() < 6)
        return where + " is not readable";
    std::string symbol(w[1]);
    // Every letter after the first is lowered and the first is kept as it is, so "CL" becomes
    // "Cl".
    for (size_t i = 1; i < symbol.size(); ++i)
        symbol[i] = char(std::tolower(static_cast<unsigned char>(symbol[i])));
    if (symbol.size() > 3 || atomicNumber(symbol) <= 0)
        return "the atom symbol " + asUtf8(oneLine(std::string(w[1]), 20)) +
               " is no element of the periodic table";
    atom.symbol = symbol;
    for (int k = 0; k < 3; ++k)
        if (!parseReal(w[size_t(k) + 2], atom.xyz[k]))
            return where + ": " + quoted(w[size_t(k) + 2]) + " is not a coordinate";
    // Only CHG, RAD, MASS and VAL are read and checked; any other property word is passed over.
    for (size_t i = 6; i < w.size(); ++i) {
        bool ok = true;
        if (startsWith(w[i], "CHG="))
            ok = property(w[i], -15, 15, atom.charge);
        else if (startsWith(w[i], "RAD="))
            ok = property(w[i], 0, 3, atom.radical);
        else if (startsWith(w[i], "MASS="))
            ok = property(w[i], 1, 999, atom.mass);
        else if (startsWith(w[i], "VAL="))
            ok = property(w[i], -1, 14, atom.valence);
        if (!ok)
            return where + ": " + quoted(w[i]) + " is not readable";
    }
    return {};
}

// This is a small state machine. None lasts until "BEGIN CTAB". Ctab then accepts COUNTS and the
// atom and bond blocks. Other passes over any other nested block, keeping count of its depth.
MdlRecord readV3000(LineReader& lines, MdlRecord record, const Model* model) {
    enum class Block { None, Ctab, Atoms, Bonds, Other };
    Block block = Block::None;
    bool counted = false, ctabEnded = false;
    long chiral = 0;
    std::vector<V3000Atom> atoms;
    std::vector<V3000Bond> bonds;
    // Maps each of the file's atom numbers to its position. Example: numbers 10 and 20 become 1
    // and 2.
    std::unordered_map<long, size_t> index; // the file's atom numbers, from 1 in file order
    // This is created only when the counts line is read, because it needs the atom count; a bond
    // block cannot start before that line.
    std::unique_ptr<BondCheck> check;
    std::string line, joined;
    size_t otherDepth = 0;
    while (lines.next(line) && !startsWith(line, "$$$$")) {
        if (startsWith(line, "M  END"))
            break;
        if (!startsWith(line, "M  V30 "))
            continue;
        // A line ending in "-" goes on in the next one.
        joined += std::string_view(line).substr(7);
        if (!joined.empty() && joined.back() == '-') {
            joined.pop_back();
            if (joined.size() > MAX_JOINED_BYTES)
                return refuse(record, "line " + std::to_string(lines.number()) +
                                          " goes on too long to be part of a molecule");
            continue;
        }
        // The text is moved out and joined is cleared, so the next line starts empty and not in
        // the unspecified state a moved-from string is left in.
        const std::string text = std::move(joined);
        joined.clear();
        const std::vector<std::string_view> w = words(text);
        // Once "END CTAB" has been read, the remaining V30 lines are ignored until "M  END" or
        // "$$$$".
        if (w.empty() || ctabEnded)
            continue;
        const std::string where = "line " + std::to_string(lines.number());
        // otherDepth-- compares the value it had before the decrement. Example: "BEGIN SGROUP"
        // enters Other at depth 0, a nested BEGIN raises it to 1, its END brings it back to 0, and
        // the final END sees 0 and returns to Ctab. The value left behind by the wrap is reset the
        // next time Other is entered.
        if (block == Block::Other) {
            if (w[0] == "BEGIN")
                ++otherDepth;
            else if (w[0] == "END" && otherDepth-- == 0)
                block = Block::Ctab;
            continue;
        }
        // A BEGIN that fits none of these cases, such as "BEGIN ATOM" before "BEGIN CTAB", is
        // ignored.
        if (w[0] == "BEGIN" && w.size() >= 2) {
            if (block == Block::None && w[1] == "CTAB") {
                block = Block::Ctab;
            } else if (block == Block::Ctab && (w[1] == "ATOM" || w[1] == "BOND")) {
                if (!counted)
                    return refuse(record, "its V3000 atoms come before its counts line");
                block = w[1] == "ATOM" ? Block::Atoms : Block::Bonds;
            } else if (block == Block::Ctab) {
                block = Block::Other; // groups, collections, ...: nothing Korvane keeps
                otherDepth = 0;
            }
            continue;
        }
        if (w[0] == "END") {
            if (block == Block::Atoms || block == Block::Bonds)
                block = Block::Ctab;
            else if (block == Block::Ctab && w.size() >= 2 && w[1] == "CTAB")
                ctabEnded = true;
            continue;
        }
        // The counts are read from w[1] (atoms), w[2] (bonds) and w[5] (the chiral flag). As in
        // V2000, any chiral value other than 1 is kept as 0.
        if (block == Block::Ctab && w[0] == "COUNTS") {
            if (counted)
                return refuse(record, "it has a second V3000 counts line");
            if (w.size() < 3 || !parseCount(w[1], record.atoms) || !parseCount(w[2], record.bonds))
                return refuse(record, "its V3000 counts line is not readable");
            counted = true;
            if (model && overLimits(record.atoms, record.bonds, *model, record.refusal))
                return record;
            if (w.size() < 6 || !parseInt(w[5], chiral) || chiral != 1)
                chiral = 0;
            check = std::make_unique<BondCheck>(BondCheck{record.atoms, {}});
            continue;
        }
        if (block == Block::Atoms) {
            // An extra atom line is refused before it is parsed, so the vector never holds more
            // atoms than the counts line gives.
            if (atoms.size() == record.atoms)
                return refuse(record, "its V3000 atom block does not match its counts line");
            long number = 0;
            // Every atom number must be an integer that has not appeared before in this record.
            if (!parseInt(w[0], number) || !index.emplace(number, atoms.size() + 1).second)
                return refuse(record, where + " does not give its atom a number of its own");
            V3000Atom atom;
            if (const std::string why = readV3000Atom(w, atom, where); !why.empty())
                return refuse(record, why);
            atoms.push_back(std::move(atom));
        } else if (block == Block::Bonds) {
            if (bonds.size() == record.bonds)
                return refuse(record, "its V3000 bond block does not match its counts line");
            V3000Bond bond;
            long a = 0, b = 0;
            // The bond's own index in w[0] is not read. The type must be 1 to 10, and w[2] and
            // w[3] hold the file's atom numbers.
            if (w.size() < 4 || !parseInt(w[1], bond.type) || bond.type < 1 || bond.type > 10 ||
                !parseInt(w[2], a) || !parseInt(w[3], b))
                return refuse(record, where + " is not a readable bond");
            const auto ia = index.find(a), ib = index.find(b);
            // A number not found in index becomes 0, which BondCheck refuses as an atom the record
            // does not have.
            bond.a = ia == index.end() ? 0 : ia->second;
            bond.b = ib == index.end() ? 0 : ib->second;
            if (const std::string why = check->add(bond.a, bond.b, where); !why.empty())
                return refuse(record, why);
            for (size_t i = 4; i < w.size(); ++i)
                if (startsWith(w[i], "CFG=") && !property(w[i], 0, 3, bond.cfg))
                    return refuse(record, where + ": " + quoted(w[i]) + " is not readable");
            bonds.push_back(bond);
        }
    }
    if (lines.failed())
        return failed(record, lines);
    // Data items are passed over before the counts are compared, so separated is set even when the
    // record is refused below.
    record.separated = startsWith(line, "$$$$") || passData(lines, record);
    if (!counted)
        return refuse(record, "it has no V3000 counts line");
    if (atoms.size() != record.atoms || bonds.size() != record.bonds)
        return refuse(record, "its V3000 atom and bond blocks do not match its counts line");

    std::ostringstream out;
    // The classic locale keeps numbers written through the stream free of grouping and local
    // decimal marks.
    out.imbue(std::locale::classic());
    // The counts line is a fixed line ending in "V3000", and the real counts are written on the "M
    // V30 COUNTS" line.
    out << "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS "
        << atoms.size() << " " << bonds.size() << " 0 0 " << chiral << "\nM  V30 BEGIN ATOM\n";
    char buf[160];
    for (size_t i = 0; i < atoms.size(); ++i) {
        const V3000Atom& a = atoms[i];
        // Atoms are numbered again 1 to n in file order, which matches the positions the bonds
        // already point to; %.17g is enough digits to read back the same double.
        std::snprintf(buf, sizeof buf, "M  V30 %zu %s %.17g %.17g %.17g 0", i + 1, a.symbol.c_str(),
                      a.xyz[0], a.xyz[1], a.xyz[2]);
        out << buf;
        if (a.charge != 0)
            out << " CHG=" << a.charge;
        if (a.radical != 0)
            out << " RAD=" << a.radical;
        if (a.mass != 0)
            out << " MASS=" << a.mass;
        if (a.valence != 0)
            out << " VAL=" << a.valence;
        out << "\n";
    }
    out << "M  V30 END ATOM\n";
    // The bond block is written only when there is at least one bond.
    if (!bonds.empty()) {
        out << "M  V30 BEGIN BOND\n";
        for (size_t k = 0; k < bonds.size(); ++k) {
            const V3000Bond& b = bonds[k];
            out << "M  V30 " << k + 1 << " " << b.type << " " << b.a << " " << b.b;
            if (b.cfg != 0)
                out << " CFG=" << b.cfg;
            out << "\n";
        }
        out << "M  V30 END BOND\n";
    }
    out << "M  V30 END CTAB\nM  END\n";
    record.block += out.str();
    return record;
}

} // namespace

// An MDL record starts with four header lines: the title, the program line, a comment and the
// counts line. Reaching the end of the input or a "$$$$" line before all four are read refuses the
// record, and separated records whether that line was "$$$$".
MdlRecord readMdlRecord(LineReader& lines, const Model* model) {
    MdlRecord record;
    std::string header[4];
    for (int i = 0; i < 4; ++i) {
        if (!lines.next(header[i]) || startsWith(header[i], "$$$$")) {
            if (lines.failed())
                record.refusal = lines.failure();
            else
                refuse(record, "it ends before the counts line of its first record");
            record.separated = startsWith(header[i], "$$$$");
            return record;
        }
    }
    record.title = header[0];
    record.program = header[1];
    // The header as the parser reads it: three lines, whatever they hold.
    for (int i = 0; i < 3; ++i)
        record.block += oneLine(header[i], 200) + "\n";
    // The record is read as V3000 when "V3000" appears anywhere in the counts line, and otherwise
    // by V2000 columns.
    if (header[3].find("V3000") != std::string::npos)
        return readV3000(lines, std::move(record), model);
    return readV2000(lines, std::move(record), header[3], model);
}

// With no model given, overLimits is never run, so only the format's own checks apply.
MdlRecord readMdlRecord(const std::string& text) {
    std::istringstream in(text);
    LineReader lines(in);
    return readMdlRecord(lines, nullptr);
}

} // namespace KV::Chem
