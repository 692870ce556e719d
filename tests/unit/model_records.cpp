// Shared records: creation, unordered equality of bonds and element pairs, content hashes.
#include <gtest/gtest.h>

#include "model/Model.h"

namespace {

using KV::Atom;
using KV::Bond;
using KV::Element;
using KV::ElementPair;

// Element::create takes the colour as a packed 0xRRGGBB integer and splits it into three channels,
// each byte divided by 255, so the 0xF0 middle byte becomes the green value 240/255.
TEST(Records, ElementUnpacksColourAndKeepsFields) {
    auto e = Element::create("Cl", 1.75f, 0x1FF01F, 1, 35.45f);
    EXPECT_EQ(e->name, "Cl");
    EXPECT_FLOAT_EQ(e->radius, 1.75f);
    EXPECT_FLOAT_EQ(e->color.r, 0x1F / 255.0f);
    EXPECT_FLOAT_EQ(e->color.g, 0xF0 / 255.0f);
    EXPECT_FLOAT_EQ(e->color.b, 0x1F / 255.0f);
    EXPECT_EQ(e->valence, 1u);
    EXPECT_FLOAT_EQ(e->mass, 35.45f);
    // Bits above the 24-bit colour are not part of it.
    auto w = Element::create("X", 1.0f, 0xFF000080, 1, 1.0f);
    // With 0xFF000080 only the low 24 bits count, so red and green come out zero and blue is
    // 0x80/255.
    EXPECT_EQ(w->color, glm::vec3(0.0f, 0.0f, 0x80 / 255.0f));
}

// Bonds compare equal when they join the same two atoms, whichever is given first and whatever
// their bond order; a bond made without an order is single.
TEST(Records, BondEqualityIgnoresDirectionAndOrder) {
    auto c = Element::create("C", 1.7f, 0x909090, 4, 12.0f);
    auto a = Atom::create(c, {0, 0, 0});
    auto b = Atom::create(c, {1, 0, 0});
    auto d = Atom::create(c, {2, 0, 0});
    auto ab = Bond::create(a, b);
    EXPECT_EQ(ab->order, 1);
    struct Case {
        const char* what;
        std::shared_ptr<Bond> other;
        bool equal;
    } cases[] = {
        {"same atoms", Bond::create(a, b), true},
        {"reversed", Bond::create(b, a), true},
        {"other order", Bond::create(a, b, 2), true},
        {"reversed, triple", Bond::create(b, a, 3), true},
        {"shares one atom", Bond::create(a, d), false},
        {"shares the other atom", Bond::create(d, b), false},
        {"empty", nullptr, false},
    };
    // Each comparison is made in both directions so equality is checked to be symmetric, including
    // against an empty pointer, which equals no bond.
    for (const auto& c : cases) {
        EXPECT_EQ(ab == c.other, c.equal) << c.what;
        EXPECT_EQ(c.other == ab, c.equal) << c.what;
    }
}

// An entry stored under (C, H) must be found under (H, C), and both keys must hash alike; a pair
// of one element with itself is a different key and is not found.
TEST(Records, ElementPairsKeyTablesInEitherOrder) {
    auto c = Element::create("C", 1.7f, 0x909090, 4, 12.0f);
    auto h = Element::create("H", 1.2f, 0xFFFFFF, 1, 1.0f);
    KV::BondTable table;
    table.emplace(ElementPair::create(c, h), 1.09f);
    auto hc = ElementPair::create(h, c);
    ASSERT_TRUE(table.contains(hc));
    EXPECT_FLOAT_EQ(table.at(hc), 1.09f);
    EXPECT_EQ(KV::up_hash{}(hc), KV::up_hash{}(ElementPair::create(c, h)));
    EXPECT_FALSE(table.contains(ElementPair::create(c, c)));
    EXPECT_FALSE(table.contains(ElementPair::create(h, h)));
}

// Two elements created separately with the same fields hash the same. The expected value is built
// as the hash of the name plus the float hashes of radius, the three colour channels and mass,
// plus the valence.
TEST(Records, ElementHashFollowsContentNotAddress) {
    auto a = Element::create("O", 1.52f, 0xFF0D0D, 2, 15.999f);
    auto b = Element::create("O", 1.52f, 0xFF0D0D, 2, 15.999f);
    std::hash<std::shared_ptr<Element>> h;
    EXPECT_EQ(h(a), h(b));
    uint64_t expected = std::hash<std::string>{}("O");
    for (float f : {1.52f, a->color.r, a->color.g, a->color.b, 15.999f})
        expected += std::hash<float>{}(f);
    expected += 2;
    // The comparison goes through uint64_t so the sum, which may wrap, matches whatever width the
    // hash returns.
    EXPECT_EQ(uint64_t(h(a)), expected);
    // Negative zero hashes like zero.
    EXPECT_EQ(h(Element::create("Z", -0.0f, 0, 0, 0.0f)),
              h(Element::create("Z", 0.0f, 0, 0, -0.0f)));
}

// Atoms hold their element through a shared pointer, so two atoms of one element point at one
// record; giving an atom another element swaps only that atom's pointer.
TEST(Records, AtomsShareElementsAndChangingOneLeavesTheElement) {
    auto c = Element::create("C", 1.7f, 0x909090, 4, 12.0f);
    auto o = Element::create("O", 1.52f, 0xFF0D0D, 2, 16.0f);
    auto a1 = Atom::create(c, {1, 2, 3});
    auto a2 = Atom::create(c, {0, 0, 0});
    EXPECT_EQ(a1->element.get(), a2->element.get());
    EXPECT_EQ(a1->position, glm::vec3(1, 2, 3));
    a1->element = o;
    EXPECT_EQ(a2->element, c);
    EXPECT_EQ(c->name, "C");
    EXPECT_EQ(c->valence, 4u);
}

} // namespace
