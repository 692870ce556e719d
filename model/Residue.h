// Where an atom sits in a biopolymer: its name, its residue and chain, as structure files give
// them. Plain molecules have none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KV {

struct Residue {
    // Longest texts the model keeps; they cover the fixed columns of structure files and the
    // identifiers of the chemical component dictionary.
    static constexpr size_t MAX_ATOM_NAME = 4;
    static constexpr size_t MAX_RESIDUE_NAME = 5;
    static constexpr size_t MAX_CHAIN = 4;
    static constexpr size_t MAX_INSERTION_CODE = 1;
    static constexpr int32_t MIN_NUMBER = -99999;
    static constexpr int32_t MAX_NUMBER = 999999;

    std::string atomName;    // "CA"
    std::string residueName; // "ALA"
    int32_t residueNumber = 0;
    std::string insertionCode; // empty or one character
    std::string chain;         // "A"
    bool hetero = false;       // a HETATM record rather than ATOM
    float occupancy = 1.0f;
    float bFactor = 0.0f;

    bool operator==(const Residue&) const = default;

    static constexpr float MAX_B_FACTOR = 9999.0f;

    // Empty when every field fits the limits above; otherwise why not, naming the field. Texts
    // are printable ASCII without blanks, at most as long as above, and may be empty (files
    // often leave the chain or the insertion code blank); occupancy lies in 0..1 and the
    // B-factor in -MAX_B_FACTOR..MAX_B_FACTOR.
    std::string check() const;
};

} // namespace KV
