/*
 * Turns atom coordinates into text and back: single coordinates and charges typed into fields, and
 * blocks of "element x y z" lines covering the whole molecule. A block is checked line by line
 * against the molecule's element list. It yields either one position per atom or an error naming
 * the first bad line, never part of a block. Numbers are read with from_chars and written with
 * four decimals.
 */
#include "CoordinateText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace KV {

namespace {

// A newline is left out because blocks are split into lines on it first. trimmed adds it back
// where a whole field is trimmed.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (isBlank(text[begin]) || text[begin] == '\n'))
        ++begin;
    while (end > begin && (isBlank(text[end - 1]) || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// The whole word as a number, a leading "+" allowed; from_chars reads the same whatever the
// locale says.
template <typename Number> std::optional<Number> readWhole(const std::string& word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    if (begin == end || *begin == '+')
        return std::nullopt;
    Number value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// from_chars accepts "inf" and "nan", which isfinite then refuses.
std::optional<double> readNumber(const std::string& word) {
    const std::optional<double> value = readWhole<double>(word);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

bool sameSymbol(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

// A line as a message quotes it: without its line end, and cut short when long.
std::string quoted(std::string line) {
    while (!line.empty() && isBlank(line.back()))
        line.pop_back();
    constexpr size_t LONGEST = 60;
    if (line.size() > LONGEST)
        line = line.substr(0, LONGEST) + "...";
    return "\"" + line + "\"";
}

} // namespace

// Rounding can print a small negative value such as -0.00001 as "-0.0000", which is written as
// "0.0000" instead.
std::string coordinateText(float value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.4f", double(value));
    // "-0.0000" says nothing "0.0000" does not.
    if (std::string(buffer) == "-0.0000")
        return "0.0000";
    return buffer;
}

// Commas become decimal points, so "1,5" reads as 1.5. "1,234.5" becomes "1.234.5" and fails.
std::optional<float> readCoordinate(const std::string& text) {
    std::string word = trimmed(text);
    for (char& c : word)
        if (c == ',')
            c = '.';
    const std::optional<double> value = readNumber(word);
    if (!value || std::fabs(*value) > MAX_COORDINATE)
        return std::nullopt;
    return float(*value);
}

std::optional<int> readCharge(const std::string& text) {
    return readWhole<int>(trimmed(text));
}

CoordinateBlock readCoordinateBlock(const std::string& text,
                                    const std::vector<std::string>& elements) {
    CoordinateBlock block;
    // Clears the positions so an error never comes with a partial block.
    auto refuse = [&block](size_t number, const std::string& line, const std::string& why) {
        block.positions.clear();
        block.error = "Line " + std::to_string(number) + " " + quoted(line) + ": " + why;
        return block;
    };
    size_t number = 0;
    size_t lastNumber = 0;
    size_t start = 0;
    // Using <= reads a last line that has no newline. Text ending in a newline yields one final
    // empty line, which the blank-line test skips.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        ++number;
        start = end + 1;
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        lastNumber = number;
        const size_t atom = block.positions.size();
        // Extra lines are refused at the first one beyond the molecule's atoms.
        if (atom >= elements.size())
            return refuse(number, line,
                          "the molecule has only " + std::to_string(elements.size()) +
                              (elements.size() == 1 ? " atom" : " atoms"));
        if (w.size() != 4)
            return refuse(number, line,
                          "a line holds an element and three coordinates, not " +
                              std::to_string(w.size()) + (w.size() == 1 ? " word" : " words"));
        // Symbols compare case-insensitively, so "cl" matches "Cl".
        if (!sameSymbol(w[0], elements[atom]))
            return refuse(number, line,
                          "atom " + std::to_string(atom + 1) + " is " + elements[atom] + ", not " +
                              w[0]);
        glm::vec3 position{};
        for (int k = 0; k < 3; ++k) {
            const std::optional<double> value = readNumber(w[size_t(k) + 1]);
            if (!value)
                return refuse(number, line, "\"" + w[size_t(k) + 1] + "\" is not a number");
            if (std::fabs(*value) > MAX_COORDINATE)
                return refuse(number, line, "\"" + w[size_t(k) + 1] + "\" is out of range");
            position[k] = float(*value);
        }
        block.positions.push_back(position);
    }
    if (block.positions.size() < elements.size() || block.positions.empty()) {
        const size_t have = block.positions.size();
        block.positions.clear();
        block.error = have == 0
                          ? "The text holds no coordinates"
                          : "The block ends at line " + std::to_string(lastNumber) + " after " +
                                std::to_string(have) + (have == 1 ? " atom" : " atoms") +
                                "; the molecule has " + std::to_string(elements.size());
    }
    return block;
}

// Writes lines in the form readCoordinateBlock reads, one for each atom up to the shorter of the
// two lists.
std::string coordinateBlockText(const std::vector<std::string>& elements,
                                const std::vector<glm::vec3>& positions) {
    std::string text;
    const size_t n = std::min(elements.size(), positions.size());
    for (size_t i = 0; i < n; ++i) {
        text += elements[i];
        for (int k = 0; k < 3; ++k)
            text += " " + coordinateText(positions[i][k]);
        text += "\n";
    }
    return text;
}

} // namespace KV
