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
#include "TableElements.h"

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

// What the clipboard block of the configuration cannot hold (an element from outside the
// configuration, a formal charge, a residue record) follows it as an extension, only for the atoms
// that have such things; a block without any is exactly the configuration's. The extension:
//   "KVX" and a version byte (1);
//   a signed 32-bit count K of atom records, then K records, atom positions strictly ascending:
//     atom position, element number (0: the element of the block; otherwise 1..118, and the block
//     gives -1 for that atom), charge (-8..8): signed 32-bit each;
//     a byte 0 (no residue) or 1, then for a residue: atom name, residue name, insertion code and
//     chain, each a length byte and that many bytes; residue number (signed 32-bit); a byte 0 or 1
//     (HETATM); occupancy and B-factor (32-bit floats).
// All little-endian; the block ends exactly after the last record.
namespace {

constexpr char EXTENSION_MAGIC[3] = {'K', 'V', 'X'};
constexpr uint8_t EXTENSION_VERSION = 1;

struct AtomExtra {
    int32_t index;
    int32_t number;
    int32_t charge;
    const Residue* residue;
};

size_t extraSize(const AtomExtra& x) {
    size_t size = 13;
    if (x.residue)
        size += 4 + x.residue->atomName.size() + x.residue->residueName.size() +
                x.residue->insertionCode.size() + x.residue->chain.size() + 4 + 1 + 8;
    return size;
}

void putText(char*& p, const std::string& text) {
    // Residue texts are short (Residue::check); longer ones are cut at the byte limit.
    const size_t n = std::min<size_t>(text.size(), 255);
    *p++ = char(uint8_t(n));
    std::memcpy(p, text.data(), n);
    p += n;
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

    std::vector<AtomExtra> extras;
    size_t extension = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Atom& a = *list[i];
        const bool configured = elementIndex.count(a.element.get()) != 0;
        const int32_t number = configured || !a.element ? 0 : int32_t(a.element->number);
        const Residue* residue =
            a.residue && a.residue->check().empty() ? a.residue.get() : nullptr;
        if (number == 0 && a.charge == 0 && !residue)
            continue;
        extras.push_back({int32_t(i), number, a.charge, residue});
        extension += extraSize(extras.back());
    }
    if (!extras.empty())
        extension += 8;

    const size_t n = list.size(), m = packed.size();
    size = 8 + 16 * n + 12 * m + extension;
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
    if (extras.empty())
        return;
    std::memcpy(p, EXTENSION_MAGIC, 3);
    p += 3;
    *p++ = char(EXTENSION_VERSION);
    putInt(p, int32_t(extras.size()));
    for (const AtomExtra& x : extras) {
        putInt(p, x.index);
        putInt(p, x.number);
        putInt(p, x.charge);
        *p++ = char(x.residue ? 1 : 0);
        if (!x.residue)
            continue;
        putText(p, x.residue->atomName);
        putText(p, x.residue->residueName);
        putText(p, x.residue->insertionCode);
        putText(p, x.residue->chain);
        putInt(p, x.residue->residueNumber);
        *p++ = char(x.residue->hetero ? 1 : 0);
        putFloat(p, x.residue->occupancy);
        putFloat(p, x.residue->bFactor);
    }
}

namespace {

// Reads from [p, end); every read fails once past the end, and stays failed.
class ByteReader {
  public:
    ByteReader(const char* p, const char* end) : p_(p), end_(end) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && p_ == end_; }
    int32_t int32() { return take(4) ? getInt(p_) : 0; }
    float float32() { return take(4) ? getFloat(p_) : 0.0f; }
    uint8_t byte() { return take(1) ? uint8_t(*p_++) : 0; }
    std::string text() {
        const size_t n = byte();
        if (!take(n))
            return {};
        std::string s(p_, n);
        p_ += n;
        return s;
    }

  private:
    bool take(size_t n) {
        if (!ok_ || size_t(end_ - p_) < n)
            ok_ = false;
        return ok_;
    }
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

// Applies the extension to the unpacked atoms; false for anything malformed.
bool readExtension(const Model& model, ByteReader& in, const std::vector<int32_t>& blockElements,
                   AtomVector& atoms) {
    for (char c : EXTENSION_MAGIC)
        if (char(in.byte()) != c)
            return false;
    if (in.byte() != EXTENSION_VERSION)
        return false;
    const int32_t count = in.int32();
    if (!in.ok() || count < 1 || size_t(count) > atoms.size())
        return false;
    int32_t last = -1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t index = in.int32(), number = in.int32(), charge = in.int32();
        const uint8_t hasResidue = in.byte();
        // A record says something: packing writes none for a plain atom.
        if (!in.ok() || index <= last || size_t(index) >= atoms.size() || hasResidue > 1 ||
            charge < Atom::MIN_CHARGE || charge > Atom::MAX_CHARGE ||
            (number == 0 && charge == 0 && hasResidue == 0))
            return false;
        last = index;
        Atom& atom = *atoms[size_t(index)];
        // An element number stands exactly for the atoms the block leaves without element.
        if ((number != 0) != (blockElements[size_t(index)] < 0))
            return false;
        if (number != 0) {
            // Configured elements travel as their place in the configuration, never by number.
            ElementPtr element = model.elementByNumber(uint32_t(number));
            if (!element || !PeriodicTable::isTableElement(element.get()))
                return false;
            atom.element = std::move(element);
        }
        atom.charge = charge;
        if (hasResidue) {
            auto residue = std::make_shared<Residue>();
            residue->atomName = in.text();
            residue->residueName = in.text();
            residue->insertionCode = in.text();
            residue->chain = in.text();
            residue->residueNumber = in.int32();
            const uint8_t hetero = in.byte();
            residue->occupancy = in.float32();
            residue->bFactor = in.float32();
            if (!in.ok() || hetero > 1)
                return false;
            residue->hetero = hetero == 1;
            if (!residue->check().empty())
                return false;
            atom.residue = std::move(residue);
        }
    }
    return in.atEnd();
}

} // namespace

Fragment Model::unpackFrag(const char* data, size_t size) const {
    if (!data || size < 8)
        return {};
    const char* p = data;
    const int32_t n = getInt(p), m = getInt(p);
    const uint64_t base = 8 + 16 * uint64_t(std::max(n, 0)) + 12 * uint64_t(std::max(m, 0));
    if (n < 0 || m < 0 || size < base)
        return {};
    const bool extended = size > base;

    Fragment frag;
    frag.first.reserve(size_t(n));
    std::vector<int32_t> blockElements(static_cast<size_t>(n));
    const char* elementPart = data + 8 + 12 * size_t(n);
    for (int32_t i = 0; i < n; ++i) {
        glm::vec3 position;
        position.x = getFloat(p);
        position.y = getFloat(p);
        position.z = getFloat(p);
        int32_t e = getInt(elementPart);
        // -1: an element the extension names.
        if ((e < 0 && !(extended && e == -1)) || (e >= 0 && size_t(e) >= elements.size()) ||
            !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
            return {};
        blockElements[size_t(i)] = e;
        frag.first.push_back(Atom::create(e < 0 ? nullptr : elements[size_t(e)], position));
    }
    p = elementPart;
    frag.second.reserve(size_t(m));
    for (int32_t i = 0; i < m; ++i) {
        int32_t a1 = getInt(p), a2 = getInt(p), order = getInt(p);
        if (a1 < 0 || a1 >= n || a2 < 0 || a2 >= n || order < 1 || order > 3)
            return {};
        frag.second.push_back(Bond::create(frag.first[size_t(a1)], frag.first[size_t(a2)], order));
    }
    if (extended) {
        ByteReader in(data + base, data + size);
        if (!readExtension(*this, in, blockElements, frag.first))
            return {};
        for (const AtomPtr& atom : frag.first)
            if (!atom->element)
                return {};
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
