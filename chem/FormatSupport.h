// What the exchange formats' readers and writers share: reading a stream as text, splitting it
// into lines and words, counts checked against the limits, RDKit's parsers run safely and their
// molecules brought through the bridge; on the writing side the atoms numbered from 1 with their
// element symbols, single-line titles and the checks every writer makes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/Format.h"
#include "model/Model.h"

namespace RDKit {
class RWMol;
}

namespace KV::Chem {

// ---- reading ----

struct Lines {
    std::vector<std::string_view> lines;
    // Lines end at "\n"; a "\r" before it is dropped.
    explicit Lines(std::string_view text);
    size_t size() const { return lines.size(); }
    std::string_view operator[](size_t i) const { return lines[i]; }
};

std::string_view trim(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
// A whole word as a non-negative count.
bool parseCount(std::string_view word, size_t& value);
std::vector<std::string_view> words(std::string_view line);

IO::ReadResult invalid(const std::string& reason);
// The limits as for Korvane's own files: the file's counts alone against the settings. Sets the
// result's status and returns true when a count is over its limit.
bool overLimits(size_t atoms, size_t bonds, const Model& model, IO::ReadResult& result);

// A text stream read a line at a time, so that a reader keeps only the record it reads: whatever
// follows the molecule costs time to count, never memory. Lines end at "\n"; a "\r" before it is
// dropped.
class LineReader {
  public:
    explicit LineReader(std::istream& in);
    // The next line; false at the end of the stream or when it cannot be read on (see failed()).
    bool next(std::string& line);
    // Passes over the next line, keeping only the start of its content (at most `keep` bytes
    // after its leading blanks): enough to count records without storing them.
    bool skip(std::string& head, size_t keep = 80);
    // The number of the line last read, from 1.
    size_t number() const { return number_; }
    // The stream is no text (it holds a NUL byte), holds a line too long to be part of a molecule,
    // or could not be read: failure() is the refusal to give back.
    bool failed() const { return !reason_.empty(); }
    IO::ReadResult failure() const;

  private:
    bool read(std::string& line, size_t keep, bool trimLead);
    bool fill();
    std::istream& in_;
    std::vector<char> buffer_;
    size_t pos_ = 0, end_ = 0;
    size_t number_ = 0;
    bool eof_ = false;
    FileStatus status_ = FileStatus::Ok;
    std::string reason_;
};

// Text read as UTF-8: text whose bytes are not valid UTF-8 is taken as Windows-1252 (as older
// programs write titles) and converted; `converted` tells whether that happened.
std::string asUtf8(std::string_view text, bool* converted = nullptr);
// The title of a file as Korvane keeps it: trimmed, in UTF-8; a note is added when it had to be
// converted.
std::string titleText(std::string_view title, std::vector<std::string>& notes);

// A text format's parser: the whole file as text (numbers in the C locale).
using TextParser = IO::ReadResult (*)(std::string_view text, const Model& model);
// Reads the stream to its end and hands its text to the parser. Files too large to be a molecule
// Korvane could hold, binary files and streams that fail are refused before a parser sees them.
IO::ReadResult readText(std::istream& in, const Model& model, TextParser parser);

// Runs an RDKit parser (`parse` returns a new molecule or null; it may throw): the molecule, or
// null with `error` set to "it is not a valid <what>" and the parser's first line of complaint.
std::unique_ptr<RDKit::RWMol> parseWithRDKit(RDKit::RWMol* (*parse)(const std::string& block),
                                             const std::string& block, std::string& error,
                                             const std::string& what);

// The common tail of the RDKit-based readers: the bridge, bond perception (`perceive`), the
// limits and the notes ("1 further record was skipped", "the molecule is flat", ...).
IO::ReadResult finishRead(std::unique_ptr<RDKit::RWMol> molecule, const Model& model,
                          size_t skippedRecords, const std::string& recordWord, bool perceive,
                          std::string_view title);

// ---- writing ----

// The atoms numbered from 1 (as every format here counts), their element symbols ("CL" and "cl"
// are written "Cl"), and the bonds whose atoms are present with orders clamped to 1..3.
struct Indexed {
    const AtomVector& atoms;
    std::vector<std::pair<size_t, size_t>> ends;
    std::vector<int32_t> orders;
    std::vector<std::string> symbols;

    explicit Indexed(const Fragment& f);
};

// Single-line text: line breaks and other control characters become blanks; at most `max` bytes,
// cut between characters.
std::string oneLine(const std::string& text, size_t max = 200);
// The atomic number of an element symbol; 0 for a symbol that is none.
int atomicNumber(const std::string& symbol);

// A text format's writer: the molecule is not empty and its symbols are elements.
using TextWriter = std::string (*)(std::ostream& out, const Indexed& molecule,
                                   const IO::WriteOptions& options);
// Numbers the fragment, makes the checks every format needs (atoms to write, element symbols)
// and runs the writer with numbers in the C locale. Returns "" or the reason.
std::string writeText(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& options,
                      TextWriter writer);

// ---- quantum-chemistry inputs ----

// Charge and multiplicity must fit the number of electrons: "" or the reason.
std::string checkSpin(const Indexed& molecule, const IO::WriteOptions& options);
// The keyword line: the options' keywords (or the default when there are none), beginning with
// `lead` ("#", "!").
std::string keywordLine(const IO::WriteOptions& options, const std::string& defaults, char lead);
// "Symbol x y z" lines in Angstrom.
void atomLines(std::ostream& out, const Indexed& molecule);

} // namespace KV::Chem
