// The fragment <-> RDKit bridge: elements, orders, positions and what the model cannot keep.
#include <memory>

#include <GraphMol/Conformer.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <gtest/gtest.h>

#include "chem/Bridge.h"
#include "model/Model.h"

namespace {

std::unique_ptr<KV::Model> programModel(const KV::Settings& settings) {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       settings);
}

// C=O with a C-Cl and a C-H: formaldehyde with one hydrogen replaced, spread over three axes.
KV::Fragment formylChloride(const KV::Model& m) {
    // Chlorine is looked up by its configured name "CL", yet RDKit must still receive atomic
    // number 17 for it.
    auto c = KV::Atom::create(m.findElementByName("C"), {0.0f, 0.0f, 0.0f});
    auto o = KV::Atom::create(m.findElementByName("O"), {1.21f, 0.0f, 0.0f});
    // Cl and H leave the z = 0 plane, so the four atoms are not coplanar and the round trip must
    // report flat as false.
    auto cl = KV::Atom::create(m.findElementByName("CL"), {-0.8f, 1.5f, 0.25f});
    auto h = KV::Atom::create(m.findElementByName("H"), {-0.5f, -0.9f, -0.125f});
    // Every bond has the carbon as atom1, which the round-trip test relies on when it checks atom1
    // of each returned bond.
    return {{c, o, cl, h},
            {KV::Bond::create(c, o, 2), KV::Bond::create(c, cl, 1), KV::Bond::create(c, h, 1)}};
}

// With sanitize false the graph is kept as written, aromatic bond flags and unusual valences
// included, which the kekulization and refused-bond tests need. A parse failure is recorded
// against the test together with the SMILES text.
std::unique_ptr<RDKit::RWMol> fromSmiles(const std::string& smiles, bool sanitize = true) {
    std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles, 0, sanitize));
    EXPECT_TRUE(mol) << smiles;
    return mol;
}

TEST(Bridge, FragmentToRDKitKeepsOrderElementsBondsAndPositions) {
    KV::Settings settings;
    auto model = programModel(settings);
    KV::Fragment frag = formylChloride(*model);
    auto mol = KV::Chem::toRDKit(frag);

    ASSERT_EQ(mol->getNumAtoms(), 4u);
    // RDKit atom i must be fragment atom i, so the expected atomic numbers follow the order C, O,
    // Cl, H.
    const int numbers[] = {6, 8, 17, 1};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(mol->getAtomWithIdx(i)->getAtomicNum(), numbers[i]);
        // getTotalNumHs counts hydrogens held as counts on an atom, not bonded hydrogen atoms, so
        // the carbon's explicit H neighbour gives 0 here as well.
        EXPECT_EQ(mol->getAtomWithIdx(i)->getTotalNumHs(), 0u) << "no implicit hydrogens";
        const RDGeom::Point3D& p = mol->getConformer().getAtomPos(i);
        // The conformer holds doubles; comparing after narrowing back to float checks that the
        // positions lost nothing on the way in.
        EXPECT_FLOAT_EQ(float(p.x), frag.first[i]->position.x);
        EXPECT_FLOAT_EQ(float(p.y), frag.first[i]->position.y);
        EXPECT_FLOAT_EQ(float(p.z), frag.first[i]->position.z);
    }
    ASSERT_EQ(mol->getNumBonds(), 3u);
    EXPECT_EQ(mol->getBondBetweenAtoms(0, 1)->getBondType(), RDKit::Bond::DOUBLE);
    EXPECT_EQ(mol->getBondBetweenAtoms(0, 2)->getBondType(), RDKit::Bond::SINGLE);
    EXPECT_TRUE(mol->getConformer().is3D());
}

TEST(Bridge, RoundTripGivesTheSameAtomsAndBonds) {
    KV::Settings settings;
    auto model = programModel(settings);
    KV::Fragment frag = formylChloride(*model);
    auto mol = KV::Chem::toRDKit(frag);
    // The result carries the new fragment together with flags for what could not be kept.
    KV::Chem::Conversion back = KV::Chem::fromRDKit(*mol, *model);

    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.refusedBonds, 0u);
    EXPECT_FALSE(back.flat);
    EXPECT_FALSE(back.hadCharges || back.hadIsotopes || back.hadStereo || back.noCoordinates);
    ASSERT_EQ(back.fragment.first.size(), frag.first.size());
    for (size_t i = 0; i < frag.first.size(); ++i) {
        EXPECT_EQ(back.fragment.first[i]->element, frag.first[i]->element);
        EXPECT_EQ(back.fragment.first[i]->position, frag.first[i]->position);
        // Pointers are compared: fromRDKit must create fresh atoms rather than hand back the ones
        // toRDKit was given.
        EXPECT_NE(back.fragment.first[i], frag.first[i]) << "new atoms";
    }
    ASSERT_EQ(back.fragment.second.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.fragment.second[i]->order, frag.second[i]->order);
        // All three bonds start at the carbon, so atom1 must be the new fragment's carbon, not the
        // old one.
        EXPECT_EQ(back.fragment.second[i]->atom1, back.fragment.first[0]);
    }
}

TEST(Bridge, BondsOutsideTheFragmentAreLeftOut) {
    KV::Settings settings;
    auto model = programModel(settings);
    KV::Fragment frag = formylChloride(*model);
    auto stranger = KV::Atom::create(model->findElementByName("H"), {5.0f, 0.0f, 0.0f});
    // The bond joins a fragment atom to an atom outside frag.first, so toRDKit must drop it and
    // keep the count at 3.
    frag.second.push_back(KV::Bond::create(frag.first[1], stranger, 1));
    EXPECT_EQ(KV::Chem::toRDKit(frag)->getNumBonds(), 3u);
}

TEST(Bridge, ElementNameThatIsNoSymbolIsRefused) {
    auto odd = KV::Element::create("Qq", 1.0f, 0, 1, 1.0f);
    KV::Fragment frag{{KV::Atom::create(odd, {0, 0, 0})}, {}};
    try {
        // "Qq" is no element symbol, so toRDKit throws BridgeError instead of returning, and the
        // message must name the element.
        KV::Chem::toRDKit(frag);
        FAIL() << "no error";
    } catch (const KV::Chem::BridgeError& e) {
        EXPECT_NE(std::string(e.what()).find("Qq"), std::string::npos);
    }
}

TEST(Bridge, AtomsOfNoElementRefuseTheWholeMolecule) {
    KV::Settings settings;
    auto model = programModel(settings);
    // Both "*" dummy atoms have no element, while Xe is accepted, so "*" is listed once and
    // nothing else appears in unknownElements.
    auto mol = fromSmiles("*C([Xe])C*");
    KV::Chem::Conversion c = KV::Chem::fromRDKit(*mol, *model);
    EXPECT_FALSE(c.ok());
    EXPECT_EQ(c.unknownElements, (std::vector<std::string>{"*"}));
    // A refusal builds no partial fragment: both atoms and bonds stay empty.
    EXPECT_TRUE(c.fragment.first.empty());
    EXPECT_TRUE(c.fragment.second.empty());
    // Two names are joined with "and"; with three, commas separate all but the last pair.
    EXPECT_EQ(KV::Chem::joinNames({"U", "Xe"}), "U and Xe");
    EXPECT_EQ(KV::Chem::joinNames({"Fe", "U", "Xe"}), "Fe, U and Xe");
}

// Elements beyond the configuration come from the periodic table, shared with the model; formal
// charges travel both ways.
TEST(Bridge, EveryElementAndFormalChargeCrossesBothWays) {
    KV::Settings settings;
    auto model = programModel(settings);
    auto mol = fromSmiles("[U]C([Xe])[Se-].[Cu+2].[O-]S(=O)(=O)[O-].C[N+](C)(C)C", false);
    KV::Chem::Conversion c = KV::Chem::fromRDKit(*mol, *model);
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_TRUE(c.hadCharges);
    ASSERT_EQ(c.fragment.first.size(), mol->getNumAtoms());
    for (const RDKit::Atom* atom : mol->atoms()) {
        const KV::AtomPtr& a = c.fragment.first[atom->getIdx()];
        // Each atom's element must match the model's element for RDKit's atomic number, whether or
        // not the configuration lists it.
        EXPECT_EQ(a->element, model->elementByNumber(atom->getAtomicNum())) << atom->getSymbol();
        EXPECT_EQ(a->charge, atom->getFormalCharge()) << atom->getSymbol();
    }
    EXPECT_EQ(c.fragment.first[0]->element, model->findAnyElement("U"));
    // A configured element resolves to the configured entry, not to the periodic-table one.
    EXPECT_EQ(c.fragment.first[1]->element, model->findElementByName("C")) << "configured";

    // Converting back must restore each atomic number and formal charge at the same index.
    auto back = KV::Chem::toRDKit(c.fragment);
    for (const RDKit::Atom* atom : back->atoms()) {
        EXPECT_EQ(atom->getAtomicNum(), mol->getAtomWithIdx(atom->getIdx())->getAtomicNum());
        EXPECT_EQ(atom->getFormalCharge(), mol->getAtomWithIdx(atom->getIdx())->getFormalCharge());
    }

    // A charge beyond what an atom can carry refuses the molecule with the number.
    auto wild = fromSmiles("[C+9]", false);
    // +9 on carbon exceeds what the atom can carry, so the whole molecule is refused, the error
    // shows 9 and the fragment stays empty.
    KV::Chem::Conversion refused = KV::Chem::fromRDKit(*wild, *model);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("9"), std::string::npos) << refused.error;
    EXPECT_TRUE(refused.fragment.first.empty());
}

TEST(Bridge, AromaticRingsAreKekulized) {
    KV::Settings settings;
    auto model = programModel(settings);
    // Unsanitised: the bonds stay aromatic, as a file reader would hand them over.
    auto mol = fromSmiles("c1ccncc1", false);
    KV::Chem::Conversion c = KV::Chem::fromRDKit(*mol, *model);
    ASSERT_TRUE(c.ok()) << c.error;
    // SMILES has no coordinates, which the conversion reports rather than refuses.
    EXPECT_TRUE(c.noCoordinates);
    ASSERT_EQ(c.fragment.second.size(), 6u);
    int doubles = 0;
    for (const auto& b : c.fragment.second)
        doubles += b->order == 2;
    // Pyridine's six aromatic bonds must come out as three doubles and three singles.
    EXPECT_EQ(doubles, 3);
    EXPECT_EQ(c.refusedBonds, 0u);

    // A five-membered all-aromatic carbon ring has no Kekulé form, so conversion fails with a
    // message and returns an empty fragment.
    auto broken = fromSmiles("c1cccc1", false);
    KV::Chem::Conversion bad = KV::Chem::fromRDKit(*broken, *model);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error.empty());
    EXPECT_TRUE(bad.fragment.first.empty());
}

TEST(Bridge, WhatTheModelCannotKeepIsReported) {
    KV::Settings settings;
    auto model = programModel(settings);
    // One SMILES with the flags it should raise and the number of bonds it should lose.
    struct Case {
        const char* smiles;
        bool charges, isotopes, stereo;
        size_t refused;
    } cases[] = {
        {"C[N+](C)(C)C", true, false, false, 0},
        {"[13CH4]", false, true, false, 0},
        {"C[C@H](O)Cl", false, false, true, 0},
        {"C/C=C/C", false, false, true, 0},
        // The valence of hydrogen allows one bond; O-Cl is not listed for order 2.
        {"C[H]C", false, false, false, 1},
        {"O=Cl", false, false, false, 1},
    };
    for (const Case& k : cases) {
        auto mol = fromSmiles(k.smiles, false);
        KV::Chem::Conversion c = KV::Chem::fromRDKit(*mol, *model);
        // None of these is refused: losses are reported through the flags and refusedBonds while
        // conversion still succeeds.
        EXPECT_TRUE(c.ok()) << k.smiles;
        EXPECT_EQ(c.hadCharges, k.charges) << k.smiles;
        EXPECT_EQ(c.hadIsotopes, k.isotopes) << k.smiles;
        EXPECT_EQ(c.hadStereo, k.stereo) << k.smiles;
        EXPECT_EQ(c.refusedBonds, k.refused) << k.smiles;
    }
}

TEST(Bridge, FlatMoleculesAreNoticed) {
    KV::Settings settings;
    auto model = programModel(settings);
    KV::Fragment frag = formylChloride(*model);
    for (auto& a : frag.first)
        a->position.z = 1.5f;
    EXPECT_TRUE(KV::Chem::fromRDKit(*KV::Chem::toRDKit(frag), *model).flat);
}

} // namespace
