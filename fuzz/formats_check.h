// Shared body of the exchange-format fuzz targets: arbitrary bytes are read in one format; the
// reader must refuse them with a reason or give a whole, consistent molecule that writes and
// reads back the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "io/Registry.h"
#include "scratch.h"

namespace kvfuzz {

inline void checkRead(const KV::IO::ReadResult& r, const KV::Settings& settings) {
    if (!r.ok()) {
        expect(r.fragment.first.empty() && r.fragment.second.empty(), "refused but half-read");
        expect(r.status != KV::FileStatus::Invalid || !r.error.empty(), "refused without reason");
        return;
    }
    const KV::Fragment& f = r.fragment;
    expect(!f.first.empty(), "read without atoms");
    expect(f.first.size() <= size_t(settings.maxAtoms), "atom limit passed");
    expect(f.second.size() <= size_t(settings.maxBonds), "bond limit passed");
    std::unordered_map<const KV::Atom*, size_t> index;
    for (size_t i = 0; i < f.first.size(); ++i)
        index.emplace(f.first[i].get(), i);
    std::set<std::pair<size_t, size_t>> pairs;
    for (const KV::BondPtr& b : f.second) {
        auto a1 = index.find(b->atom1.get()), a2 = index.find(b->atom2.get());
        expect(a1 != index.end() && a2 != index.end(), "bond to an atom outside");
        expect(a1->second != a2->second, "bond from an atom to itself");
        expect(b->order >= 1 && b->order <= 3, "bond order outside 1..3");
        expect(pairs.insert(std::minmax(a1->second, a2->second)).second, "second bond");
    }
}

inline void runFormat(const char* id, const uint8_t* data, size_t size) {
    static const KV::Settings settings = limits(64, 64);
    static std::unique_ptr<KV::Model> model = scratch().model(settings);
    const KV::IO::Format* format = KV::IO::formatById(id);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    KV::IO::ReadResult r = KV::IO::readMolecule(in, *format, *model);
    checkRead(r, settings);
    if (!r.ok())
        return;

    // What was read writes as an SD file and reads back into the same atoms and bonds.
    std::ostringstream out;
    if (!KV::IO::writeMolecule(out, *KV::IO::formatById("sdf"), r.fragment, {}).empty())
        return; // coordinates too large for the format, for instance
    std::istringstream again(out.str());
    KV::IO::ReadResult back = KV::IO::readMolecule(again, *KV::IO::formatById("sdf"), *model);
    if (!back.ok() || back.fragment.first.size() != r.fragment.first.size() ||
        back.fragment.second.size() != r.fragment.second.size())
        std::fprintf(stderr, "The SD file written:\n%s\nRead back: %s%s\n", out.str().c_str(),
                     back.error.c_str(), back.notesText().c_str());
    expect(back.ok(), "written file does not read back");
    expect(back.fragment.first.size() == r.fragment.first.size(), "atoms changed on the way");
    expect(back.fragment.second.size() == r.fragment.second.size(), "bonds changed on the way");
}

} // namespace kvfuzz
