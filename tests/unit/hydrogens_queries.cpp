// Hydrogenation and the structure queries of drawing and shaping.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/random.hpp>
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

// A bond for build: a1 and a2 index the list of element names, so they join the atoms made from
// those names, and order goes to addBond unchanged.
struct Link {
    size_t a1, a2;
    int32_t order;
};

class Hydrogens : public ::testing::Test {
  protected:
    // Declared before model so it is built first and destroyed last; the model is given this
    // object by reference and keeps its address.
    KV::Settings settings;
    // The shipped tables: C 4, H 1, N 4, O 2, S 6, Cl 1, ...
    std::unique_ptr<KV::Model> model =
        std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);

    KV::ElementPtr el(const char* name) { return model->findElementByName(name); }

    // Atoms given as element names, bonds as positions among them; both must be accepted.
    KV::AtomVector build(const std::vector<const char*>& names, const std::vector<Link>& links) {
        KV::AtomVector atoms;
        for (size_t i = 0; i < names.size(); ++i) {
            // Atom i sits at x = i, y = 0.5, z = -1, so every atom has a position of its own and
            // index order matches x order.
            atoms.push_back(KV::Atom::create(el(names[i]), glm::vec3(float(i), 0.5f, -1.0f)));
            // EXPECT rather than ASSERT: a refused atom is reported by name but still returned, so
            // the indexes used by the links keep pointing at the same atoms.
            EXPECT_TRUE(model->addAtom(atoms.back())) << names[i];
        }
        for (const Link& l : links)
            EXPECT_TRUE(model->addBond(atoms[l.a1], atoms[l.a2], l.order))
                << l.a1 << "-" << l.a2 << " order " << l.order;
        return atoms;
    }

    // A ring of carbons, the first bond double when asked.
    KV::AtomVector ring(size_t n, bool withDouble) {
        std::vector<const char*> names(n, "C");
        std::vector<Link> links;
        for (size_t i = 0; i < n; ++i)
            links.push_back({i, (i + 1) % n, withDouble && i == 0 ? 2 : 1});
        return build(names, links);
    }

    // Counts the fragment bonds whose atom1 is parent; this pairs hydrogens with parents because
    // createHydrogensFrag puts the heavy atom first and the new hydrogen second, as the first test
    // checks.
    size_t hydrogensFor(const KV::AtomPtr& parent, const KV::Fragment& frag) {
        size_t n = 0;
        for (const KV::BondPtr& b : frag.second)
            n += b->atom1 == parent;
        return n;
    }
};

// Each heavy atom is filled up to its valence (nitrogen to three), in atom order, with one
// random draw per hydrogen.
TEST_F(Hydrogens, FillsFreeValencesOfCarbonNitrogenAndOxygen) {
    // Expected counts are the valence minus the sum of bond orders, on carbon, nitrogen (target
    // three) and oxygen only; acetic acid gives 3 for the methyl carbon, 0 for the carboxyl carbon
    // (1 + 2 + 1 = 4), 0 for C=O and 1 for the hydroxyl oxygen, 4 in all, while sulfur and
    // chlorine get none.
    struct Case {
        const char* what;
        std::vector<const char*> atoms;
        std::vector<Link> bonds;
        size_t hydrogens;
    } cases[] = {
        {"methane", {"C"}, {}, 4},
        {"ammonia", {"N"}, {}, 3},
        {"water", {"O"}, {}, 2},
        {"ethanol", {"C", "C", "O"}, {{0, 1, 1}, {1, 2, 1}}, 6},
        {"acetic acid", {"C", "C", "O", "O"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}}, 4},
        {"acetonitrile", {"C", "C", "N"}, {{0, 1, 1}, {1, 2, 3}}, 3},
        {"urea", {"N", "C", "O", "N"}, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}}, 4},
        {"glycine", {"N", "C", "C", "O", "O"}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {2, 4, 1}}, 5},
        {"benzene",
         {"C", "C", "C", "C", "C", "C"},
         {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1}},
         6},
        {"pyrrole",
         {"N", "C", "C", "C", "C"},
         {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}, {3, 4, 2}, {4, 0, 1}},
         5},
        {"pyridine",
         {"N", "C", "C", "C", "C", "C"},
         {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 0, 1}},
         5},
        {"trimethylamine", {"N", "C", "C", "C"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, 9},
        {"hydroxylamine", {"N", "O"}, {{0, 1, 1}}, 3},
        {"hydrogen cyanide", {"C", "N"}, {{0, 1, 3}}, 1},
        {"dinitrogen", {"N", "N"}, {{0, 1, 3}}, 0},
        {"carbon dioxide", {"O", "C", "O"}, {{0, 1, 2}, {1, 2, 2}}, 0},
        {"dimethyl sulfoxide", {"C", "S", "C", "O"}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 2}}, 6},
        {"chloroform", {"C", "Cl", "Cl", "Cl"}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without clear, the hydrogens of earlier molecules would be proposed too, and the atom
        // and bond totals checked below would be off.
        model->clear();
        KV::AtomVector atoms = build(c.atoms, c.bonds);
        KV::Fragment frag = model->createHydrogensFrag();
        ASSERT_EQ(frag.first.size(), c.hydrogens);
        ASSERT_EQ(frag.second.size(), c.hydrogens);
        // Hydrogens come parent by parent in atom order; bond i holds hydrogen i.
        size_t parent = 0;
        for (size_t i = 0; i < frag.first.size(); ++i) {
            const KV::BondPtr& b = frag.second[i];
            EXPECT_EQ(frag.first[i]->element, el("H"));
            EXPECT_EQ(b->atom2, frag.first[i]);
            EXPECT_EQ(b->order, 1);
            // parent only moves forward, so a hydrogen whose parent comes before the previous
            // hydrogen's parent runs it off the end; for ethanol the parents C0, C0, C0, C1, C1,
            // O2 pass, while a C1 after O2 would fail.
            while (parent < atoms.size() && atoms[parent] != b->atom1)
                ++parent;
            ASSERT_LT(parent, atoms.size()) << "parents out of atom order";
            EXPECT_LE(glm::length(frag.first[i]->position - b->atom1->position), 1.0f);
        }
        EXPECT_EQ(model->atoms.size(), c.atoms.size()) << "the model is not changed";
        // The fragment goes in whole.
        EXPECT_EQ(model->addFrag(frag, false), int32_t(c.hydrogens));
        EXPECT_EQ(model->bonds.size(), c.bonds.size() + c.hydrogens);
    }
}

TEST_F(Hydrogens, NitrogenCountsAsTrivalentAndOverfullAtomsGetNothing) {
    // Worked counts: lone N 3; C1 in C=N 4 - 2 = 2; N2 3 - 2 = 1; O3 in O=C 2 - 2 = 0; C4 4 - 2 =
    // 2; H, S and Cl none, giving 8.
    KV::AtomVector a = build({"N", "C", "N", "O", "C", "H", "S", "Cl"}, {{1, 2, 2}, {3, 4, 2}});
    // A carbon whose orders exceed its valence (such a model can only come from outside).
    KV::AtomPtr over = KV::Atom::create(el("C"), {});
    model->addAtom(over);
    for (int i = 0; i < 3; ++i) {
        KV::AtomPtr o = KV::Atom::create(el("O"), {});
        // Pushed straight into atoms and bonds rather than through addBond, so three double bonds
        // (order sum 6) can sit on one carbon of valence 4.
        model->atoms.push_back(o);
        model->bonds.push_back(KV::Bond::create(over, o, 2));
    }
    KV::Fragment frag = model->createHydrogensFrag();
    // The table still says 4 for nitrogen, so the three hydrogens of the lone nitrogen come from
    // the nitrogen rule, not from the table.
    EXPECT_EQ(el("N")->valence, 4u);
    EXPECT_EQ(hydrogensFor(a[0], frag), 3u); // lone nitrogen
    EXPECT_EQ(hydrogensFor(a[1], frag), 2u); // C=N
    EXPECT_EQ(hydrogensFor(a[2], frag), 1u); // N=C
    EXPECT_EQ(hydrogensFor(a[3], frag), 0u); // O=C
    EXPECT_EQ(hydrogensFor(a[4], frag), 2u);
    EXPECT_EQ(hydrogensFor(a[5], frag) + hydrogensFor(a[6], frag) + hydrogensFor(a[7], frag), 0u);
    // Free valence 4 - 6 is negative; no hydrogens are proposed rather than a negative or wrapped
    // count.
    EXPECT_EQ(hydrogensFor(over, frag), 0u);
    EXPECT_EQ(frag.first.size(), 8u);
}

TEST_F(Hydrogens, EachCallDrawsNewPositions) {
    build({"C", "C"}, {{0, 1, 2}});
    KV::Fragment first = model->createHydrogensFrag();
    KV::Fragment second = model->createHydrogensFrag();
    ASSERT_EQ(first.first.size(), 4u);
    ASSERT_EQ(second.first.size(), 4u);
    // Ethene gives 4 - 2 = 2 per carbon; a second call makes new atom objects at new random
    // positions instead of handing back the first set.
    EXPECT_NE(first.first[0]->position, second.first[0]->position);
    EXPECT_NE(first.first[0], second.first[0]);
}

TEST_F(Hydrogens, TablesWithoutHydrogenOrCarbon) {
    // Element lines read name, radius, a hexadecimal number, valence and mass; with no H in the
    // table nothing is proposed, even for a carbon with four free valences.
    auto noH = kvtest::modelFromText("Element C 1.7 0 4 12\nElement O 1.5 0 2 16\n", settings);
    noH->addAtom(noH->findElementByName("C"), {0, 0, 0});
    KV::Fragment frag = noH->createHydrogensFrag();
    EXPECT_TRUE(frag.first.empty() && frag.second.empty());

    // X has valence 4 but is not named C, so the total of 2 is oxygen's alone; carbon is picked
    // out by its name, not by its valence.
    auto noC = kvtest::modelFromText("Element X 1.7 0 4 12\nElement H 1 0 1 1\n"
                                     "Element O 1.5 0 2 16\n",
                                     settings);
    noC->addAtom(noC->findElementByName("X"), {0, 0, 0});
    noC->addAtom(noC->findElementByName("O"), {0, 0, 0});
    EXPECT_EQ(noC->createHydrogensFrag().first.size(), 2u);
}

// Charged carbon, nitrogen and oxygen take the hydrogens of the neutral atom with as many
// electrons; an element from outside the configuration its usual valence, a metal none; other
// configured elements still none.
TEST_F(Hydrogens, ChargesAndElementsOutsideTheConfiguration) {
    // Worked from the rule above: N+ matches neutral carbon and takes 4, 3 beside a methyl; N-
    // matches oxygen and takes 2; O- takes 1, 0 beside a methyl; O+ matches nitrogen and takes 3;
    // C+ and C- both take 3; Se takes 2 less one per bond and none at -2; Ge takes 4.
    struct Case {
        const char* what;
        const char* element;
        int32_t charge;
        size_t bonds; // single bonds to carbons that are given their own hydrogens
        size_t hydrogens;
    } cases[] = {
        {"ammonium", "N", 1, 0, 4},
        {"methylammonium", "N", 1, 1, 3},
        {"amide anion", "N", -1, 0, 2},
        {"hydroxide", "O", -1, 0, 1},
        {"methoxide", "O", -1, 1, 0},
        {"hydronium", "O", 1, 0, 3},
        {"methyl cation", "C", 1, 0, 3},
        {"methyl anion", "C", -1, 0, 3},
        {"neutral sulfur as before", "S", 0, 0, 0},
        {"charged sulfur as before", "S", -1, 0, 0},
        {"hydrogen selenide", "Se", 0, 0, 2},
        {"methaneselenol", "Se", 0, 1, 1},
        {"selenide", "Se", -2, 0, 0},
        {"germane", "Ge", 0, 0, 4},
        {"copper(II)", "Cu", 2, 0, 0},
        {"copper", "Cu", 0, 0, 0},
        {"sodium cation", "Na", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->clear();
        KV::AtomPtr atom = KV::Atom::create(model->findAnyElement(c.element), {0, 0, 0});
        atom->charge = c.charge;
        ASSERT_TRUE(model->addAtom(atom));
        for (size_t i = 0; i < c.bonds; ++i) {
            KV::AtomPtr carbon = KV::Atom::create(el("C"), {float(i) + 1.0f, 0, 0});
            ASSERT_TRUE(model->addAtom(carbon));
            ASSERT_TRUE(model->addBond(atom, carbon));
        }
        KV::Fragment frag = model->createHydrogensFrag();
        EXPECT_EQ(hydrogensFor(atom, frag), c.hydrogens);
        // Each bonded carbon has 4 - 1 = 3 free valences and gets its own three; methylammonium
        // expects 3 + 3 = 6.
        EXPECT_EQ(frag.first.size(), c.hydrogens + 3 * c.bonds);
        // The bond rule lets every proposed hydrogen in (hydronium's third bond too).
        const size_t proposed = frag.second.size();
        model->addFrag(std::move(frag), false);
        EXPECT_EQ(model->bonds.size(), c.bonds + proposed);
    }
}

// A plain transcription: the model's own bond queries per atom, one ball draw per hydrogen.
KV::Fragment plainHydrogens(const KV::Model& m) {
    KV::Fragment frag;
    const KV::ElementPtr h = m.findElementByName("H");
    const KV::ElementPtr n = m.findElementByName("N");
    for (const KV::AtomPtr& atom : m.atoms) {
        if (atom->element != m.findElementByName("C") && atom->element != n &&
            atom->element != m.findElementByName("O"))
            continue;
        int target = atom->element == n ? 3 : int(atom->element->valence);
        int sum = 0;
        for (const KV::BondPtr& b : m.findBonds(atom))
            sum += b->order;
        // When the order sum exceeds the target, target - sum is negative and the loop runs zero
        // times; a carbon with orders 2 and 1 gets 4 - 3 = 1.
        for (int i = 0; i < target - sum; ++i) {
            KV::AtomPtr hydrogen = KV::Atom::create(h, atom->position + glm::ballRand(1.0f));
            frag.first.push_back(hydrogen);
            frag.second.push_back(KV::Bond::create(atom, hydrogen, 1));
        }
    }
    return frag;
}

TEST_F(Hydrogens, BitIdenticalToAPlainTranscription) {
    std::mt19937 rng(11);
    const char* names[] = {"C", "C", "C", "N", "O", "S", "H"};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        model->clear();
        KV::AtomVector atoms;
        for (int i = 0, n = int(rng() % 40) + 1; i < n; ++i) {
            // C appears three times among seven names, so carbons are the likeliest pick; S and H
            // are there as atoms that get no hydrogens.
            atoms.push_back(KV::Atom::create(el(names[rng() % 7]),
                                             {float(rng() % 1000) / 7.0f, float(i), -3.25f}));
            model->addAtom(atoms.back());
        }
        // Both ends may be the same atom or an already bonded pair, and orders run from 1 to 3.
        for (int i = 0; i < 60; ++i) // refused bonds are simply not there
            model->addBond(atoms[rng() % atoms.size()], atoms[rng() % atoms.size()],
                           int32_t(rng() % 3) + 1);
        const unsigned seed = unsigned(rng());
        // Both versions start from the same std::rand seed; next is the value that follows the
        // reference's draws.
        std::srand(seed);
        KV::Fragment expected = plainHydrogens(*model);
        const int next = std::rand();
        std::srand(seed);
        KV::Fragment got = model->createHydrogensFrag();
        // Had createHydrogensFrag drawn more or fewer random numbers than the reference, this
        // value would differ from next.
        EXPECT_EQ(std::rand(), next) << "the same number of draws";
        ASSERT_EQ(got.first.size(), expected.first.size());
        for (size_t i = 0; i < got.first.size(); ++i) {
            // memcmp compares the raw bytes of each vec3, so positions must be bit-identical, not
            // merely close.
            EXPECT_EQ(std::memcmp(&got.first[i]->position, &expected.first[i]->position,
                                  sizeof(glm::vec3)),
                      0);
            EXPECT_EQ(got.second[i]->atom1, expected.second[i]->atom1);
        }
    }
}

TEST_F(Hydrogens, OutOfPlaneOnlyForTrigonalCarbon) {
    // C0 has three neighbours, C1 two, C4 four; N6 has three.
    KV::AtomVector a =
        build({"C", "C", "H", "H", "C", "O", "N", "C", "C", "C", "H", "H", "H"}, {{0, 1, 2},
                                                                                  {0, 2, 1},
                                                                                  {0, 3, 1},
                                                                                  {1, 4, 1},
                                                                                  {4, 10, 1},
                                                                                  {4, 11, 1},
                                                                                  {4, 12, 1},
                                                                                  {6, 7, 1},
                                                                                  {6, 8, 1},
                                                                                  {6, 9, 1}});
    // Of these atoms only C0, a carbon with exactly three neighbours, is expected true; N6 also
    // has three and is refused, and O5 has no bonds.
    EXPECT_TRUE(model->needsOutOfPlane(a[0]));
    EXPECT_FALSE(model->needsOutOfPlane(a[1]));
    EXPECT_FALSE(model->needsOutOfPlane(a[4]));
    EXPECT_FALSE(model->needsOutOfPlane(a[6]));
    EXPECT_FALSE(model->needsOutOfPlane(a[5]));
}

TEST_F(Hydrogens, NitrogenDirectionCounts) {
    // 0: N=C and N-C; 2: amine; 6: N in a five-membered ring with a double bond and one
    // substituent; 11: N with orders 2, 1, 1; 15: N without bonds.
    KV::AtomVector a =
        build({"N", "C", "N", "C", "C", "C", "N", "C", "C", "C", "C", "N", "C", "C", "C", "N", "C"},
              {{0, 1, 2},
               {1, 2, 1},
               {2, 3, 1},
               {2, 4, 1},
               {0, 5, 1},
               {6, 7, 1},
               {7, 8, 2},
               {8, 9, 1},
               {9, 10, 1},
               {10, 6, 1},
               {6, 16, 1},
               {11, 12, 2},
               {11, 13, 1},
               {11, 14, 1}});
    // Two neighbours with a C=N double bond come back as three.
    EXPECT_EQ(model->getNBondsForNitrogen(2, a[0]), 3);
    // The amine's three single bonds come back as four.
    EXPECT_EQ(model->getNBondsForNitrogen(3, a[2]), 4);
    // Also three single bonds, but this nitrogen sits in a five-membered ring with a double bond,
    // and the count stays three.
    EXPECT_EQ(model->getNBondsForNitrogen(3, a[6]), 3);
    // With a double bond among its three bonds, the count stays three.
    EXPECT_EQ(model->getNBondsForNitrogen(3, a[11]), 3);
    EXPECT_EQ(model->getNBondsForNitrogen(4, a[11]), 4);
    // Without bonds, 2 and 3 are both returned unchanged.
    EXPECT_EQ(model->getNBondsForNitrogen(2, a[15]), 2);
    EXPECT_EQ(model->getNBondsForNitrogen(3, a[15]), 3);
    EXPECT_EQ(model->getNBondsForNitrogen(4, a[2]), 4) << "other counts stay";
}

TEST_F(Hydrogens, RingsOfThreeToSixWithADoubleBond) {
    struct Case {
        size_t size;
        bool withDouble;
        bool found;
    } cases[] = {{3, true, true},  {4, true, true},  {5, true, true},   {6, true, true},
                 {7, true, false}, {8, true, false}, {6, false, false}, {3, false, false}};
    // Rings of three to six bonds with a double bond are found; seven and eight are not, nor the
    // rings of six and three without one.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.withDouble ? " with" : " without"));
        model->clear();
        KV::AtomVector r = ring(c.size, c.withDouble);
        // Every ring atom is checked, not just the two on the double bond: in a six-ring with 0-1
        // double, atom 3 must be found too.
        for (const KV::AtomPtr& atom : r)
            EXPECT_EQ(model->cycleWithDoubleBond(atom), c.found);
    }
    // A triple bond does not count.
    model->clear();
    KV::AtomVector r = build({"C", "C", "C", "C", "C", "C"},
                             {{0, 1, 3}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}});
    EXPECT_FALSE(model->cycleWithDoubleBond(r[0]));
}

// cycleWithDoubleBond walks prepared bond lists; it must agree with the walk of tryNextBond.
TEST_F(Hydrogens, RingSearchAgreesWithTheBondByBondWalk) {
    std::mt19937 rng(5);
    size_t found = 0, total = 0;
    for (int round = 0; round < 40; ++round) {
        model->clear();
        KV::AtomVector atoms;
        const size_t n = 4 + rng() % 14;
        for (size_t i = 0; i < n; ++i) {
            atoms.push_back(KV::Atom::create(el(i % 5 == 0 ? "N" : "C"), {}));
            model->addAtom(atoms.back());
        }
        // 2n random bonds of order 1 or 2 among 4 to 17 atoms, every fifth of them (indexes 0, 5,
        // 10, 15) nitrogen; whatever addBond refuses is simply absent.
        for (size_t i = 0; i < n * 2; ++i)
            model->addBond(atoms[rng() % n], atoms[rng() % n], int32_t(rng() % 2) + 1);
        for (const KV::AtomPtr& a : atoms) {
            bool plain = false;
            // The reference answer: a walk that starts from a along any of its bonds, with {} as
            // the last argument; || stops at the first success.
            for (const KV::BondPtr& b : model->findBonds(a))
                plain = plain || model->tryNextBond(a, a, b, {});
            EXPECT_EQ(model->cycleWithDoubleBond(a), plain) << "round " << round;
            found += plain;
            ++total;
        }
    }
    // The found count must lie strictly between a tenth of the atoms and all of them, so the
    // random graphs exercise both answers.
    EXPECT_GT(found, total / 10);
    EXPECT_LT(found, total);
}

// The walk only refuses to turn straight back, so a substituent of a three-membered ring lies
// on a closed walk through the ring; one of a five-membered ring does not (seven bonds).
TEST_F(Hydrogens, SubstituentsOfSmallRings) {
    KV::AtomVector cyclopropene =
        build({"N", "C", "C", "C"}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {3, 1, 1}});
    // N-C1-C2=C3-C1-N is five bonds, short enough to count.
    EXPECT_TRUE(model->cycleWithDoubleBond(cyclopropene[0]));
    model->clear();
    KV::AtomVector cyclopentadiene =
        build({"N", "C", "C", "C", "C", "C"},
              {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {5, 1, 1}});
    EXPECT_FALSE(model->cycleWithDoubleBond(cyclopentadiene[0]));
    EXPECT_TRUE(model->cycleWithDoubleBond(cyclopentadiene[1]));
    // A four-membered ring: one bond out and back is four plus two bonds.
    model->clear();
    KV::AtomVector cyclobutene =
        build({"N", "C", "C", "C", "C"}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 1, 1}});
    EXPECT_TRUE(model->cycleWithDoubleBond(cyclobutene[0]));
}

TEST_F(Hydrogens, ConjugatedBondPrefersCarbonThenOthersThenHydrogen) {
    // Propene with its hydrogens: the bond to the methyl carbon.
    KV::AtomVector p = build(
        {"C", "C", "C", "H", "H", "H", "H", "H", "H"},
        {{0, 1, 2}, {0, 3, 1}, {1, 2, 1}, {0, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}, {2, 8, 1}});
    // Bonds are kept in addition order: [0] C0=C1, [1] C0-H3, [2] C1-C2; the C-C bond wins
    // although a C-H bond comes earlier.
    EXPECT_EQ(model->findConjugatedBond(model->bonds[0]), model->bonds[2]);
    // From a bond given the other way round, the same answer.
    EXPECT_EQ(model->findConjugatedBond(KV::Bond::create(p[1], p[0], 2)), model->bonds[2]);

    // Formaldehyde: the later C-H bond.
    model->clear();
    build({"C", "O", "H", "H"}, {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}});
    EXPECT_EQ(model->findConjugatedBond(model->bonds[0]), model->bonds[2]);

    // Vinyl alcohol: the C-O bond wins over the hydrogens; an isolated bond has none.
    model->clear();
    build({"C", "C", "O", "H", "C", "C"}, {{0, 1, 2}, {0, 3, 1}, {1, 2, 1}, {4, 5, 3}});
    // Bonds: [0] C0=C1, [1] C0-H3, [2] C1-O2, [3] C4≡C5; the C-O bond is chosen over C0-H3.
    EXPECT_EQ(model->findConjugatedBond(model->bonds[0]), model->bonds[2]);
    // C4≡C5 shares no atom with any other bond, so there is nothing to return.
    EXPECT_EQ(model->findConjugatedBond(model->bonds[3]), nullptr);
}

} // namespace
