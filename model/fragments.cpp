// Fragments: inserting them into the model, small utilities, the clipboard bytes and the summary.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "BondIndex.h"
#include "CLocale.h"
#include "Model.h"

namespace KV {

int32_t Model::addFrag(Fragment frag, bool select) {
    std::lock_guard<std::mutex> lock(mutex);
    AtomVector added;
    added.reserve(frag.first.size());
    for (AtomPtr& atom : frag.first) {
        if (!do_addAtom(atom))
            break;
        added.push_back(std::move(atom));
    }

    // The same outcome as do_addBond for each bond in turn, without rescanning the bond list per
    // bond: the atoms of the model and the order sums of its bonds are indexed once.
    if (!frag.second.empty()) {
        std::unordered_set<const Atom*> inModel;
        inModel.reserve(atoms.size());
        for (const AtomPtr& a : atoms)
            inModel.insert(a.get());
        BondIndex index(bonds);
        for (BondPtr& bond : frag.second) {
            if (!bond)
                continue;
            if (bonds.size() >= size_t(std::max(settings.maxBonds, 0)))
                break;
            if (!inModel.count(bond->atom1.get()) || !inModel.count(bond->atom2.get()))
                continue;
            if (!index.allows(*this, bond->atom1, bond->atom2, bond->order))
                continue;
            index.add(*bond);
            bonds.push_back(std::move(bond));
        }
    }

    if (select) {
        do_deselectAll();
        for (const AtomPtr& a : added)
            do_selectAtom(a, true);
        if (added.size() > 1)
            selectionPicked = false;
    }
    return int32_t(added.size());
}

Fragment Model::createFragment(const ElementPtr& element, const std::vector<glm::vec3>& positions) {
    Fragment frag;
    frag.first.reserve(positions.size());
    for (const glm::vec3& p : positions)
        frag.first.push_back(Atom::create(element, p));
    return frag;
}

std::vector<glm::vec3> Model::extractPositions(const AtomVector& atoms) {
    std::vector<glm::vec3> positions;
    positions.reserve(atoms.size());
    for (const AtomPtr& a : atoms)
        positions.push_back(a->position);
    return positions;
}

void Model::moveFrag(const Fragment& frag, glm::vec3 offset) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const AtomPtr& a : frag.first)
        a->position += offset;
}

std::vector<glm::vec3> Model::getPositionsFromAtomList(const AtomVector& atoms, int32_t index,
                                                       glm::vec3 offset) {
    std::vector<glm::vec3> positions = extractPositions(atoms);
    if (index >= 0 && size_t(index) < positions.size())
        positions[size_t(index)] += offset;
    return positions;
}

namespace {

// The clipboard block is little-endian whatever the host.
void putInt(char*& p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        *p++ = char((u >> (8 * i)) & 0xFF);
}

void putFloat(char*& p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putInt(p, int32_t(u));
}

int32_t getInt(const char*& p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(*p++)) << (8 * i);
    return int32_t(u);
}

float getFloat(const char*& p) {
    uint32_t u = uint32_t(getInt(p));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

void Model::packFrag(const AtomVector& list, size_t& size, char*& data) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::unordered_map<const Atom*, int32_t> atomIndex;
    atomIndex.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        atomIndex.try_emplace(list[i].get(), int32_t(i));
    std::unordered_map<const Element*, int32_t> elementIndex;
    for (size_t i = 0; i < elements.size(); ++i)
        elementIndex.try_emplace(elements[i].get(), int32_t(i));

    // Only the bonds with both atoms among the packed ones travel.
    std::vector<const Bond*> packed;
    for (const BondPtr& b : bonds)
        if (atomIndex.count(b->atom1.get()) && atomIndex.count(b->atom2.get()))
            packed.push_back(b.get());

    const size_t n = list.size(), m = packed.size();
    size = 8 + 16 * n + 12 * m;
    data = new char[size];
    char* p = data;
    putInt(p, int32_t(n));
    putInt(p, int32_t(m));
    for (const AtomPtr& a : list) {
        putFloat(p, a->position.x);
        putFloat(p, a->position.y);
        putFloat(p, a->position.z);
    }
    for (const AtomPtr& a : list) {
        auto it = elementIndex.find(a->element.get());
        putInt(p, it == elementIndex.end() ? -1 : it->second);
    }
    for (const Bond* b : packed) {
        putInt(p, atomIndex[b->atom1.get()]);
        putInt(p, atomIndex[b->atom2.get()]);
        putInt(p, b->order);
    }
}

Fragment Model::unpackFrag(const char* data, size_t size) const {
    if (!data || size < 8)
        return {};
    const char* p = data;
    const int32_t n = getInt(p), m = getInt(p);
    if (n < 0 || m < 0 || size != 8 + 16 * uint64_t(n) + 12 * uint64_t(m))
        return {};

    Fragment frag;
    frag.first.reserve(size_t(n));
    const char* elementPart = data + 8 + 12 * size_t(n);
    for (int32_t i = 0; i < n; ++i) {
        glm::vec3 position;
        position.x = getFloat(p);
        position.y = getFloat(p);
        position.z = getFloat(p);
        int32_t e = getInt(elementPart);
        if (e < 0 || size_t(e) >= elements.size() || !std::isfinite(position.x) ||
            !std::isfinite(position.y) || !std::isfinite(position.z))
            return {};
        frag.first.push_back(Atom::create(elements[size_t(e)], position));
    }
    p = elementPart;
    frag.second.reserve(size_t(m));
    for (int32_t i = 0; i < m; ++i) {
        int32_t a1 = getInt(p), a2 = getInt(p), order = getInt(p);
        if (a1 < 0 || a1 >= n || a2 < 0 || a2 >= n || order < 1 || order > 3)
            return {};
        frag.second.push_back(Bond::create(frag.first[size_t(a1)], frag.first[size_t(a2)], order));
    }
    return frag;
}

std::vector<std::string> Model::getInfo() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::map<std::string, size_t> counts;
    float mass = 0.0f;
    for (const AtomPtr& a : atoms) {
        ++counts[a->element->name];
        mass += a->element->mass;
    }
    std::string formula;
    for (const auto& [name, count] : counts) {
        formula += name;
        if (count > 1)
            formula += std::to_string(count);
    }
    char buf[64];
    {
        CLocaleScope numbers;
        std::snprintf(buf, sizeof buf, "Mass: %.3f", double(mass));
    }
    return {formula, buf, "Atoms: " + std::to_string(atoms.size()),
            "Bonds: " + std::to_string(bonds.size())};
}

} // namespace KV
