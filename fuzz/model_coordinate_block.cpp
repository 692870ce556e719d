// Reads arbitrary text as a pasted block of "element x y z" lines over a molecule of as many
// atoms as the first byte says: a taken block has one finite position per atom within range,
// and what Copy Coordinates writes of it reads back to the same text.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/CoordinateText.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const std::vector<std::string> NAMES = {"O", "H", "C", "Cl", "n"};
    std::vector<std::string> elements;
    for (size_t i = 0; i < size_t(data[0] % 8); ++i)
        elements.push_back(NAMES[i % NAMES.size()]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const KV::CoordinateBlock block = KV::readCoordinateBlock(text, elements);
    if (!block.error.empty()) {
        kvfuzz::expect(block.positions.empty(), "positions beside an error");
        return 0;
    }
    kvfuzz::expect(block.positions.size() == elements.size(), "not one position per atom");
    for (const auto& p : block.positions)
        for (int k = 0; k < 3; ++k)
            kvfuzz::expect(std::isfinite(p[k]) && std::fabs(p[k]) <= KV::MAX_COORDINATE * 1.0001,
                           "a coordinate out of range");
    const std::string copied = KV::coordinateBlockText(elements, block.positions);
    const KV::CoordinateBlock again = KV::readCoordinateBlock(copied, elements);
    kvfuzz::expect(again.error.empty(), "a copied block is refused");
    kvfuzz::expect(KV::coordinateBlockText(elements, again.positions) == copied,
                   "a copied block reads back differently");
    (void)KV::readCoordinate(text);
    (void)KV::readCharge(text);
    return 0;
}
