// Unpacks arbitrary bytes as a clipboard block; a block whose atoms and bonds all enter the model
// must pack back to the very same bytes.
#include <cstdint>
#include <cstring>
#include <memory>

#include "scratch.h"

namespace {

const KV::Settings SETTINGS = kvfuzz::limits(1000000, 1000000);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<KV::Model> model = kvfuzz::scratch().model(SETTINGS);
    // A copy of exactly `size` bytes, so that any read past the block is caught.
    std::unique_ptr<char[]> block(new char[size]);
    if (size)
        std::memcpy(block.get(), data, size);

    KV::Fragment frag = model->unpackFrag(block.get(), size);
    if (frag.first.empty()) {
        kvfuzz::expect(frag.second.empty(), "bonds without atoms");
        return 0;
    }
    for (const KV::BondPtr& b : frag.second)
        kvfuzz::expect(b->order >= 1 && b->order <= 3, "bond order outside 1..3");

    model->clear();
    const size_t bondCount = frag.second.size();
    kvfuzz::expect(model->addFrag(frag, true) == int32_t(frag.first.size()), "atoms refused");
    size_t packedSize = 0;
    char* packed = nullptr;
    model->packFrag(model->atoms, packedSize, packed);
    std::unique_ptr<char[]> owner(packed);
    if (model->bonds.size() == bondCount) {
        kvfuzz::expect(packedSize == size, "repacked length differs");
        kvfuzz::expect(std::memcmp(packed, block.get(), size) == 0, "repacked bytes differ");
    }
    KV::Fragment again = model->unpackFrag(packed, packedSize);
    kvfuzz::expect(again.first.size() == model->atoms.size(), "repacked atoms lost");
    kvfuzz::expect(again.second.size() == model->bonds.size(), "repacked bonds lost");
    model->clear();
    return 0;
}
