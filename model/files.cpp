// The molecule file: writing, checking and reading.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "BondIndex.h"
#include "CLocale.h"
#include "KvFile.h"
#include "Model.h"
#include "ReplaceFile.h"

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

// Reads the lines after the version line. Atom lines of unknown elements and bonds that break
// the bond rule are skipped; anything that cannot be read faithfully (a blank line that is not
// empty, a missing or non-numeric field, a bond position outside the atoms read so far) makes
// the whole body invalid. With `out` given, the atoms and bonds are built into it.
class BodyReader {
  public:
    explicit BodyReader(const Model& model_, Fragment* out_) : model(model_), out(out_) {}

    bool line(const std::string& text) {
        if (text.empty())
            return true;
        std::string_view words[5];
        size_t n = splitWords(text, words, 5);
        if (n == 0)
            return false;
        if (words[0] == Model::FILE_FIELD_ATOM)
            return atomLine(words, n);
        if (words[0] == Model::FILE_FIELD_BOND)
            return bondLine(words, n);
        return true;
    }

  private:
    bool atomLine(const std::string_view* words, size_t n) {
        if (n < 2)
            return false;
        ElementPtr element = lookup(words[1]);
        if (!element)
            return true;
        glm::vec3 position;
        if (n < 5 || !parseFloat(words[2], position.x) || !parseFloat(words[3], position.y) ||
            !parseFloat(words[4], position.z))
            return false;
        if (out)
            out->first.push_back(Atom::create(element, position));
        ++atomCount;
        return true;
    }

    bool bondLine(const std::string_view* words, size_t n) {
        long i1, i2;
        if (n < 3 || !parseInt(words[1], i1) || !parseInt(words[2], i2))
            return false;
        if (i1 < 0 || i2 < 0 || size_t(i1) >= atomCount || size_t(i2) >= atomCount)
            return false;
        if (!out)
            return true;
        int order = n > 3 ? orderFromWord(words[3]) : 1;
        const AtomPtr& a = out->first[size_t(i1)];
        const AtomPtr& b = out->first[size_t(i2)];
        if (!index.allows(model, a, b, order))
            return true;
        BondPtr bond = Bond::create(a, b, order);
        index.add(*bond);
        out->second.push_back(std::move(bond));
        return true;
    }

    ElementPtr lookup(std::string_view name) {
        auto it = elementCache.find(std::string(name));
        if (it != elementCache.end())
            return it->second;
        ElementPtr element = model.findElementByName(std::string(name));
        elementCache.emplace(std::string(name), element);
        return element;
    }

    const Model& model;
    Fragment* out;
    size_t atomCount = 0;
    BondIndex index;
    std::unordered_map<std::string, ElementPtr> elementCache;
};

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
    text += Model::FILE_HEADER_PROGRAM + "\n" + Model::FILE_HEADER_VERSION + " 1\n\n";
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
    return !in.bad();
}

} // namespace

FileStatus readKvFile(std::istream& in, const Model& model, bool fileOnly, Fragment* out) {
    CLocaleScope numbers;
    FileStatus status = readHeader(in);
    if (status != FileStatus::Ok)
        return status;
    Fragment frag;
    BodyReader reader(model, out ? &frag : nullptr);
    uint64_t atomLines = 0, bondLines = 0;
    if (!readBody(in, reader, atomLines, bondLines))
        return FileStatus::Invalid;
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
