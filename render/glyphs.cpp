// The atom labels' text and their built-in 5 x 7 bitmap font.
#include "render/Glyphs.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// One string a glyph, in GLYPHS order: seven rows of five font pixels, top row first.
constexpr std::array<const char*, GLYPH_COUNT> FONT = {
    ".###."
    "#...#"
    "#..##"
    "#.#.#"
    "##..#"
    "#...#"
    ".###.", // 0
    "..#.."
    ".##.."
    "..#.."
    "..#.."
    "..#.."
    "..#.."
    ".###.", // 1
    ".###."
    "#...#"
    "....#"
    "...#."
    "..#.."
    ".#..."
    "#####", // 2
    "#####"
    "...#."
    "..#.."
    "...#."
    "....#"
    "#...#"
    ".###.", // 3
    "...#."
    "..##."
    ".#.#."
    "#..#."
    "#####"
    "...#."
    "...#.", // 4
    "#####"
    "#...."
    "####."
    "....#"
    "....#"
    "#...#"
    ".###.", // 5
    "..##."
    ".#..."
    "#...."
    "####."
    "#...#"
    "#...#"
    ".###.", // 6
    "#####"
    "....#"
    "...#."
    "..#.."
    ".#..."
    ".#..."
    ".#...", // 7
    ".###."
    "#...#"
    "#...#"
    ".###."
    "#...#"
    "#...#"
    ".###.", // 8
    ".###."
    "#...#"
    "#...#"
    ".####"
    "....#"
    "...#."
    ".##..", // 9
    "....."
    "..#.."
    "..#.."
    "#####"
    "..#.."
    "..#.."
    ".....", // +
    "....."
    "....."
    "....."
    "#####"
    "....."
    "....."
    ".....", // -
    "....."
    "#.#.#"
    ".###."
    "#####"
    ".###."
    "#.#.#"
    ".....", // * (an atom fixed in place)
};

} // namespace

std::string chargeText(int32_t charge) {
    if (charge == 0)
        return {};
    const char sign = charge > 0 ? '+' : '-';
    const int64_t size = std::min<int64_t>(std::abs(int64_t(charge)), 99);
    if (size == 1)
        return std::string(1, sign);
    return std::to_string(size) + sign;
}

uint32_t glyphIndex(char c) {
    for (uint32_t i = 0; i < GLYPH_COUNT; ++i)
        if (GLYPHS[i] == c)
            return i;
    return GLYPH_COUNT;
}

GlyphAtlas GlyphAtlas::build() {
    GlyphAtlas atlas;
    atlas.width = CELL_WIDTH * GLYPH_COUNT;
    atlas.height = CELL_HEIGHT;
    atlas.texels.assign(size_t(atlas.width) * atlas.height * 2, 0);
    // Whether the font pixel under texel (x, y) of a cell is set; the margin is never set.
    const auto set = [](const char* glyph, int x, int y) {
        const int fx = x / int(SCALE) - 1;
        const int fy = y / int(SCALE) - 1;
        return fx >= 0 && fy >= 0 && fx < int(FONT_WIDTH) && fy < int(FONT_HEIGHT) &&
               glyph[fy * int(FONT_WIDTH) + fx] == '#';
    };
    // The edge stops one texel short of the cell's border, so that filtering at a cell's side
    // never takes in the neighbouring cell's edge.
    const int reach = int(SCALE) - 1;
    for (uint32_t g = 0; g < GLYPH_COUNT; ++g) {
        for (int y = 0; y < int(CELL_HEIGHT); ++y) {
            for (int x = 0; x < int(CELL_WIDTH); ++x) {
                bool edge = false;
                for (int dy = -reach; dy <= reach && !edge; ++dy)
                    for (int dx = -reach; dx <= reach && !edge; ++dx)
                        edge = dx * dx + dy * dy <= reach * reach && x + dx >= 0 && y + dy >= 0 &&
                               x + dx < int(CELL_WIDTH) && y + dy < int(CELL_HEIGHT) &&
                               set(FONT[g], x + dx, y + dy);
                uint8_t* texel =
                    &atlas.texels[(size_t(y) * atlas.width + g * CELL_WIDTH + uint32_t(x)) * 2];
                texel[0] = set(FONT[g], x, y) ? 255 : 0;
                texel[1] = edge ? 255 : 0;
            }
        }
    }
    return atlas;
}
