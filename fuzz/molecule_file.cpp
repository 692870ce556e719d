// Checks and reads arbitrary bytes as a molecule file; a file that checks as Ok must read into a
// model that saves and reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unordered_map>
#include <utility>

#include "scratch.h"

namespace {

// Writes the bytes to a scratch file, checks its status and loads it as a fragment whose bonds
// must be well formed. A file that checks as Ok is then put into the shared static model, saved,
// checked again and reloaded. Elements, coordinates and bond orders must then match index by
// index. The model allows at most 64 atoms and 64 bonds.
const KV::Settings SETTINGS = kvfuzz::limits(64, 64);

// Bonds of a fragment join two different atoms of the fragment, once per pair, with order 1..3.
void checkFragment(const KV::Fragment& frag) {
    std::unordered_map<const KV::Atom*, size_t> index;
    for (size_t i = 0; i < frag.first.size(); ++i)
        index.emplace(frag.first[i].get(), i);
    std::set<std::pair<size_t, size_t>> pairs;
    for (const KV::BondPtr& b : frag.second) {
        auto a1 = index.find(b->atom1.get()), a2 = index.find(b->atom2.get());
        kvfuzz::expect(a1 != index.end() && a2 != index.end(), "bond to an atom outside");
        kvfuzz::expect(a1->second != a2->second, "bond from an atom to itself");
        kvfuzz::expect(b->order >= 1 && b->order <= 3, "bond order outside 1..3");
        auto key = std::minmax(a1->second, a2->second);
        kvfuzz::expect(pairs.insert(key).second, "second bond between two atoms");
    }
}

// Takes a value to three decimals through text, as the reloaded coordinates are expected to be;
// 1.23456 becomes 1.235.
float rounded(float v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.3f", double(v));
    return std::strtof(buf, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<KV::Model> model = kvfuzz::scratch().model(SETTINGS);
    const std::string input = kvfuzz::scratch().path("input.kv");
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    KV::FileStatus status = model->getFileStatus(input, true);
    // The file is loaded whatever its status, so fragments from files that do not check as Ok
    // still go through checkFragment.
    KV::Fragment frag = model->loadFrag(input);
    checkFragment(frag);
    if (status != KV::FileStatus::Ok)
        return 0;
    // An Ok file must also check as Ok when the second argument is false.
    kvfuzz::expect(model->getFileStatus(input, false) == KV::FileStatus::Ok, "empty model counts");

    // The model is shared across inputs, so it is emptied first; this way the saved file holds
    // only this fragment.
    model->clear();
    model->addFrag(frag, false);
    const std::string output = kvfuzz::scratch().path("output.kv");
    kvfuzz::expect(model->saveMolecule(output), "save failed");
    kvfuzz::expect(model->getFileStatus(output, true) == KV::FileStatus::Ok, "saved file not Ok");
    KV::Fragment back = model->loadFrag(output);
    kvfuzz::expect(back.first.size() == model->atoms.size(), "atom count changed");
    kvfuzz::expect(back.second.size() == model->bonds.size(), "bond count changed");
    // Atoms and bonds are paired by position, which relies on save and load keeping their order.
    for (size_t i = 0; i < back.first.size(); ++i) {
        const KV::Atom& a = *model->atoms[i];
        const KV::Atom& b = *back.first[i];
        kvfuzz::expect(a.element == b.element, "element changed");
        for (int k = 0; k < 3; ++k)
            kvfuzz::expect(rounded(a.position[k]) == b.position[k], "coordinate changed");
    }
    for (size_t i = 0; i < back.second.size(); ++i)
        kvfuzz::expect(back.second[i]->order == model->bonds[i]->order, "bond order changed");
    // Leaves the shared model empty for the next input.
    model->clear();
    return 0;
}
