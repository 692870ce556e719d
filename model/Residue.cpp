// Checks of the residue record.
#include "Residue.h"

#include <cmath>

namespace KV {

namespace {

// Empty when `text` holds at most `limit` printable characters without blanks.
std::string checkText(const char* field, const std::string& text, size_t limit) {
    // Length is checked before the characters, so an overlong field is reported for its length.
    // For example, with limit 1 the insertion code "AB" gives: Insertion code "AB" is longer than
    // 1 character.
    if (text.size() > limit)
        return std::string(field) + " \"" + text + "\" is longer than " + std::to_string(limit) +
               (limit == 1 ? " character" : " characters");
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Going through unsigned char keeps bytes above 0x7F from turning negative. Space, control
        // characters, DEL and every non-ASCII byte are refused.
        if (u <= 0x20 || u >= 0x7F)
            return std::string(field) + " holds a character other than a printable one";
    }
    return {};
}

} // namespace

std::string Residue::check() const {
    std::string why;
    // The text fields are checked in this order, and the first failure is returned without looking
    // at the rest. An empty text passes.
    if (!(why = checkText("Atom name", atomName, MAX_ATOM_NAME)).empty() ||
        !(why = checkText("Residue name", residueName, MAX_RESIDUE_NAME)).empty() ||
        !(why = checkText("Insertion code", insertionCode, MAX_INSERTION_CODE)).empty() ||
        !(why = checkText("Chain", chain, MAX_CHAIN)).empty())
        return why;
    if (residueNumber < MIN_NUMBER || residueNumber > MAX_NUMBER)
        return "Residue number " + std::to_string(residueNumber) + " is outside " +
               std::to_string(MIN_NUMBER) + " to " + std::to_string(MAX_NUMBER);
    // The isfinite test comes first because NaN fails every comparison and would otherwise slip
    // through.
    if (!std::isfinite(occupancy) || occupancy < 0.0f || occupancy > 1.0f)
        return "Occupancy is not a number from 0 to 1";
    // The bounds are inclusive: exactly -9999 or 9999 passes.
    if (!std::isfinite(bFactor) || std::fabs(bFactor) > MAX_B_FACTOR)
        return "B-factor is not a number from -9999 to 9999";
    return {};
}

} // namespace KV
