// The clipboard block's extension: elements from outside the configuration, formal charges and
// residue records travel with the atoms; blocks without them stay exactly as before.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

class ClipboardExtension : public kvtest::ModelTest {
  protected:
    std::vector<char> pack(const KV::AtomVector& atoms) {
        size_t size = 0;
        char* data = nullptr;
        m->packFrag(atoms, size, data);
        std::unique_ptr<char[]> owner(data);
        return std::vector<char>(data, data + size);
    }
    KV::Fragment unpack(const std::vector<char>& bytes) {
        // A copy of exactly this length, so that a read past the block is a fault under ASan.
        std::unique_ptr<char[]> copy(new char[bytes.size()]);
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        return m->unpackFrag(copy.get(), bytes.size());
    }
    static std::shared_ptr<const KV::Residue> residue(const std::string& atomName, int32_t number,
                                                      bool hetero = false) {
        auto r = std::make_shared<KV::Residue>();
        r->atomName = atomName;
        r->residueName = "GLY";
        r->residueNumber = number;
        r->insertionCode = number < 0 ? "A" : "";
        r->chain = "B";
        r->hetero = hetero;
        r->occupancy = 0.5f;
        r->bFactor = -12.25f;
        return r;
    }
};

TEST_F(ClipboardExtension, PlainAtomsPackExactlyAsTheConfigurationsBlock) {
    KV::AtomPtr c = add(C);
    KV::AtomPtr o = add(O, {1.2f, 0, 0});
    bond(c, o, 2);
    // 8 + 16 per atom + 12 per bond, nothing after.
    EXPECT_EQ(pack({c, o}).size(), 8u + 32u + 12u);
}

TEST_F(ClipboardExtension, ChargesResiduesAndTableElementsComeBack) {
    KV::ElementPtr cu = m->findAnyElement("Cu");
    KV::ElementPtr se = m->findAnyElement("Se");
    KV::AtomPtr n = add(N);
    KV::AtomPtr c = add(C, {1.5f, 0, 0});
    KV::AtomPtr o = add(O, {2.5f, 1, 0});
    KV::AtomPtr copper = add(cu, {5, 0, 0});
    KV::AtomPtr selenium = add(se, {-2, 0, 0});
    bond(n, c);
    bond(c, o);
    bond(selenium, n);
    n->charge = 1;
    o->charge = -1;
    copper->charge = 2;
    n->residue = residue("N", -7);
    c->residue = residue("CA", 12, true);

    const KV::AtomVector atoms = {n, c, o, copper, selenium};
    KV::Fragment frag = unpack(pack(atoms));
    ASSERT_EQ(frag.first.size(), atoms.size());
    ASSERT_EQ(frag.second.size(), 3u);
    for (size_t i = 0; i < atoms.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(frag.first[i], atoms[i]);
        EXPECT_EQ(frag.first[i]->element, atoms[i]->element);
        EXPECT_EQ(frag.first[i]->position, atoms[i]->position);
        EXPECT_EQ(frag.first[i]->charge, atoms[i]->charge);
        ASSERT_EQ(bool(frag.first[i]->residue), bool(atoms[i]->residue));
        if (atoms[i]->residue) {
            EXPECT_EQ(*frag.first[i]->residue, *atoms[i]->residue);
        }
    }
    EXPECT_EQ(frag.first[3]->element, m->elementByNumber(29));
    EXPECT_EQ(frag.second[2]->atom1, frag.first[4]);

    // The unpacked fragment enters the model with its bonds.
    EXPECT_EQ(m->addFrag(frag, true), 5);
    EXPECT_EQ(m->bonds.size(), 6u);
}

// Every byte of a valid extension matters: cut, lengthened or changed, the block unpacks to
// nothing. The base block before it is valid in each case.
TEST_F(ClipboardExtension, MalformedExtensionsUnpackToNothing) {
    KV::ElementPtr cu = m->findAnyElement("Cu");
    KV::AtomPtr c = add(C);
    KV::AtomPtr copper = add(cu, {2, 0, 0});
    c->charge = -1;
    c->residue = residue("C1", 3);
    const std::vector<char> good = pack({c, copper});
    const size_t base = 8 + 32;
    ASSERT_GT(good.size(), base);
    ASSERT_EQ(unpack(good).first.size(), 2u);

    auto with = [&](size_t at, std::vector<char> bytes) {
        std::vector<char> b = good;
        for (size_t i = 0; i < bytes.size(); ++i)
            b.at(at + i) = bytes[i];
        return b;
    };
    auto i32 = [](int32_t v) {
        std::vector<char> b;
        for (int i = 0; i < 4; ++i)
            b.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
        return b;
    };
    // Layout: magic+version at base, count at base+4, then the first record (carbon): index
    // +8, number +12, charge +16, residue flag +20, atom name length +21.
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"only the magic", std::vector<char>(good.begin(), good.begin() + long(base + 4))},
        {"one byte short", std::vector<char>(good.begin(), good.end() - 1)},
        {"one byte long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"another magic", with(base, {'K', 'V', 'Y'})},
        {"a later version", with(base + 3, {2})},
        {"no records", with(base + 4, i32(0))},
        {"more records than atoms", with(base + 4, i32(3))},
        {"atom index past the list", with(base + 8, i32(2))},
        {"atom index negative", with(base + 8, i32(-1))},
        {"a record that says nothing",
         [&] {
             auto b = with(base + 16, i32(0));
             b[base + 20] = 0;
             b.resize(base + 21);
             b.insert(b.end(), good.end() - 13, good.end());
             return b;
         }()},
        {"charge +9", with(base + 16, i32(9))},
        {"charge -9", with(base + 16, i32(-9))},
        {"element number for a configured atom", with(base + 12, i32(29))},
        {"residue flag 2", with(base + 20, {2})},
        {"atom name longer than four",
         [&] {
             auto b = good;
             b[base + 21] = 5;
             b.insert(b.begin() + long(base + 24), {'X', 'Y', 'Z'});
             return b;
         }()},
        {"a blank in the atom name", with(base + 22, {' '})},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        KV::Fragment frag = unpack(cs.bytes);
        EXPECT_TRUE(frag.first.empty());
        EXPECT_TRUE(frag.second.empty());
    }

    // The table element's record: number 0, outside 1..118, or a configured element's (which
    // travels as its place in the configuration).
    const size_t second = good.size() - 13;
    for (int32_t number : {0, 119, -29, 6}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(unpack(with(second + 4, i32(number))).first.empty());
    }
}

TEST_F(ClipboardExtension, AnAtomWithoutElementNeedsAnExtensionRecord) {
    KV::AtomPtr c = add(C);
    KV::AtomPtr copper = add(m->findAnyElement("Cu"), {2, 0, 0});
    c->charge = 1;
    std::vector<char> bytes = pack({copper, c});
    // Drop the copper record: the count falls to 1 and only carbon's record is left.
    const size_t base = 8 + 32;
    std::vector<char> cut(bytes.begin(), bytes.begin() + long(base + 4));
    cut.insert(cut.end(), {1, 0, 0, 0});
    cut.insert(cut.end(), bytes.end() - 13, bytes.end());
    ASSERT_EQ(cut[base + 8], 1); // carbon's index
    EXPECT_TRUE(unpack(cut).first.empty());
}

} // namespace
