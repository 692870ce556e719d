// What the exchange formats share. Counts are checked against the limits and the file's length
// before a parser sees the text, so a file that promises millions of atoms is refused at once
// instead of keeping a parser busy.
#include "FormatSupport.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <unordered_map>

#include <GraphMol/PeriodicTable.h>
#include <GraphMol/RWMol.h>

#include "Bridge.h"
#include "Perception.h"
#include "model/CLocale.h"

namespace KV::Chem {

namespace {

// Larger files than this are not molecules Korvane could hold.
constexpr size_t MAX_FILE_BYTES = size_t(512) << 20;

// Puts the count before the word that fits it, so plural(1, "bond", "bonds") gives "1 bond" and a
// count of 0 gives "0 bonds".
std::string plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Builds the symbol from the element's name with the first letter in capitals and the rest in
// lower case, so a name "CL" or "cl" becomes "Cl".
std::string symbolOf(const Element& e) {
    std::string s = e.name;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(s[i]))
                           : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// Looks up each distinct symbol in the periodic table only once; repeats reuse the cached answer.
// It stops at the first symbol that is not an element, and an empty result means every symbol
// passed.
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

} // namespace

// ---- reading ----

Lines::Lines(std::string_view text) {
    // Splits at '\n' and drops one '\r' before it, so CRLF text gives the same lines as LF text. A
    // final newline adds no empty last line: "a\n" gives one line, while "a\n\nb" gives three. The
    // lines are views into `text`, which must outlive them.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
}

// Returns a view into the same storage, so it must not outlive `s`'s characters; a string of
// spaces only gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// substr clamps to the string's length, so a string shorter than the prefix compares unequal
// instead of reading past its end.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Accepts only plain digits after trimming, with no sign, so "-1" and "4a" fail while " 42 " gives
// 42. Twelve digits at most keep the value below 10^12, and `value` is left untouched on failure.
bool parseCount(std::string_view word, size_t& value) {
    word = trim(word);
    if (word.empty() || word.size() > 12)
        return false;
    size_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + size_t(c - '0');
    }
    value = v;
    return true;
}

// Splits on runs of whitespace into views of `line`. An empty or all-blank line gives an empty
// list.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

IO::ReadResult invalid(const std::string& reason) {
    IO::ReadResult r;
    r.status = FileStatus::Invalid;
    r.error = reason;
    return r;
}

// Atoms are checked before bonds, so a file over both limits reports AtomLimit. The counts are
// compared as signed 64-bit values, so a negative limit is below every count. Only the status is
// set; the caller's error text is left as it was.
bool overLimits(size_t atoms, size_t bonds, const Model& model, IO::ReadResult& result) {
    if (int64_t(model.settings.maxAtoms) < int64_t(atoms)) {
        result.status = FileStatus::AtomLimit;
        return true;
    }
    if (int64_t(model.settings.maxBonds) < int64_t(bonds)) {
        result.status = FileStatus::BondLimit;
        return true;
    }
    return false;
}

// ---- line by line ----

namespace {

// Longer lines are not part of any molecule Korvane could hold.
constexpr size_t MAX_LINE_BYTES = size_t(16) << 20;
// Each fill reads at most this many bytes, and the buffer is sized to it once.
constexpr size_t CHUNK_BYTES = size_t(1) << 16;

} // namespace

LineReader::LineReader(std::istream& in) : in_(in), buffer_(CHUNK_BYTES) {}

// A short read at the end still returns its bytes. Only a later read that gets nothing sets eof_,
// and eof_ stops every further read. A bad stream turns into CannotOpen and ends reading.
bool LineReader::fill() {
    if (eof_ || failed())
        return false;
    in_.read(buffer_.data(), std::streamsize(buffer_.size()));
    pos_ = 0;
    end_ = size_t(in_.gcount());
    if (in_.bad()) {
        status_ = FileStatus::CannotOpen;
        reason_ = "it could not be read to the end";
        return false;
    }
    if (end_ == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

// Gathers one line across as many chunks as it spans. `keep` limits how many bytes are stored
// (npos keeps them all), and `trimLead` drops leading blanks. A last line without a newline is
// still returned; false means the end of the input or a failure, which failed() tells apart.
bool LineReader::read(std::string& line, size_t keep, bool trimLead) {
    line.clear();
    if (failed())
        return false;
    bool any = false;  // bytes of this line seen, a "\n" included
    size_t length = 0; // of the whole line
    for (;;) {
        // A failed refill after some bytes of this line ends the line there, because the file
        // ended without a final newline.
        if (pos_ == end_ && !fill()) {
            if (failed() || !any)
                return false;
            break;
        }
        any = true;
        const char* start = buffer_.data() + pos_;
        const size_t available = end_ - pos_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        size_t n = newline ? size_t(newline - start) : available;
        // The position steps past the newline, so the next call starts on the following line and
        // the newline is never stored.
        pos_ += newline ? n + 1 : n;
        // Only this chunk's part of the line is scanned, so a NUL byte anywhere in a read line
        // marks the input as not text.
        if (std::memchr(start, '\0', n)) {
            status_ = FileStatus::Invalid;
            reason_ = "it is not a text file";
            return false;
        }
        length += n;
        // The length limit applies only when the whole line is kept. A caller that keeps a head
        // can pass over a line of any length without holding it.
        if (keep == std::string::npos && length > MAX_LINE_BYTES) {
            status_ = FileStatus::Invalid;
            reason_ = "line " + std::to_string(number_ + 1) +
                      " is too long to be part of a molecule Korvane can hold";
            return false;
        }
        // Trimming runs only while nothing has been stored, so it can carry on into the next chunk
        // but never touches blanks inside the line.
        if (trimLead && line.empty())
            while (n > 0 && (*start == ' ' || *start == '\t' || *start == '\r')) {
                ++start;
                --n;
            }
        if (line.size() < keep)
            line.append(start, std::min(n, keep - line.size()));
        if (newline)
            break;
    }
    ++number_;
    // The '\r' is dropped only when it ends the whole line. With keep 4, "abc\rxyz" is stored as
    // "abc\r", and that '\r' stays because it is not the line's end.
    if (!line.empty() && line.back() == '\r' && (keep == std::string::npos || length <= keep))
        line.pop_back();
    return true;
}

bool LineReader::next(std::string& line) {
    return read(line, std::string::npos, false);
}

// Stores only the first `keep` bytes with leading blanks removed, enough for a caller to judge a
// line by its start, such as the SMILES reader's count of further records.
bool LineReader::skip(std::string& head, size_t keep) {
    return read(head, keep, true);
}

// Reports the status and reason of the first failure. read() returns false at once after it, so
// nothing overwrites them.
IO::ReadResult LineReader::failure() const {
    IO::ReadResult r;
    r.status = status_;
    r.error = reason_;
    return r;
}

// ---- text encodings ----

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8Sequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    // ASCII is a one-byte sequence.
    if (c < 0x80)
        return 1;
    size_t n;
    // The second byte's range is narrowed per lead byte. E0 and F0 refuse overlong forms, F4 keeps
    // code points at or below U+10FFFF, and ED refuses surrogates; C0, C1 and F5 and above fail as
    // lead bytes.
    unsigned low = 0x80, high = 0xbf; // the second byte's range
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f; // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The length check comes before any byte past the lead is read, so a sequence cut off at the
    // string's end gives 0.
    if (i + n > s.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf)
            return 0;
    return n;
}

// Writes at most three bytes, enough for every value asUtf8 passes, which all lie below U+10000.
// For example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// Windows-1252's characters for 0x80 to 0x9f; its five unassigned bytes are read as their
// control characters, as Windows itself does.
constexpr char16_t CP1252_HIGH[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

} // namespace

// The whole text is validated first, and a single bad sequence makes every byte be read as
// Windows-1252, even bytes that formed valid UTF-8. For example, "caf\xE9" becomes "café" with E9
// written as C3 A9. `converted` may be null.
std::string asUtf8(std::string_view text, bool* converted) {
    bool valid = true;
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8Sequence(text, i);
        if (n == 0) {
            valid = false;
            break;
        }
        i += n;
    }
    if (converted)
        *converted = !valid;
    if (valid)
        return std::string(text);
    std::string out;
    // Reserving twice the size is only a hint: bytes 0x80 to 0x9F can take three bytes each.
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        appendUtf8(out, c >= 0x80 && c < 0xa0 ? char32_t(CP1252_HIGH[c - 0x80]) : char32_t(c));
    }
    return out;
}

// The title is trimmed before conversion, and a note is added only when the bytes were not valid
// UTF-8.
std::string titleText(std::string_view title, std::vector<std::string>& notes) {
    bool converted = false;
    std::string text = asUtf8(trim(title), &converted);
    if (converted)
        notes.push_back("the title is not UTF-8 and was read as Windows-1252");
    return text;
}

// The loop condition also admits the last short read, where read() fails but gcount() still holds
// bytes. The size check after each append refuses an oversized file without reading all of it.
IO::ReadResult readText(std::istream& in, const Model& model, TextParser parser) {
    std::string text;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > MAX_FILE_BYTES)
            return invalid("it is too large to be a molecule Korvane can hold");
    }
    if (in.bad()) {
        IO::ReadResult r;
        r.status = FileStatus::CannotOpen;
        r.error = "it could not be read to the end";
        return r;
    }
    if (text.find('\0') != std::string::npos)
        return invalid("it is not a text file");
    // The C locale is held only while the parser runs, so numbers are read with '.' as the decimal
    // point.
    CLocaleScope numbers;
    return parser(text, model);
}

// Takes ownership of whatever `parse` returns. A null result or any exception gives null with
// `error` set, so callers only test the pointer.
std::unique_ptr<RDKit::RWMol> parseWithRDKit(RDKit::RWMol* (*parse)(const std::string& block),
                                             const std::string& block, std::string& error,
                                             const std::string& what) {
    try {
        std::unique_ptr<RDKit::RWMol> mol(parse(block));
        if (!mol)
            error = "it is not a valid " + what;
        return mol;
    } catch (const std::exception& e) {
        // A message that is blank or all whitespace counts as empty, so no empty parentheses are
        // added.
        std::string message = trim(e.what()).empty() ? std::string() : std::string(e.what());
        // RDKit's messages can be long and multi-line; keep the first line.
        message = message.substr(0, message.find('\n'));
        error = "it is not a valid " + what + (message.empty() ? "" : " (" + message + ")");
    } catch (...) {
        error = "it is not a valid " + what;
    }
    return nullptr;
}

// The checks run in order: unknown symbols, conversion errors, an empty fragment, optional
// perception, then limits on the converted counts. Notes are added only once all of these have
// passed.
IO::ReadResult finishRead(std::unique_ptr<RDKit::RWMol> mol, const Model& model,
                          size_t skippedRecords, const std::string& recordWord, bool perceive,
                          std::string_view title) {
    Conversion c = fromRDKit(*mol, model);
    IO::ReadResult result;
    if (!c.unknownElements.empty()) {
        result.status = FileStatus::Invalid;
        result.error =
            std::string(c.unknownElements.size() == 1 ? "the atom symbol " : "the atom symbols ") +
            joinNames(c.unknownElements) +
            (c.unknownElements.size() == 1 ? " is no element" : " are no elements") +
            " of the periodic table";
        return result;
    }
    if (!c.error.empty()) {
        result.status = FileStatus::Invalid;
        result.error = c.error;
        return result;
    }
    if (c.fragment.first.empty())
        return invalid("it holds no atoms");
    // Bonds refused during conversion and during perception are counted together into one note.
    size_t refused = c.refusedBonds;
    Perceived perceived;
    if (perceive) {
        perceived = Chem::perceive(c.fragment, model, 0);
        refused += perceived.refusedBonds;
    }
    if (overLimits(c.fragment.first.size(), c.fragment.second.size(), model, result))
        return result;
    result.fragment = std::move(c.fragment);
    result.title = titleText(title, result.notes);
    if (skippedRecords > 0)
        result.notes.push_back(plural(skippedRecords, "further " + recordWord + " was skipped",
                                      "further " + recordWord + "s were skipped"));
    if (refused > 0)
        result.notes.push_back(plural(refused, "bond the bond rules refuse was left out",
                                      "bonds the bond rules refuse were left out"));
    if (perceived.radicals > 0)
        result.notes.push_back(plural(perceived.radicals, "atom was", "atoms were") +
                               " left with an unpaired electron");
    if (!perceived.chargeReached)
        result.notes.push_back("the perceived formal charges add up to " +
                               std::to_string(perceived.charge) + ", not 0");
    if (c.hadIsotopes)
        result.notes.push_back("isotopes were not kept");
    if (c.hadStereo)
        result.notes.push_back("stereo marks were not kept");
    if (c.noCoordinates)
        result.notes.push_back("the file has no coordinates");
    else if (c.flat)
        result.notes.push_back("the molecule is flat");
    return result;
}

// ---- writing ----

Indexed::Indexed(const Fragment& f) : atoms(f.first) {
    // Indices are 1-based, as the CONECT records and the PDB partner list (sized atoms + 1)
    // expect. try_emplace keeps the first index if the same atom appears twice.
    std::unordered_map<const Atom*, size_t> position;
    position.reserve(atoms.size());
    symbols.reserve(atoms.size());
    // symbolOf runs once per distinct element object, not once per atom.
    std::unordered_map<const Element*, std::string> symbolCache;
    for (size_t i = 0; i < atoms.size(); ++i) {
        position.try_emplace(atoms[i].get(), i + 1);
        auto it = symbolCache.find(atoms[i]->element.get());
        if (it == symbolCache.end())
            it = symbolCache.emplace(atoms[i]->element.get(), symbolOf(*atoms[i]->element)).first;
        symbols.push_back(it->second);
    }
    // A bond is dropped if either end is not among the fragment's atoms or both ends are the same
    // atom. The order is clamped, so 0 is written as 1 and 4 as 3.
    for (const BondPtr& b : f.second) {
        auto p1 = position.find(b->atom1.get());
        auto p2 = position.find(b->atom2.get());
        if (p1 == position.end() || p2 == position.end() || p1->second == p2->second)
            continue;
        ends.emplace_back(p1->second, p2->second);
        orders.push_back(std::clamp(b->order, 1, 3));
    }
}

// Control characters and DEL become spaces, so a tab or newline cannot break the written line.
std::string oneLine(const std::string& text, size_t max) {
    std::string s;
    for (char c : text)
        s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    if (s.size() <= max)
        return s;
    // Cut between characters, not inside one.
    size_t cut = max;
    // s[cut] exists because s is longer than max; backing over UTF-8 continuation bytes means
    // "ab\xC3\xA9" with max 3 is cut to "ab" rather than splitting the é.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80)
        --cut;
    return s.substr(0, cut);
}

// A lookup that throws gives 0, which checkSymbols reads as "not an element".
int atomicNumber(const std::string& symbol) {
    try {
        return RDKit::PeriodicTable::getTable()->getAtomicNumber(symbol);
    } catch (const std::exception&) {
        return 0;
    }
}

// Symbols are checked before the writer runs, so a bad symbol leaves nothing written. The writer's
// own error wins over a stream failure, and an empty string means success.
std::string writeText(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& options,
                      TextWriter writer) {
    CLocaleScope numbers;
    Indexed m(fragment);
    if (m.atoms.empty())
        return "there are no atoms to write";
    std::string error = checkSymbols(m);
    if (error.empty())
        error = writer(out, m, options);
    if (error.empty() && !out)
        error = "the text could not be written";
    return error;
}

// ---- quantum-chemistry inputs ----

std::string checkSpin(const Indexed& m, const IO::WriteOptions& o) {
    // The electron count is the sum of atomic numbers minus the charge. Water at charge 0 has 10
    // electrons: multiplicity 1 gives 11, which is odd and passes, while multiplicity 2 gives 12,
    // which is even and is refused. One hydrogen atom allows multiplicity 2 but not 3.
    if (o.multiplicity < 1)
        return "the multiplicity must be at least 1";
    long electrons = -long(o.charge);
    for (const std::string& s : m.symbols)
        electrons += atomicNumber(s);
    if (electrons < 0)
        return "the charge " + std::to_string(o.charge) + " leaves fewer than no electrons";
    if (long(o.multiplicity) > electrons + 1)
        return "multiplicity " + std::to_string(o.multiplicity) + " needs more than " +
               std::to_string(electrons) + " electrons";
    // An even count of electrons pairs with an odd multiplicity and an odd count with an even one.
    if ((electrons + o.multiplicity) % 2 == 0)
        return "charge " + std::to_string(o.charge) + " and multiplicity " +
               std::to_string(o.multiplicity) + " do not fit " + std::to_string(electrons) +
               " electrons";
    return {};
}

// Keywords are cut to one line of 1000 bytes, and outer spaces are trimmed. Empty or blank
// keywords fall back to the defaults, and the lead character is added if missing, so "B3LYP" with
// '!' becomes "! B3LYP".
std::string keywordLine(const IO::WriteOptions& o, const std::string& defaults, char lead) {
    std::string k = oneLine(o.keywords.empty() ? defaults : o.keywords, 1000);
    size_t start = k.find_first_not_of(' ');
    k = start == std::string::npos ? std::string() : k.substr(start);
    while (!k.empty() && k.back() == ' ')
        k.pop_back();
    if (k.empty())
        k = defaults;
    if (k[0] != lead)
        k = std::string(1, lead) + " " + k;
    return k;
}

// Single-precision positions are widened to double and printed to six decimals in 14 columns. A
// symbol longer than two letters widens its field instead of being cut.
void atomLines(std::ostream& out, const Indexed& m) {
    char buf[160];
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const glm::vec3& p = m.atoms[i]->position;
        std::snprintf(buf, sizeof buf, "%-2s %14.6f %14.6f %14.6f\n", m.symbols[i].c_str(),
                      double(p.x), double(p.y), double(p.z));
        out << buf;
    }
}

} // namespace KV::Chem
