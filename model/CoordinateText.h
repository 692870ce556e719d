// Coordinates as text: the numbers of the coordinate editor's cells and blocks of
// "element x y z" lines pasted over the molecule's coordinates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace KV {

// Largest coordinate magnitude taken from text, in ångström: anything farther is a typing slip,
// and the view and the files cannot hold it faithfully.
inline constexpr double MAX_COORDINATE = 1.0e6;

// A coordinate as a cell shows it: four decimals.
std::string coordinateText(float value);

// A typed coordinate: one finite number within MAX_COORDINATE, blanks around it allowed, a comma
// taken as the decimal point; nothing else.
std::optional<float> readCoordinate(const std::string& text);

// A typed formal charge: a whole number with an optional sign, nothing else.
std::optional<int> readCharge(const std::string& text);

// What a pasted block gives: a position for every atom in order, or why there is none.
struct CoordinateBlock {
    std::vector<glm::vec3> positions;
    // Empty when the block was taken; otherwise the reason, naming the wrong line by its number
    // in the text and quoting it.
    std::string error;
};

// Reads a block of "element x y z" lines (blanks or tabs between the words; blank lines are
// skipped) against the molecule's elements in atom order: it is taken only when it has exactly
// one line per atom and each line names that atom's element (case ignored).
CoordinateBlock readCoordinateBlock(const std::string& text,
                                    const std::vector<std::string>& elements);

// The block readCoordinateBlock takes back: one "element x y z" line per atom, four decimals.
std::string coordinateBlockText(const std::vector<std::string>& elements,
                                const std::vector<glm::vec3>& positions);

} // namespace KV
