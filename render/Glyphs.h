// Atom labels (formal charges, and a mark on atoms fixed in place): their text and the small
// bitmap font they are drawn with, built on the CPU.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The characters the font has, in atlas order.
inline constexpr char GLYPHS[] = "0123456789+-*";
inline constexpr uint32_t GLYPH_COUNT = sizeof(GLYPHS) - 1;
// Most characters a label has: two digits, the sign and the fixed mark.
inline constexpr uint32_t MAX_LABEL_CHARS = 4;
// The mark of an atom fixed in place, after its charge.
inline constexpr char FIXED_MARK = '*';

// How a formal charge is written beside its atom: "" for none, "+" and "-" for one, else the
// size then the sign ("2+", "3-"). Sizes beyond two digits are written as 99.
std::string chargeText(int32_t charge);

// Index of `c` in GLYPHS, or GLYPH_COUNT for a character the font lacks.
uint32_t glyphIndex(char c);

// The glyphs side by side in one row of cells, two 8-bit channels a texel, rows top first:
// the first channel is the character, the second the character widened by most of a font pixel
// all round, so a label shows light strokes edged in dark on any background.
struct GlyphAtlas {
    static constexpr uint32_t SCALE = 4;      // texels a font pixel
    static constexpr uint32_t FONT_WIDTH = 5; // font pixels
    static constexpr uint32_t FONT_HEIGHT = 7;
    static constexpr uint32_t CELL_WIDTH = (FONT_WIDTH + 2) * SCALE; // with a margin all round
    static constexpr uint32_t CELL_HEIGHT = (FONT_HEIGHT + 2) * SCALE;

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> texels; // width * height * 2

    static GlyphAtlas build();
    uint8_t at(uint32_t x, uint32_t y, uint32_t channel) const {
        return texels[(size_t(y) * width + x) * 2 + channel];
    }
};
