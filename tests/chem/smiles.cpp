// SMILES strings and MOL blocks in, canonical SMILES out.
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string>

#include <set>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem/Bridge.h"
#include "chem/Smiles.h"
#include "model/Model.h"

namespace {

// Each fixture builds its model from the source tree's resources folder, so the element names and
// data the tests use are the program's own.
std::unique_ptr<KV::Model> programModel(const KV::Settings& settings) {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       settings);
}

// Element names come out in std::map order, which is byte order, not the Hill system:
// chlorobenzoic acid gives C, Cl, H, O, i.e. "C7ClH5O2". A count of 1 is left out.
std::string formula(const KV::Fragment& f) {
    std::map<std::string, int> counts;
    for (const KV::AtomPtr& a : f.first)
        ++counts[a->element->name];
    std::string text;
    for (const auto& [name, n] : counts)
        text += name + (n > 1 ? std::to_string(n) : "");
    return text;
}

// Bond order to number of bonds; ethene gives {1: 4, 2: 1}, four C-H bonds and one C=C.
std::map<int, int> bondOrders(const KV::Fragment& f) {
    std::map<int, int> counts;
    for (const KV::BondPtr& b : f.second)
        ++counts[b->order];
    return counts;
}

// gtest builds a new fixture for each test, so no test sees another's model.
class Smiles : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = programModel(settings);
};

TEST_F(Smiles, BuildsHydrogenatedMoleculesWithTheirBonds) {
    struct Case {
        const char* smiles;
        const char* formula;
        // Hydrogens are explicit atoms, so their bonds are counted: ethanol has C-C, C-O, five C-H
        // and O-H, which is 8 single bonds.
        std::map<int, int> orders; // bond order -> count
    };
    // Benzene is expected with three double and nine single bonds, so aromatic rings are stored in
    // alternating Kekulé form. The acetone case shows that surrounding spaces and a trailing name
    // are accepted. "CCO.O" keeps both parts in one fragment, 8 + 2 = 10 single bonds.
    const Case cases[] = {
        {"CCO", "C2H6O", {{1, 8}}},
        {"C=C", "C2H4", {{1, 4}, {2, 1}}},
        {"C#N", "CHN", {{1, 1}, {3, 1}}},
        {"c1ccccc1", "C6H6", {{1, 9}, {2, 3}}},
        {"OC(=O)c1ccccc1Cl", "C7ClH5O2", {{1, 11}, {2, 4}}},
        {"  CC(C)=O  acetone", "C3H6O", {{1, 8}, {2, 1}}},
        {"[H][H]", "H2", {{1, 1}}},
        {"C[Si](C)(C)C", "C4H12Si", {{1, 16}}},
        {"CS(=O)(=O)O", "CH4O3S", {{1, 6}, {2, 2}}},
        {"CCO.O", "C2H8O2", {{1, 10}}},
    };
    for (const Case& c : cases) {
        KV::Chem::Built built = KV::Chem::smilesTo3D(c.smiles, *model);
        ASSERT_TRUE(built.ok()) << c.smiles << ": " << built.error;
        EXPECT_EQ(formula(built.fragment), c.formula) << c.smiles;
        EXPECT_EQ(bondOrders(built.fragment), c.orders) << c.smiles;
    }
}

TEST_F(Smiles, GeometryIsThreeDimensionalRelaxedAndRepeatable) {
    // Two separate builds from the same string must give bit-identical positions, because
    // EXPECT_EQ compares floats exactly.
    KV::Chem::Built a = KV::Chem::smilesTo3D("CC", *model);
    KV::Chem::Built b = KV::Chem::smilesTo3D("CC", *model);
    ASSERT_TRUE(a.ok());
    // Ethane: 2 carbons and 6 hydrogens.
    ASSERT_EQ(a.fragment.first.size(), 8u);
    for (size_t i = 0; i < a.fragment.first.size(); ++i)
        EXPECT_EQ(a.fragment.first[i]->position, b.fragment.first[i]->position) << i;
    // Relaxed with MMFF94: the C-C bond of ethane is close to 1.51 angstrom, C-H to 1.09, and the
    // molecule sits around the origin.
    glm::vec3 sum(0.0f);
    // The centroid of all eight atoms must lie within 1e-4 of the origin.
    for (const KV::AtomPtr& atom : a.fragment.first)
        sum += atom->position;
    EXPECT_LT(glm::length(sum / 8.0f), 1e-4f);
    for (const KV::BondPtr& bond : a.fragment.second) {
        const float length = glm::length(bond->atom1->position - bond->atom2->position);
        // Ethane has only C-C and C-H bonds, so a bond with the same element at both ends is the
        // C-C bond.
        const bool cc = bond->atom1->element == bond->atom2->element;
        EXPECT_NEAR(length, cc ? 1.51f : 1.09f, 0.02f);
    }
    // Not flat.
    std::set<float> zs;
    for (const KV::AtomPtr& atom : a.fragment.first)
        zs.insert(atom->position.z);
    EXPECT_GT(zs.size(), 2u);
}

TEST_F(Smiles, RefusesWhatCannotBeBuiltWithAReason) {
    struct Case {
        const char* smiles;
        const char* reasonPart;
    };
    // Reasons are matched by substring. "C1CC" leaves a ring open, "C(C)(C)(C)(C)C" gives one
    // carbon five neighbours, and "*C" has a dummy atom with no element.
    const Case cases[] = {
        {"", "empty"},
        {"   ", "empty"},
        {"C1CC", "not a SMILES string"},
        {"hello", "not a SMILES string"},
        {"C(C", "not a SMILES string"},
        {"C(C)(C)(C)(C)C", "valence"},
        {"*C", "no element"},
        {"[Cl][Cl]=O", "valence"},
    };
    for (const Case& c : cases) {
        KV::Chem::Built built = KV::Chem::smilesTo3D(c.smiles, *model);
        EXPECT_FALSE(built.ok()) << c.smiles;
        // A refusal leaves no partial atoms behind.
        EXPECT_TRUE(built.fragment.first.empty()) << c.smiles;
        EXPECT_NE(built.error.find(c.reasonPart), std::string::npos)
            << c.smiles << ": " << built.error;
    }
}

TEST_F(Smiles, StopBeforeTheWorkGivesNothing) {
    // The stop flag is already set when the call begins, so no build work is done and the result
    // is marked as stopped.
    std::atomic<bool> stop{true};
    KV::Chem::Built built = KV::Chem::smilesTo3D("CCCCCCCC", *model, &stop);
    EXPECT_TRUE(built.stopped);
    EXPECT_FALSE(built.ok());
    EXPECT_TRUE(built.fragment.first.empty());
}

TEST_F(Smiles, MolBlocksKeepTheirCoordinatesOrAreEmbedded) {
    // Water in 3D with its hydrogens; formaldehyde as a flat drawing without them.
    const std::string water = "water\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.1173 O   0  0\n"
                              "    0.0000    0.7572   -0.4692 H   0  0\n"
                              "    0.0000   -0.7572   -0.4692 H   0  0\n"
                              "  1  2  1  0\n  1  3  1  0\nM  END\n";
    // The three-line header, counts line and "M  END" mark the text as a MOL block.
    ASSERT_TRUE(KV::Chem::looksLikeMolBlock(water));
    KV::Chem::Parsed parsed = KV::Chem::parseMolBlock(water);
    ASSERT_TRUE(parsed.molecule) << parsed.error;
    EXPECT_TRUE(parsed.has3D);
    KV::Chem::Built built = KV::Chem::build3D(parsed, *model);
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(formula(built.fragment), "H2O");
    // Atoms 0 and 1 are the block's O and H, so this checks that order and coordinates are kept:
    // dy 0.7572 and dz 0.5865 give about 0.958, within 1e-3 of 0.9572.
    EXPECT_NEAR(glm::length(built.fragment.first[0]->position - built.fragment.first[1]->position),
                0.9572f, 1e-3f);

    const std::string formaldehyde = "\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                                     "    0.0000    0.0000    0.0000 C   0  0\n"
                                     "    1.2000    0.0000    0.0000 O   0  0\n"
                                     "  1  2  2  0\nM  END\n";
    parsed = KV::Chem::parseMolBlock(formaldehyde);
    ASSERT_TRUE(parsed.molecule) << parsed.error;
    // Every z is zero, so the drawing is treated as 2D, embedded anew, and given the two hydrogens
    // it lacks.
    EXPECT_FALSE(parsed.has3D);
    built = KV::Chem::build3D(parsed, *model);
    ASSERT_TRUE(built.ok()) << built.error;
    EXPECT_EQ(formula(built.fragment), "CH2O");

    EXPECT_FALSE(KV::Chem::looksLikeMolBlock("CCO"));
    // Having "M  END" is not enough; without a valid counts line the block does not parse.
    EXPECT_FALSE(KV::Chem::parseMolBlock("not\na\nmol block\nM  END\n").molecule);
}

// Pasted text: one line is a SMILES string, perhaps with a name; several lines are read as a MOL
// block; anything else is refused with a reason.
TEST_F(Smiles, PastedTextIsASmilesStringOrAMolBlock) {
    const std::string block = "\n\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                              "    0.0000    0.0000    0.0000 C   0  0\n"
                              "    1.2000    0.0000    0.0000 O   0  0\n"
                              "  1  2  2  0\nM  END\n";
    struct Case {
        std::string text;
        // Explicit hydrogens are counted: ethanol gives 2 C + O + 6 H = 9, and the formaldehyde
        // block gives C, O and two added H = 4.
        int atoms; // 0: refused
    };
    // Two SMILES on two lines are refused: several lines are taken as a MOL block, and this is not
    // a valid one.
    const Case cases[] = {
        {"CCO", 9},        {"  CCO ethanol\r\n", 9}, {block, 4},
        {"CCO\nCCC\n", 0}, {"hello world", 0},       {"", 0},
        {"\n\n", 0},
    };
    for (const Case& c : cases) {
        const KV::Chem::Parsed parsed = KV::Chem::parsePastedText(c.text);
        if (c.atoms == 0) {
            EXPECT_FALSE(parsed.molecule) << c.text;
            EXPECT_FALSE(parsed.error.empty()) << c.text;
        } else {
            ASSERT_TRUE(parsed.molecule) << c.text << ": " << parsed.error;
            const KV::Chem::Built built = KV::Chem::build3D(parsed, *model);
            ASSERT_TRUE(built.ok()) << c.text << ": " << built.error;
            EXPECT_EQ(built.fragment.first.size(), size_t(c.atoms)) << c.text;
        }
    }
}

// Stereocentres and double-bond geometry of the string are built into the coordinates, also for
// small molecules whose heavy atoms alone do not embed.
TEST_F(Smiles, GeometryHoldsTheStereoOfTheString) {
    for (const char* smiles :
         {"C[C@H](N)O", "C[C@@H](N)O", "O[C@H]1CC[C@@H](C)CC1", "O[C@H]1CC[C@H](C)CC1",
          "C[C@H]1CO1", "N[C@@H](C)C(=O)O", "F[C@](Cl)(Br)I", "C/C=C/C", "C/C=C\\C"}) {
        const KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        ASSERT_TRUE(built.ok()) << smiles << ": " << built.error;
        // The built fragment goes back to RDKit, its stereo is read from the 3D coordinates, and
        // its hydrogens are dropped. Its isomeric SMILES must then equal that of the input string.
        std::unique_ptr<RDKit::RWMol> mol = KV::Chem::toRDKit(built.fragment);
        RDKit::MolOps::sanitizeMol(*mol);
        RDKit::MolOps::assignStereochemistryFrom3D(*mol);
        std::unique_ptr<RDKit::ROMol> heavy(
            RDKit::MolOps::removeHs(static_cast<const RDKit::ROMol&>(*mol)));
        std::unique_ptr<RDKit::RWMol> expected(RDKit::SmilesToMol(smiles));
        EXPECT_EQ(RDKit::MolToSmiles(*heavy), RDKit::MolToSmiles(*expected)) << smiles;
    }
}

TEST_F(Smiles, WritesCanonicalSmilesOfTheHeavyAtomGraph) {
    // Round trips through the 3D builder: the model's explicit hydrogens become implicit ones,
    // alternating rings come out aromatic.
    const std::pair<const char*, const char*> cases[] = {
        {"OCC", "CCO"},
        {"C1=CC=CC=C1", "c1ccccc1"},
        {"Cn1cnc2c1c(=O)n(C)c(=O)n2C", "Cn1c(=O)c2c(ncn2C)n(C)c1=O"},
        {"C#N", "C#N"},
        {"[H][H]", "[H][H]"},
        {"O", "O"},
    };
    // Both sides pass through canonicalSmiles, so the expected string need not be in RDKit's exact
    // output form.
    for (const auto& [in, out] : cases) {
        KV::Chem::Built built = KV::Chem::smilesTo3D(in, *model);
        ASSERT_TRUE(built.ok()) << in << ": " << built.error;
        EXPECT_EQ(kvchem::canonicalSmiles(KV::Chem::toSmiles(built.fragment)),
                  kvchem::canonicalSmiles(out))
            << in;
    }
}

TEST_F(Smiles, WritesAtomsShortOfHydrogensAndUnusualValencesAsTheyAre) {
    auto C = model->findElementByName("C");
    auto H = model->findElementByName("H");
    // A lone carbon and a CH2 fragment: no hydrogens are invented.
    auto c = KV::Atom::create(C, {});
    using kvchem::canonicalSmiles;
    // A carbon with no bonds is written in brackets with no hydrogens, not as methane.
    EXPECT_EQ(canonicalSmiles(KV::Chem::toSmiles({{c}, {}})), canonicalSmiles("[C]"));
    auto h1 = KV::Atom::create(H, {1, 0, 0}), h2 = KV::Atom::create(H, {0, 1, 0});
    EXPECT_EQ(canonicalSmiles(KV::Chem::toSmiles(
                  {{c, h1, h2}, {KV::Bond::create(c, h1), KV::Bond::create(c, h2)}})),
              canonicalSmiles("[CH2]"));
    // Five bonds on a carbon: does not sanitise, still written.
    KV::Fragment five{{c}, {}};
    // Five carbon neighbours around one carbon, none with hydrogens; each neighbour is written as
    // a bare [C].
    for (int i = 0; i < 5; ++i) {
        auto other = KV::Atom::create(C, {float(i), 1, 0});
        five.first.push_back(other);
        five.second.push_back(KV::Bond::create(c, other));
    }
    EXPECT_EQ(canonicalSmiles(KV::Chem::toSmiles(five)), canonicalSmiles("[C]C([C])([C])([C])[C]"));
    // An empty fragment gives an empty string.
    EXPECT_EQ(KV::Chem::toSmiles({}), "");
}

// SMILES written from a 3D structure carry the stereo its coordinates show: every tetrahedral
// centre and every double-bond geometry.
TEST_F(Smiles, WritesTheStereoOfTheCoordinates) {
    const char* const PACLITAXEL =
        "CC1=C2[C@@]([C@]([C@H]([C@@H]3[C@]4([C@H](OC4)C[C@@H]([C@]3(C(=O)[C@@H]2OC(=O)C)C)O)"
        "OC(=O)C)OC(=O)c5ccccc5)(C[C@@H]1OC(=O)[C@H](O)[C@@H](NC(=O)c6ccccc6)c7ccccc7)O)(C)C";
    for (const char* smiles :
         {"C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", "C/C=C/C", "C/C=C\\C", "F/C=C/Cl",
          "O[C@H]1CC[C@@H](C)CC1", "O[C@H]1CC[C@H](C)CC1", "C/C=C/C=C\\C(=O)[O-]", PACLITAXEL}) {
        const KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        ASSERT_TRUE(built.ok()) << smiles << ": " << built.error;
        const std::string written = KV::Chem::toSmiles(built.fragment);
        EXPECT_EQ(kvchem::canonicalSmiles(written), kvchem::canonicalSmiles(smiles)) << smiles;
        // This compares pointers, not text; it holds only for the loop item taken from the
        // PACLITAXEL constant itself.
        if (smiles == PACLITAXEL) {
            size_t centres = 0;
            // Counts stereo marks with "@@" counted once: at "[C@@H]" the index skips the second
            // '@', so the centre adds 1, not 2.
            for (size_t at = written.find('@'); at != std::string::npos;
                 at = written.find('@', at + 1)) {
                ++centres;
                at += written[at + 1] == '@';
            }
            // All 11 tetrahedral centres of the input string must survive the round trip.
            EXPECT_EQ(centres, 11u) << written;
        }
    }
    // A drawing in one plane: no handedness, but the sides of a double bond.
    auto C = model->findElementByName("C"), Cl = model->findElementByName("Cl");
    // The two Cl atoms are both at y = 1.4 and the two H atoms both at y = -0.9, so the chlorines
    // share a side of the double bond (cis); every z is 0.
    auto c1 = KV::Atom::create(C, {0, 0, 0}), c2 = KV::Atom::create(C, {1.34f, 0, 0});
    auto a = KV::Atom::create(Cl, {-0.9f, 1.4f, 0}), b = KV::Atom::create(Cl, {2.24f, 1.4f, 0});
    auto h1 = KV::Atom::create(model->findElementByName("H"), {-0.5f, -0.9f, 0});
    auto h2 = KV::Atom::create(model->findElementByName("H"), {1.84f, -0.9f, 0});
    const KV::Fragment cis{{c1, c2, a, b, h1, h2},
                           {KV::Bond::create(c1, c2, 2), KV::Bond::create(c1, a),
                            KV::Bond::create(c2, b), KV::Bond::create(c1, h1),
                            KV::Bond::create(c2, h2)}};
    EXPECT_EQ(kvchem::canonicalSmiles(KV::Chem::toSmiles(cis)),
              kvchem::canonicalSmiles("Cl/C=C\\Cl"));
}

// Charged molecules, salts among them, come back from their 3D structures as the same molecule,
// valid for RDKit and without radicals.
TEST_F(Smiles, ChargedMoleculesComeBackWithTheirCharges) {
    for (const char* smiles :
         {"CC(=O)[O-]", "C[NH3+]", "[NH3+]CC(=O)[O-]", "C[N+](=O)[O-]", "c1cc[nH+]cc1",
          "Cc1ccc(cc1)S(=O)(=O)[O-]", "[Na+].[Cl-]", "[Cu+2].[O-]S(=O)(=O)[O-]"}) {
        const KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        ASSERT_TRUE(built.ok()) << smiles << ": " << built.error;
        // A successful build of these ions must leave no notes.
        EXPECT_TRUE(built.notes.empty()) << smiles;
        const std::string written = KV::Chem::toSmiles(built.fragment);
        EXPECT_EQ(kvchem::canonicalSmiles(written), kvchem::canonicalSmiles(smiles)) << smiles;
        // No radicals beyond RDKit's own for the ion (copper(II) is d9 to it).
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(written));
        std::unique_ptr<RDKit::RWMol> original(RDKit::SmilesToMol(smiles));
        ASSERT_TRUE(mol && original) << written;
        // Radical electrons on atoms up to calcium weigh 100 and heavier ones weigh 1. Cu2+, which
        // RDKit gives one radical electron, adds 1 to both sides and stays under 100; a single
        // main-group radical would reach 100.
        auto radicals = [](const RDKit::ROMol& m) {
            unsigned n = 0;
            for (const RDKit::Atom* atom : m.atoms())
                n += atom->getNumRadicalElectrons() * (atom->getAtomicNum() <= 20 ? 100 : 1);
            return n;
        };
        EXPECT_EQ(radicals(*mol), radicals(*original)) << written;
        EXPECT_LT(radicals(*mol), 100u) << "a main-group radical: " << written;
    }
}

TEST_F(Smiles, PartsOfASaltOrMixtureStandApart) {
    // Built one by one, the parts would overlap; each keeps clear of the others.
    for (const char* smiles :
         {"C[NH3+].CC(=O)[O-]", "[Na+].[Cl-]", "CCO.O.O", "c1ccccc1.c1ccccc1"}) {
        const KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        ASSERT_TRUE(built.ok()) << smiles << ": " << built.error;
        const KV::Fragment& f = built.fragment;
        // Connected parts by the fragment's bonds.
        std::map<const KV::Atom*, size_t> index;
        for (size_t i = 0; i < f.first.size(); ++i)
            index[f.first[i].get()] = i;
        std::vector<size_t> part(f.first.size());
        std::iota(part.begin(), part.end(), size_t(0));
        // Union-find root with path compression; every bond below joins its two atoms' sets.
        std::function<size_t(size_t)> root = [&](size_t i) {
            return part[i] == i ? i : part[i] = root(part[i]);
        };
        for (const auto& bond : f.second)
            part[root(index[bond->atom1.get()])] = root(index[bond->atom2.get()]);
        // Smallest distance between atoms of different parts; with a single part it stays infinite
        // and passes.
        float closest = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < f.first.size(); ++i)
            for (size_t j = i + 1; j < f.first.size(); ++j)
                if (root(i) != root(j))
                    closest = std::min(closest,
                                       glm::distance(f.first[i]->position, f.first[j]->position));
        // Each part must stay at least 2.5 Å away from every other part.
        EXPECT_GE(closest, 2.5f) << smiles;
    }
}

} // namespace
