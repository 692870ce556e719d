// Fragments: insertion into the model, utilities, clipboard bytes and summary lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

// Builds the expected clipboard bytes by hand. Each i32 is appended least significant byte first,
// whatever the host byte order. For example, i32(1) appends 01 00 00 00, and i32(-1) appends four
// 0xFF bytes through the uint32_t conversion.
struct Block {
    std::vector<char> bytes;
    void i32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
    }
    // The float's bit pattern is copied into an int32_t with memcpy and written as that integer,
    // so NaN and infinity bits go out unchanged.
    void f32(float f) {
        int32_t v;
        std::memcpy(&v, &f, 4);
        i32(v);
    }
};

// element holds a position in model->elements (as elementIndex returns it), not an atomic number.
struct PackedAtom {
    float x, y, z;
    int32_t element;
};
// a1 and a2 are positions in the same block's atom list; order is the bond order.
struct PackedBond {
    int32_t a1, a2, order;
};

// Produces the layout the tests expect: atom count, bond count, then all coordinates (three floats
// per atom), then all element indices, then three ints per bond. For example, two atoms and one
// bond give 8 + 2·12 + 2·4 + 12 = 52 bytes.
Block makeBlock(const std::vector<PackedAtom>& atoms, const std::vector<PackedBond>& bonds) {
    Block b;
    b.i32(int32_t(atoms.size()));
    b.i32(int32_t(bonds.size()));
    for (const PackedAtom& a : atoms) {
        b.f32(a.x);
        b.f32(a.y);
        b.f32(a.z);
    }
    for (const PackedAtom& a : atoms)
        b.i32(a.element);
    for (const PackedBond& bd : bonds) {
        b.i32(bd.a1);
        b.i32(bd.a2);
        b.i32(bd.order);
    }
    return b;
}

class Fragments : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvtest::basicModel(settings);

    KV::ElementPtr el(const char* name) { return model->findElementByName(name); }
    // Returns the named element's place in model->elements, or size_t(-1) when no element matches.
    size_t elementIndex(const char* name) {
        for (size_t i = 0; i < model->elements.size(); ++i)
            if (model->elements[i] == el(name))
                return i;
        return size_t(-1);
    }
    // Creates the atom and adds it to the model, recording a test failure if the model refuses it.
    KV::AtomPtr atom(const char* name, glm::vec3 p) {
        KV::AtomPtr a = KV::Atom::create(el(name), p);
        EXPECT_TRUE(model->addAtom(a));
        return a;
    }
    // packFrag hands back its buffer through data. The unique_ptr<char[]> releases it with
    // delete[] once the bytes have been copied into the vector.
    std::vector<char> pack(const KV::AtomVector& atoms) {
        size_t size = 0;
        char* data = nullptr;
        model->packFrag(atoms, size, data);
        std::unique_ptr<char[]> owner(data);
        return std::vector<char>(data, data + size);
    }
    KV::Fragment unpack(const std::vector<char>& bytes) {
        // A copy of exactly this length, so that a read past the block is a fault under ASan.
        std::unique_ptr<char[]> copy(new char[bytes.size()]);
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        return model->unpackFrag(copy.get(), bytes.size());
    }
};

// c1 is bonded to h and to c2, and c2 is also bonded to o. Packing only c2 and c1 must keep just
// their mutual bond, renumbered by place in the given list: c2 becomes 0 and c1 becomes 1.
TEST_F(Fragments, PacksTwoBondedAtomsWithOnlyTheirMutualBond) {
    KV::AtomPtr c1 = atom("C", {0, 0, 0});
    KV::AtomPtr c2 = atom("C", {1.5f, -2.25f, 3.0f});
    KV::AtomPtr o = atom("O", {3, 0, 0});
    KV::AtomPtr h = atom("H", {-1, 0, 0});
    ASSERT_TRUE(model->addBond(c1, h));
    ASSERT_TRUE(model->addBond(c2, o, 2));
    ASSERT_TRUE(model->addBond(c2, c1, 2));

    // The atoms in the order given, their one mutual bond with c2 first as stored.
    std::vector<char> bytes = pack({c2, c1});
    const size_t c = elementIndex("C");
    Block expected =
        makeBlock({{1.5f, -2.25f, 3.0f, int32_t(c)}, {0, 0, 0, int32_t(c)}}, {{0, 1, 2}});
    // 52 bytes is the 8-byte header, plus 16 for each of the two atoms, plus 12 for the one bond.
    ASSERT_EQ(bytes.size(), 52u);
    EXPECT_EQ(bytes, expected.bytes);

    KV::Fragment frag = unpack(bytes);
    ASSERT_EQ(frag.first.size(), 2u);
    ASSERT_EQ(frag.second.size(), 1u);
    EXPECT_EQ(frag.first[0]->position, c2->position);
    EXPECT_EQ(frag.first[0]->element, el("C"));
    // Unpacking creates new atom objects carrying the same values, never the originals.
    EXPECT_NE(frag.first[0], c2);
    EXPECT_EQ(frag.second[0]->atom1, frag.first[0]);
    EXPECT_EQ(frag.second[0]->atom2, frag.first[1]);
    EXPECT_EQ(frag.second[0]->order, 2);

    // Unpacking twice gives two independent copies.
    KV::Fragment again = unpack(bytes);
    EXPECT_NE(again.first[0], frag.first[0]);
}

// The model holds an atom, yet an empty list still packs to just the two zero counts.
TEST_F(Fragments, EmptyListPacksToEightBytes) {
    atom("C", {0, 0, 0});
    std::vector<char> bytes = pack({});
    EXPECT_EQ(bytes, makeBlock({}, {}).bytes);
    KV::Fragment frag = unpack(bytes);
    EXPECT_TRUE(frag.first.empty() && frag.second.empty());
}

TEST_F(Fragments, PackUnpackKeepsEverySelectedAtomAndBond) {
    std::vector<KV::AtomPtr> chain;
    for (int i = 0; i < 50; ++i)
        chain.push_back(atom(i % 5 == 4 ? "O" : "C", {float(i) * 1.1f, std::sin(float(i)), 0}));
    for (int i = 1; i < 50; ++i)
        ASSERT_TRUE(model->addBond(chain[size_t(i - 1)], chain[size_t(i)]));
    std::vector<char> bytes = pack(model->atoms);
    // 8 + 16·50 + 12·49 = 1396 bytes: every atom and each of the 49 chain bonds.
    ASSERT_EQ(bytes.size(), 8 + 16 * 50 + 12 * 49u);
    // A second model from the same configuration has the same element indices. Adding the unpacked
    // fragment there and packing again must reproduce the bytes exactly, which shows nothing was
    // dropped or reordered.
    KV::Model copy(kvtest::fixturesDir(), "config-basic", settings);
    KV::Fragment frag = copy.unpackFrag(bytes.data(), bytes.size());
    ASSERT_EQ(frag.first.size(), 50u);
    ASSERT_EQ(frag.second.size(), 49u);
    ASSERT_EQ(copy.addFrag(frag, false), 50);
    ASSERT_EQ(copy.bonds.size(), 49u);
    size_t size = 0;
    char* data = nullptr;
    copy.packFrag(copy.atoms, size, data);
    std::unique_ptr<char[]> owner(data);
    EXPECT_EQ(std::vector<char>(data, data + size), bytes);
}

// Malformed or foreign blocks unpack to an empty fragment, and nothing outside the block is read.
TEST_F(Fragments, CorruptedBlocksUnpackToNothing) {
    const int32_t c = int32_t(elementIndex("C"));
    const int32_t nElements = int32_t(model->elements.size());
    const std::vector<PackedAtom> two = {{0, 0, 0, c}, {1, 0, 0, c}};
    const std::vector<char> good = makeBlock(two, {{0, 1, 1}}).bytes;
    ASSERT_EQ(unpack(good).second.size(), 1u);

    // Keeps only the first n bytes of the good block.
    auto truncated = [&](size_t n) {
        return std::vector<char>(good.begin(), good.begin() + long(n));
    };
    // Writes the two counts, then pads with zero bytes up to total; with total 8 the block is the
    // counts alone.
    auto header = [](int32_t n, int32_t m, size_t total) {
        Block b;
        b.i32(n);
        b.i32(m);
        b.bytes.resize(total, 0);
        return b.bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"no bytes", {}},
        {"half a header", truncated(4)},
        {"seven bytes", truncated(7)},
        {"one byte short", truncated(good.size() - 1)},
        {"one byte long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"only the header", truncated(8)},
        {"negative atom count", header(-1, 0, 8)},
        {"negative bond count", header(0, -1, 8)},
        {"counts that overflow 32 bits", header(0x7FFFFFFF, 0x7FFFFFFF, 64)},
        {"bond count without bonds", header(0, 1, 8)},
        {"element -1", makeBlock({{0, 0, 0, -1}}, {}).bytes},
        {"element past the list", makeBlock({{0, 0, 0, nElements}}, {}).bytes},
        {"atom -1", makeBlock(two, {{-1, 1, 1}}).bytes},
        {"atom past the block", makeBlock(two, {{0, 2, 1}}).bytes},
        {"order 0", makeBlock(two, {{0, 1, 0}}).bytes},
        {"order 4", makeBlock(two, {{0, 1, 4}}).bytes},
        {"order -1", makeBlock(two, {{0, 1, -1}}).bytes},
        {"NaN coordinate", makeBlock({{0, nan, 0, c}}, {}).bytes},
        {"infinite coordinate", makeBlock({{0, 0, -inf, c}}, {}).bytes},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        KV::Fragment frag = unpack(cs.bytes);
        EXPECT_TRUE(frag.first.empty());
        EXPECT_TRUE(frag.second.empty());
    }
    // A null pointer with zero length is also accepted and yields an empty fragment.
    KV::Fragment frag = model->unpackFrag(nullptr, 0);
    EXPECT_TRUE(frag.first.empty());
}

TEST_F(Fragments, SelfBondsAndRepeatedBondsFromABlockNeverEnterTheModel) {
    const int32_t c = int32_t(elementIndex("C"));
    // The three bonds are a self bond on atom 0, the pair 0–1, and the same pair reversed as 1–0.
    // Unpacking keeps all three, but only the 0–1 bond may enter the model.
    Block b = makeBlock({{0, 0, 0, c}, {1, 0, 0, c}}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 2}});
    KV::Fragment frag = unpack(b.bytes);
    ASSERT_EQ(frag.second.size(), 3u);
    // addFrag returns the number of atoms added, here both.
    EXPECT_EQ(model->addFrag(frag, false), 2);
    ASSERT_EQ(model->bonds.size(), 1u);
    EXPECT_EQ(model->bonds[0], frag.second[1]);
}

TEST_F(Fragments, AddFragSelectsOnlyTheAtomsThatFit) {
    // With old already in the model, only two of the three fragment atoms fit under the limit of
    // 3, so the third is skipped.
    settings.maxAtoms = 3;
    KV::AtomPtr old = atom("H", {9, 9, 9});
    model->selectAtom(old, true);
    KV::Fragment frag = KV::Model::createFragment(el("C"), {{0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}});
    frag.second.push_back(KV::Bond::create(frag.first[0], frag.first[1]));
    frag.second.push_back(KV::Bond::create(frag.first[1], frag.first[2]));
    frag.second.push_back(KV::Bond::create(old, frag.first[0]));

    // Selecting replaces the earlier selection: only the two inserted atoms end up selected, and
    // old no longer is.
    EXPECT_EQ(model->addFrag(frag, true), 2);
    EXPECT_EQ(model->atoms.size(), 3u);
    EXPECT_EQ(model->getSelectedCount(), 2u);
    EXPECT_TRUE(model->isSelected(frag.first[0]));
    EXPECT_TRUE(model->isSelected(frag.first[1]));
    EXPECT_FALSE(model->isSelected(old));
    // The bond to the skipped atom is dropped; the one to an atom already in the model stays.
    ASSERT_EQ(model->bonds.size(), 2u);
    EXPECT_EQ(model->bonds[0], frag.second[0]);
    EXPECT_EQ(model->bonds[1], frag.second[2]);

    // Nothing fits any more; without select the selection is left alone.
    EXPECT_EQ(model->addFrag(KV::Model::createFragment(el("C"), {{5, 5, 5}}), false), 0);
    EXPECT_EQ(model->getSelectedCount(), 2u);
}

// addFrag indexes the bonds once instead of running do_addBond per bond; it must accept and
// refuse exactly the same bonds.
TEST_F(Fragments, AddFragAcceptsExactlyWhatAddingBondByBondAccepts) {
    // The fixed seed makes every run cover the same 300 cases, so a failing round number can be
    // reproduced.
    std::mt19937 rng(7);
    const char* names[] = {"C", "C", "C", "H", "H", "O", "N"};
    // Draws uniformly from 0..n-1; n must be at least 1.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    struct Link {
        size_t a1, a2;
        int32_t order;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        KV::Settings limits;
        // The small random limits make both the atom limit and the bond limit hit often.
        limits.maxAtoms = int32_t(5 + pick(40));
        limits.maxBonds = int32_t(3 + pick(40));

        // A random case as indices into a pool of atoms: some start in the model, some come
        // with the fragment, the last one is never in the model.
        std::vector<const char*> poolNames;
        // Pool layout: indices below inModel start in the model, the next inFrag come with the
        // fragment, and the final one is never added. Bonds touching that final atom must
        // therefore be refused.
        const size_t inModel = pick(15), inFrag = pick(20);
        for (size_t i = 0; i < inModel + inFrag + 1; ++i)
            poolNames.push_back(names[pick(7)]);
        // Orders are drawn from 0..orders-1, so start bonds use 0..3 and extra bonds 0..4. Since
        // ends are random, bonds can be self bonds, duplicates, or reach atoms outside the model.
        auto links = [&](size_t n, int32_t orders) {
            std::vector<Link> v;
            for (size_t i = 0; i < n; ++i)
                v.push_back({pick(poolNames.size()), pick(poolNames.size()),
                             int32_t(pick(size_t(orders)))});
            return v;
        };
        const std::vector<Link> start = links(pick(10), 4), extra = links(pick(60), 5);

        // The same case built in two models: one inserts the fragment, the other adds the
        // atoms and then runs do_addBond for each bond.
        struct Built {
            std::unique_ptr<KV::Model> model;
            KV::AtomVector pool;
            KV::Fragment frag;
            int32_t added = 0;
        } fast, plain;
        // Both models get pools built from the same names in the same order, so a pool index names
        // the same atom role in each.
        for (Built* b : {&fast, &plain}) {
            b->model = std::make_unique<KV::Model>(kvtest::fixturesDir(), "config-basic", limits);
            for (const char* n : poolNames)
                b->pool.push_back(KV::Atom::create(b->model->findElementByName(n), {}));
            for (size_t i = 0; i < inModel; ++i)
                b->model->addAtom(b->pool[i]);
            for (const Link& l : start)
                b->model->addBond(KV::Bond::create(b->pool[l.a1], b->pool[l.a2], l.order));
            b->frag.first.assign(b->pool.begin() + long(inModel),
                                 b->pool.begin() + long(inModel + inFrag));
            for (const Link& l : extra)
                b->frag.second.push_back(KV::Bond::create(b->pool[l.a1], b->pool[l.a2], l.order));
        }
        fast.added = fast.model->addFrag(fast.frag, true);
        // The plain model adds atoms until the first refusal, counting them the way addFrag's
        // result counts. It then offers every bond.
        for (const KV::AtomPtr& a : plain.frag.first) {
            if (!plain.model->do_addAtom(a))
                break;
            ++plain.added;
        }
        for (const KV::BondPtr& b : plain.frag.second)
            plain.model->do_addBond(b);

        EXPECT_EQ(fast.added, plain.added);
        // Maps each model to pool indices: atoms become (index, 0, 0) and bonds become (atom1,
        // atom2, order), in model order. This lets the two models be compared without comparing
        // pointers across them.
        auto describe = [](const Built& b) {
            std::vector<std::tuple<size_t, size_t, int32_t>> d;
            auto index = [&](const KV::AtomPtr& a) {
                return size_t(std::find(b.pool.begin(), b.pool.end(), a) - b.pool.begin());
            };
            for (const KV::AtomPtr& a : b.model->atoms)
                d.emplace_back(index(a), 0, 0);
            for (const KV::BondPtr& bond : b.model->bonds)
                d.emplace_back(index(bond->atom1), index(bond->atom2), bond->order);
            return d;
        };
        ASSERT_EQ(describe(fast), describe(plain));
    }
}

TEST_F(Fragments, Utilities) {
    KV::Fragment frag = KV::Model::createFragment(el("O"), {{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(frag.first.size(), 2u);
    EXPECT_TRUE(frag.second.empty());
    EXPECT_EQ(frag.first[1]->element, el("O"));
    EXPECT_EQ(KV::Model::extractPositions(frag.first),
              (std::vector<glm::vec3>{{1, 2, 3}, {4, 5, 6}}));

    // Copying a Fragment copies the atom pointers, so moving shared also moves frag's atoms:
    // (1,2,3) + (0.5,−1,0) = (1.5,1,3).
    KV::Fragment shared = frag;
    model->moveFrag(shared, {0.5f, -1, 0});
    EXPECT_EQ(frag.first[0]->position, glm::vec3(1.5f, 1, 3));

    const glm::vec3 offset{10, 20, 30};
    // Only the atom at the given index is offset: (4.5,4,6) + (10,20,30) = (14.5,24,36). Index −1,
    // and index 2 past the end, return the positions unchanged.
    EXPECT_EQ(KV::Model::getPositionsFromAtomList(frag.first, 1, offset),
              (std::vector<glm::vec3>{{1.5f, 1, 3}, {14.5f, 24, 36}}));
    EXPECT_EQ(KV::Model::getPositionsFromAtomList(frag.first, -1, offset),
              KV::Model::extractPositions(frag.first));
    EXPECT_EQ(KV::Model::getPositionsFromAtomList(frag.first, 2, offset),
              KV::Model::extractPositions(frag.first));
    EXPECT_EQ(frag.first[1]->position, glm::vec3(4.5f, 4, 6)) << "the atoms stay where they are";
}

TEST_F(Fragments, SummaryLines) {
    // The summary lines are the formula, the mass with three decimals, the atom count and the bond
    // count. An empty model has an empty formula.
    EXPECT_EQ(model->getInfo(),
              (std::vector<std::string>{"", "Mass: 0.000", "Atoms: 0", "Bonds: 0"}));
    KV::AtomPtr o = atom("O", {0, 0, 0});
    ASSERT_TRUE(model->addBond(o, atom("H", {1, 0, 0})));
    atom("H", {0, 1, 0});
    EXPECT_EQ(model->getInfo(),
              (std::vector<std::string>{"H2O", "Mass: 18.015", "Atoms: 3", "Bonds: 1"}));

    // The mass is summed in single precision.
    model->clear();
    // Raising maxAtoms lets all 10000 hydrogens in.
    settings.maxAtoms = 20000;
    for (int i = 0; i < 10000; ++i)
        atom("H", {float(i), 0, 0});
    EXPECT_EQ(model->getInfo()[1], "Mass: 10079.056");
}

TEST(FragmentsFormula, ElementsSortByTheBytesOfTheirNames) {
    KV::Settings settings;
    auto model = kvtest::modelFromText("Element b 1 0 3 10.81\n"
                                       "Element Cl 1 0 1 35.45\n"
                                       "Element C 1 0 4 12.011\n"
                                       "Element Ca 1 0 2 40.078\n",
                                       settings);
    // Names are ordered by byte value, so uppercase comes before lowercase: C, Ca, Cl, b. A count
    // of one is omitted, so one C, two Ca, one Cl and three b give "CCa2Clb3".
    const char* atoms[] = {"b", "Ca", "C", "b", "Cl", "Ca", "b"};
    for (const char* name : atoms)
        model->addAtom(model->findElementByName(name), {0, 0, 0});
    EXPECT_EQ(model->getInfo()[0], "CCa2Clb3");
}

} // namespace
