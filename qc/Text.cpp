/*
 * Splits text streams into lines and lines into words and numbers, and maps element symbols to
 * atomic numbers. LineReader keeps one growing buffer. Each fill first drops the consumed bytes,
 * then appends a block of up to 1 MiB, and next hands out views into that buffer. A refill moves
 * the bytes, which is why a line stays valid only until the following call. An error, whether a
 * NUL byte or an overlong line, is kept, and every later call to next returns nullopt.
 */
#include "qc/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace KV::QC {

namespace {
constexpr std::size_t BlockSize = 1 << 20;
}

LineReader::LineReader(std::istream& in, std::size_t maxLine) : in_(in), maxLine_(maxLine) {}

bool LineReader::fill() {
    if (eof_)
        return false;
    // Keep the unread part, then append one block.
    if (begin_ > 0) {
        buffer_.erase(0, begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    buffer_.resize(end_ + BlockSize);
    in_.read(buffer_.data() + end_, std::streamsize(BlockSize));
    std::size_t got = std::size_t(in_.gcount());
    // A short read marks the end, so the next call returns false without reading again.
    if (got < BlockSize)
        eof_ = true;
    // The NUL search covers only the new block, because earlier bytes were already searched when
    // they arrived.
    if (std::memchr(buffer_.data() + end_, '\0', got)) {
        error_ = "the file holds binary data, not text";
        end_ += got;
        return false;
    }
    end_ += got;
    buffer_.resize(end_);
    // A read that got no bytes returns false, and next then treats the buffered remainder as the
    // last line.
    return got > 0;
}

std::optional<std::string_view> LineReader::next() {
    if (!error_.empty())
        return std::nullopt;
    // The search starts at the first byte not yet scanned for a newline, so kept bytes are not
    // searched twice after a refill.
    std::size_t searched = begin_;
    for (;;) {
        const char* start = buffer_.data() + searched;
        const void* nl = std::memchr(start, '\n', end_ - searched);
        if (nl) {
            std::size_t pos = std::size_t(static_cast<const char*>(nl) - buffer_.data());
            std::string_view line(buffer_.data() + begin_, pos - begin_);
            begin_ = pos + 1;
            if (line.size() > maxLine_) {
                error_ = "line " + std::to_string(lineNumber_ + 1) + " is too long";
                return std::nullopt;
            }
            ++lineNumber_;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        // With more than maxLine bytes and no newline, reading stops before another fill, which
        // keeps the buffer from growing without bound.
        if (end_ - begin_ > maxLine_) {
            error_ = "line " + std::to_string(lineNumber_ + 1) + " is too long";
            return std::nullopt;
        }
        std::size_t before = end_ - begin_;
        if (!fill()) {
            if (!error_.empty())
                return std::nullopt;
            // Nothing is left over, so the stream ended cleanly on a newline.
            if (begin_ == end_)
                return std::nullopt;
            if (leaveOutUnfinished_) {
                leftOut_ = true;
                begin_ = end_;
                return std::nullopt;
            }
            // The last line has no end of line.
            std::string_view line(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            unfinished_ = true;
            ++lineNumber_;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        // fill has reset begin_ to 0 and the kept bytes have been searched already. The search
        // therefore resumes just past them.
        searched = begin_ + before;
    }
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    // Spaces, tabs and carriage returns are stripped at both ends, so "  a b \r" gives "a b".
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Runs of spaces, tabs and carriage returns separate words, and no empty word is produced: "
// 1.0\t2 " gives "1.0" and "2".
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r'))
            ++i;
        std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r')
            ++i;
        if (i > b)
            out.push_back(s.substr(b, i - b));
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix);
}
bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// The word is copied so that a Fortran D exponent becomes E and a leading '+' is dropped, since
// from_chars accepts neither. "-0.3D-01" thus reads as -0.03. The word must be used up entirely,
// so "1.5x" fails, and a lone "+" fails as well. The 64-character limit keeps the copy inside buf.
std::optional<double> toDouble(std::string_view w) {
    if (w.empty() || w.size() > 64)
        return std::nullopt;
    char buf[65];
    std::size_t n = 0;
    std::size_t i = 0;
    if (w[0] == '+')
        i = 1;
    for (; i < w.size(); ++i) {
        char c = w[i];
        if (c == 'D' || c == 'd')
            c = 'E';
        buf[n++] = c;
    }
    if (n == 0)
        return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(buf, buf + n, v, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so the finiteness test is what rejects them.
    if (ec != std::errc() || p != buf + n || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long> toLong(std::string_view w) {
    if (!w.empty() && w[0] == '+')
        w.remove_prefix(1);
    long v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // A lone "+" becomes empty and fails here, and a value too large for long fails through
    // from_chars's range error.
    if (w.empty() || ec != std::errc() || p != w.data() + w.size())
        return std::nullopt;
    return v;
}

namespace {
// The index is the atomic number, so the symbols run from 1 to 118.
constexpr std::array<std::string_view, 119> Symbols = {
    "",   "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
    "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru",
    "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",
    "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

// A linear search with case ignored, so "CL" and "cl" both give 17. A word longer than two letters
// gives 0 at once.
int atomicNumber(std::string_view symbol) {
    if (symbol.empty() || symbol.size() > 2)
        return 0;
    for (std::size_t z = 1; z < Symbols.size(); ++z) {
        std::string_view s = Symbols[z];
        if (s.size() != symbol.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < s.size(); ++i)
            same = same && lower(s[i]) == lower(symbol[i]);
        if (same)
            return int(z);
    }
    return 0;
}

// Numbers outside 1 to 118 give the placeholder symbol "X".
std::string_view elementSymbol(int number) {
    if (number < 1 || number >= int(Symbols.size()))
        return "X";
    return Symbols[std::size_t(number)];
}

} // namespace KV::QC
