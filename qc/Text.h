// Reading text outputs: lines from a stream in large blocks, words, numbers in the forms the
// programs print (Fortran's D exponents included) and element symbols.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KV::QC {

// The lines of a stream, each without its end of line ("\n" or "\r\n"). A line longer than
// `maxLine` or a NUL byte ends the reading with an error: no output has either.
class LineReader {
  public:
    explicit LineReader(std::istream& in, std::size_t maxLine = 1 << 20);
    // A last line with no end of line is left out: in the output of a job that is still
    // running it may be only part of a line ("SCF Done: E = -382.30" of -382.3082498).
    void leaveOutUnfinishedLine() { leaveOutUnfinished_ = true; }
    // Whether such a line was left out: the stream was cut off.
    bool leftOutUnfinishedLine() const { return leftOut_; }
    // The next line, valid until the next call; nullopt at the end or on an error.
    std::optional<std::string_view> next();
    const std::string& error() const { return error_; }
    // Whether the line given last was the end of the stream with no end of line.
    bool lastLineUnfinished() const { return unfinished_; }
    // Lines read so far.
    std::size_t lineNumber() const { return lineNumber_; }

  private:
    bool fill();
    std::istream& in_;
    std::size_t maxLine_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool leaveOutUnfinished_ = false;
    bool unfinished_ = false;
    bool leftOut_ = false;
    std::string error_;
    std::size_t lineNumber_ = 0;
};

std::string_view trim(std::string_view s);
std::vector<std::string_view> words(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view part);

// A whole word as a number: "1.5", "-0.3D-01", "1.2E+02". Not finite or not whole: nullopt.
std::optional<double> toDouble(std::string_view word);
std::optional<long> toLong(std::string_view word);

// Atomic number of an element symbol (case ignored), 0 for none; and the symbol of a number.
int atomicNumber(std::string_view symbol);
std::string_view elementSymbol(int number);

// A whole number read as a real, or `fallback` when it is not one or is far out of range (a
// plain conversion of such a value would be undefined).
inline int wholeNumber(double v, int fallback = -1000000) {
    if (!(v > -1e9 && v < 1e9) || v != double(long(v)))
        return fallback;
    return int(v);
}

inline constexpr double BohrInAngstrom = 0.529177210903;

} // namespace KV::QC
