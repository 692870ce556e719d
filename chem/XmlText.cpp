/*
 * Replaces the four characters XML gives a meaning, & < > and ", with their entities and copies
 * every other byte unchanged, apostrophes and control characters included.
 */
#include "chem/XmlText.h"

namespace KV::Chem {

std::string xmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace KV::Chem
