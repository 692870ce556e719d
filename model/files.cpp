// The molecule file: writing, checking and reading.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "BondIndex.h"
#include "CLocale.h"
#include "Constraints.h"
#include "KvFile.h"
#include "Model.h"
#include "ReplaceFile.h"
#include "TableElements.h"

namespace KV {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Splits a line into words at runs of white space; at most `max` words are kept.
size_t splitWords(std::string_view line, std::string_view* words, size_t max) {
    size_t n = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (n < max)
            words[n] = line.substr(start, i - start);
        ++n;
    }
    return n;
}

// A whole word as a base-10 integer; a word with anything after the number is not one.
bool parseInt(std::string_view word, long& value) {
    std::string s(word);
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(s.c_str(), &end, 10);
    return end == s.c_str() + s.size() && errno == 0;
}

// A whole word as a finite float.
bool parseFloat(std::string_view word, float& value) {
    std::string s(word);
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(s.c_str(), &end);
    return end == s.c_str() + s.size() && errno == 0 && std::isfinite(value);
}

enum class VersionWord { NotANumber, Known, Newer };

// A version number too large for any integer type is still a newer version.
VersionWord compareVersion(std::string_view word) {
    std::string s(word);
    char* end = nullptr;
    errno = 0;
    long version = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || end != s.c_str() + s.size())
        return VersionWord::NotANumber;
    return version > 1 ? VersionWord::Newer : VersionWord::Known;
}

int orderFromWord(std::string_view word) {
    if (word[0] == 'T' || word[0] == 't')
        return 3;
    if (word[0] == 'D' || word[0] == 'd')
        return 2;
    return 1;
}

// The extension holds what the format itself cannot, all of it optional. A file that uses it
// says so in a line "Extension 1" before its first atom line (the writer puts it in place of
// the empty line after the version line); programs that do not know it ignore that line and the
// records below like any line of an unknown kind. With the extension:
// - atom lines may name any element of the periodic table by its symbol (a configured element
//   of that name still comes first); a name that is neither makes the file invalid;
// - "Charge <atom> <charge>": the formal charge (-8 to 8, not 0) of the atom at that position;
// - "Residue <atom> atom=<name> residue=<name> number=<n> insertion=<code> chain=<id>
//   hetero=<0|1> occupancy=<x> bfactor=<x>": where the atom sits in a biopolymer; every key once,
//   in any order, texts without blanks and possibly empty, within the limits of Residue::check.
// Each atom has at most one of each; positions refer to the atom lines before the line. Without
// the extension line, charge and residue lines are ignored like any other unknown line. A later
// extension version than this reader knows makes the file a newer version.
const std::string FILE_FIELD_EXTENSION = "Extension";
const std::string FILE_FIELD_CHARGE = "Charge";
const std::string FILE_FIELD_RESIDUE = "Residue";
constexpr long EXTENSION_VERSION = 1;

// Reads the lines after the version line. Atom lines of unknown elements (without the
// extension) and bonds that break the bond rule are skipped; anything that cannot be read
// faithfully (a blank line that is not empty, a missing or non-numeric field, a position outside
// the atoms read so far, and with the extension an unknown element or a charge or residue that
// does not fit) makes the whole body invalid, with the reason for the extension's records. With
// `out` given, the atoms and bonds are built into it.
class BodyReader {
  public:
    BodyReader(const Model& model_, Fragment* out_) : model(model_), out(out_) {}

    // Why the body is invalid, when the extension's records tell; otherwise empty.
    const std::string& reason() const { return why; }
    // The extension line names a later version than this reader knows.
    bool newerExtension() const { return newer; }

    bool line(const std::string& text) {
        ++lineNo;
        if (text.empty())
            return true;
        std::string_view words[MAX_WORDS];
        size_t n = splitWords(text, words, MAX_WORDS);
        if (n == 0)
            return false;
        if (words[0] == Model::FILE_FIELD_ATOM)
            return atomLine(words, n);
        if (words[0] == Model::FILE_FIELD_BOND)
            return bondLine(words, n);
        if (words[0] == FILE_FIELD_EXTENSION && !extension && !atomLines)
            return extensionLine(words, n);
        if (extension && words[0] == FILE_FIELD_CHARGE)
            return chargeLine(words, n);
        if (extension && words[0] == FILE_FIELD_RESIDUE)
            return residueLine(words, n);
        return true;
    }

  private:
    static constexpr size_t MAX_WORDS = 11;

    bool fail(const std::string& message) {
        why = "line " + std::to_string(lineNo) + ": " + message;
        return false;
    }

    bool atomLine(const std::string_view* words, size_t n) {
        if (n < 2)
            return false;
        ElementPtr element = lookup(words[1]);
        ++atomLines;
        if (!element) {
            if (extension)
                return fail("unknown element \"" + std::string(words[1]) + "\"");
            return true;
        }
        glm::vec3 position;
        if (n < 5 || !parseFloat(words[2], position.x) || !parseFloat(words[3], position.y) ||
            !parseFloat(words[4], position.z))
            return false;
        if (out)
            out->first.push_back(Atom::create(element, position));
        ++atomCount;
        if (extension)
            records.push_back(0);
        return true;
    }

    bool extensionLine(const std::string_view* words, size_t n) {
        long version;
        if (n != 2 || !parseInt(words[1], version) || version < 1)
            return fail("the extension line names no version");
        if (version > EXTENSION_VERSION) {
            newer = true;
            return false;
        }
        extension = true;
        return true;
    }

    bool bondLine(const std::string_view* words, size_t n) {
        long i1, i2;
        if (n < 3 || !parseInt(words[1], i1) || !parseInt(words[2], i2))
            return false;
        if (i1 < 0 || i2 < 0 || size_t(i1) >= atomCount || size_t(i2) >= atomCount)
            return false;
        if (out)
            pending.push_back({size_t(i1), size_t(i2), n > 3 ? orderFromWord(words[3]) : 1});
        return true;
    }

  public:
    // Judges the bonds by the bond rule, in file order, once every atom's charge is known (a
    // charge line may follow the bonds of its atom).
    void finish() {
        if (!out)
            return;
        for (const PendingBond& p : pending) {
            const AtomPtr& a = out->first[p.atom1];
            const AtomPtr& b = out->first[p.atom2];
            if (!index.allows(model, a, b, p.order))
                continue;
            BondPtr bond = Bond::create(a, b, p.order);
            index.add(*bond);
            out->second.push_back(std::move(bond));
        }
        pending.clear();
    }

  private:
    // The position of an extended record's atom, marking that it has a record of that kind.
    bool recordAtom(std::string_view word, uint8_t kind, const char* what, size_t& position) {
        long i;
        if (!parseInt(word, i) || i < 0 || size_t(i) >= atomCount)
            return fail(std::string(what) + " for atom \"" + std::string(word) +
                        "\", which is not among the atoms before it");
        position = size_t(i);
        if (records[position] & kind)
            return fail("a second " + std::string(what) + " for atom " + std::to_string(i));
        records[position] |= kind;
        return true;
    }

    bool chargeLine(const std::string_view* words, size_t n) {
        if (n != 3)
            return fail("a charge line holds an atom position and a charge");
        size_t position;
        if (!recordAtom(words[1], CHARGED, "charge", position))
            return false;
        long charge;
        if (!parseInt(words[2], charge) || charge == 0 || charge < Atom::MIN_CHARGE ||
            charge > Atom::MAX_CHARGE)
            return fail("charge \"" + std::string(words[2]) +
                        "\" is not a whole number from -8 to 8 other than 0");
        if (out)
            out->first[position]->charge = int32_t(charge);
        return true;
    }

    bool residueLine(const std::string_view* words, size_t n) {
        static const char* const KEYS[] = {"atom",  "residue", "number",    "insertion",
                                           "chain", "hetero",  "occupancy", "bfactor"};
        constexpr size_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
        if (n != 2 + KEY_COUNT)
            return fail("a residue line holds an atom position and the fields atom, residue, "
                        "number, insertion, chain, hetero, occupancy and bfactor");
        size_t position;
        if (!recordAtom(words[1], HAS_RESIDUE, "residue", position))
            return false;
        std::string_view values[KEY_COUNT];
        bool seen[KEY_COUNT] = {};
        for (size_t w = 2; w < n; ++w) {
            const size_t eq = words[w].find('=');
            const std::string_view key = words[w].substr(0, eq);
            size_t k = 0;
            while (k < KEY_COUNT && key != KEYS[k])
                ++k;
            if (eq == std::string_view::npos || k == KEY_COUNT || seen[k])
                return fail("unknown or repeated residue field \"" + std::string(words[w]) + "\"");
            seen[k] = true;
            values[k] = words[w].substr(eq + 1);
        }
        Residue r;
        r.atomName = values[0];
        r.residueName = values[1];
        long number;
        if (!parseInt(values[2], number) || number < Residue::MIN_NUMBER ||
            number > Residue::MAX_NUMBER)
            return fail("residue number \"" + std::string(values[2]) +
                        "\" is not a whole number from " + std::to_string(Residue::MIN_NUMBER) +
                        " to " + std::to_string(Residue::MAX_NUMBER));
        r.residueNumber = int32_t(number);
        r.insertionCode = values[3];
        r.chain = values[4];
        if (values[5] != "0" && values[5] != "1")
            return fail("hetero \"" + std::string(values[5]) + "\" is neither 0 nor 1");
        r.hetero = values[5] == "1";
        if (!parseFloat(values[6], r.occupancy))
            return fail("occupancy \"" + std::string(values[6]) + "\" is not a number");
        if (!parseFloat(values[7], r.bFactor))
            return fail("B-factor \"" + std::string(values[7]) + "\" is not a number");
        const std::string problem = r.check();
        if (!problem.empty())
            return fail(problem);
        if (out)
            out->first[position]->residue = std::make_shared<const Residue>(std::move(r));
        return true;
    }

    ElementPtr lookup(std::string_view name) {
        auto it = elementCache.find(std::string(name));
        if (it != elementCache.end())
            return it->second;
        const std::string text(name);
        ElementPtr element = extension ? model.findAnyElement(text) : model.findElementByName(text);
        elementCache.emplace(text, element);
        return element;
    }

    static constexpr uint8_t CHARGED = 1;
    static constexpr uint8_t HAS_RESIDUE = 2;

    struct PendingBond {
        size_t atom1, atom2;
        int order;
    };

    const Model& model;
    Fragment* out;
    std::vector<PendingBond> pending;
    bool extension = false;
    bool newer = false;
    size_t lineNo = 2;    // the lines of the file, after the header and version lines
    size_t atomLines = 0; // every atom line, read or skipped
    size_t atomCount = 0;
    // With the extension: which records each atom has had.
    std::vector<uint8_t> records;
    std::string why;
    BondIndex index;
    std::unordered_map<std::string, ElementPtr> elementCache;
};

// The shortest decimal text that reads back as the same float.
std::string shortestFloat(float value) {
    char buf[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(value));
        if (std::strchr(buf, 'e') == nullptr && std::strtof(buf, nullptr) == value)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%.9g", double(value));
    return buf;
}

// Whether the atoms need the extension.
bool needsExtension(const AtomVector& atoms) {
    for (const AtomPtr& a : atoms)
        if (a->charge != 0 || (a->residue && a->residue->check().empty()) ||
            PeriodicTable::isTableElement(a->element.get()))
            return true;
    return false;
}

// The charge and residue lines of the extension, after the bonds.
void formatExtension(const AtomVector& atoms, std::string& text) {
    std::string records;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const Atom& a = *atoms[i];
        if (a.charge != 0) {
            const int32_t charge = std::clamp(a.charge, Atom::MIN_CHARGE, Atom::MAX_CHARGE);
            records += FILE_FIELD_CHARGE + " " + std::to_string(i) + " " + (charge > 0 ? "+" : "") +
                       std::to_string(charge) + "\n";
        }
        // A record that does not fit could not be read back: it stays out.
        if (a.residue && a.residue->check().empty()) {
            const Residue& r = *a.residue;
            records += FILE_FIELD_RESIDUE + " " + std::to_string(i) + " atom=" + r.atomName +
                       " residue=" + r.residueName + " number=" + std::to_string(r.residueNumber) +
                       " insertion=" + r.insertionCode + " chain=" + r.chain +
                       " hetero=" + (r.hetero ? "1" : "0") +
                       " occupancy=" + shortestFloat(r.occupancy) +
                       " bfactor=" + shortestFloat(r.bFactor) + "\n";
        }
    }
    if (!records.empty())
        text += "\n" + records;
}

// Formats the molecule; bonds whose atoms are not in the atom list cannot be written and are left
// out. A coordinate that is not a finite number could not be read back: nothing is formatted and
// the result is false.
bool formatMolecule(const AtomVector& atoms, const BondVector& bonds, std::string& text) {
    for (const AtomPtr& a : atoms)
        if (!std::isfinite(a->position.x) || !std::isfinite(a->position.y) ||
            !std::isfinite(a->position.z))
            return false;
    text.clear();
    text.reserve(64 + atoms.size() * 40 + bonds.size() * 20);
    const bool extended = needsExtension(atoms);
    text += Model::FILE_HEADER_PROGRAM + "\n" + Model::FILE_HEADER_VERSION + " 1\n";
    text += extended ? FILE_FIELD_EXTENSION + " " + std::to_string(EXTENSION_VERSION) + "\n" : "\n";
    std::unordered_map<const Atom*, size_t> position;
    position.reserve(atoms.size());
    char buf[160];
    for (size_t i = 0; i < atoms.size(); ++i) {
        const Atom& a = *atoms[i];
        position.try_emplace(&a, i);
        std::snprintf(buf, sizeof buf, " %8.3f %8.3f %8.3f\n", double(a.position.x),
                      double(a.position.y), double(a.position.z));
        text += Model::FILE_FIELD_ATOM + " " + a.element->name + buf;
    }
    text += "\n";
    for (const BondPtr& b : bonds) {
        auto p1 = position.find(b->atom1.get());
        auto p2 = position.find(b->atom2.get());
        if (p1 == position.end() || p2 == position.end())
            continue;
        const char* letter = b->order == 3 ? "T" : b->order == 2 ? "D" : "S";
        std::snprintf(buf, sizeof buf, " %zu %zu %s\n", p1->second, p2->second, letter);
        text += Model::FILE_FIELD_BOND + buf;
    }
    if (extended)
        formatExtension(atoms, text);
    return true;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The header and version lines.
FileStatus readHeader(std::istream& in) {
    std::string line;
    if (!Model::getline(in, line) || line != Model::FILE_HEADER_PROGRAM)
        return FileStatus::Invalid;
    if (!Model::getline(in, line))
        return FileStatus::Invalid;
    std::string_view words[2];
    if (splitWords(line, words, 2) != 2 || words[0] != Model::FILE_HEADER_VERSION)
        return FileStatus::Invalid;
    switch (compareVersion(words[1])) {
    case VersionWord::NotANumber:
        return FileStatus::Invalid;
    case VersionWord::Newer:
        return FileStatus::NewerVersion;
    case VersionWord::Known:
        break;
    }
    return FileStatus::Ok;
}

// The lines after the header; counts the atom and bond lines.
bool readBody(std::istream& in, BodyReader& reader, uint64_t& atomLines, uint64_t& bondLines) {
    std::string line;
    while (Model::getline(in, line)) {
        if (!reader.line(line))
            return false;
        if (line.size() >= 4) {
            if (line.compare(0, 4, Model::FILE_FIELD_ATOM) == 0)
                ++atomLines;
            else if (line.compare(0, 4, Model::FILE_FIELD_BOND) == 0)
                ++bondLines;
        }
    }
    if (in.bad())
        return false;
    reader.finish();
    return true;
}

} // namespace

FileStatus readKvFile(std::istream& in, const Model& model, bool fileOnly, Fragment* out,
                      std::string* reason) {
    CLocaleScope numbers;
    FileStatus status = readHeader(in);
    if (status != FileStatus::Ok)
        return status;
    Fragment frag;
    BodyReader reader(model, out ? &frag : nullptr);
    uint64_t atomLines = 0, bondLines = 0;
    if (!readBody(in, reader, atomLines, bondLines)) {
        if (reader.newerExtension())
            return FileStatus::NewerVersion;
        if (reason)
            *reason = reader.reason();
        return FileStatus::Invalid;
    }
    if (!fileOnly) {
        std::lock_guard<std::mutex> lock(model.mutex);
        atomLines += model.atoms.size();
        bondLines += model.bonds.size();
    }
    if (int64_t(model.settings.maxAtoms) < int64_t(atomLines))
        return FileStatus::AtomLimit;
    if (int64_t(model.settings.maxBonds) < int64_t(bondLines))
        return FileStatus::BondLimit;
    if (out)
        *out = std::move(frag);
    return FileStatus::Ok;
}

bool writeKvFile(std::ostream& out, const AtomVector& atoms, const BondVector& bonds) {
    std::string text;
    {
        CLocaleScope numbers;
        if (!formatMolecule(atoms, bonds, text))
            return false;
    }
    return bool(out << text);
}

bool Model::saveMolecule(const std::string& path) const {
    std::string text;
    {
        CLocaleScope numbers;
        std::lock_guard<std::mutex> lock(mutex);
        if (!formatMolecule(atoms, bonds, text))
            return false;
    }
    // The molecule's constraints follow it (they take the lock themselves).
    text += constraintRecords(*this);

    // Through a symbolic link the file it names is replaced, so the link stays a link; a failed
    // save leaves the previous file as it was.
    return replaceFile(path, text).empty();
}

FileStatus Model::getFileStatus(const std::string& path, bool fileOnly) const {
    // Directories, pipes and devices are not molecule files (and a device may never end).
    if (!isRegularFile(path))
        return FileStatus::CannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return FileStatus::CannotOpen;
    return readKvFile(in, *this, fileOnly, nullptr);
}

Fragment Model::loadFrag(const std::string& path) const {
    if (!isRegularFile(path))
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return {};
    CLocaleScope numbers;
    std::string line;
    // The caller has checked the header and version lines.
    getline(in, line);
    getline(in, line);
    Fragment frag;
    BodyReader reader(*this, &frag);
    uint64_t atomLines = 0, bondLines = 0;
    if (!readBody(in, reader, atomLines, bondLines))
        return {};
    return frag;
}

} // namespace KV
