// Bounds on building 3D coordinates: a size limit with a reason, the planar layout that takes
// over from distance geometry on large molecules or when its time is up, and a stop that works
// while the coordinates are being made.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chem/Bridge.h"
#include "chem/Conformers.h"
#include "chem/Embedding.h"
#include "chem/Smiles.h"
#include "chem_support.h"
#include "model/Model.h"

namespace {

std::string chain(size_t carbons) {
    return std::string(carbons, 'C');
}

class Embedding : public ::testing::Test {
  protected:
    KV::Settings settings;
    KV::Model model{std::string(KV_SOURCE_DIR) + "/resources", "config", settings};

    // The canonical SMILES of the heavy atoms with the stereo the coordinates show.
    static std::string stereoOf(const KV::Fragment& fragment) {
        std::unique_ptr<RDKit::RWMol> mol = KV::Chem::toRDKit(fragment);
        RDKit::MolOps::sanitizeMol(*mol);
        RDKit::MolOps::assignStereochemistryFrom3D(*mol);
        std::unique_ptr<RDKit::ROMol> heavy(
            RDKit::MolOps::removeHs(static_cast<const RDKit::ROMol&>(*mol)));
        return RDKit::MolToSmiles(*heavy);
    }

    static std::string canonical(const std::string& smiles) {
        std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(smiles));
        return RDKit::MolToSmiles(*mol);
    }

    // Bonded atoms at chemical distances and no two unbonded atoms on top of one another.
    static void expectSoundGeometry(const KV::Fragment& f, const std::string& what) {
        for (const KV::BondPtr& bond : f.second) {
            const float length = glm::distance(bond->atom1->position, bond->atom2->position);
            EXPECT_GT(length, 0.9f) << what;
            EXPECT_LT(length, 2.3f) << what; // C-I is the longest here
        }
        std::set<std::pair<const KV::Atom*, const KV::Atom*>> bonded;
        for (const KV::BondPtr& b : f.second) {
            bonded.emplace(b->atom1.get(), b->atom2.get());
            bonded.emplace(b->atom2.get(), b->atom1.get());
        }
        float closest = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < f.first.size(); ++i)
            for (size_t j = i + 1; j < f.first.size(); ++j) {
                if (!bonded.count({f.first[i].get(), f.first[j].get()}))
                    closest = std::min(closest,
                                       glm::distance(f.first[i]->position, f.first[j]->position));
            }
        EXPECT_GT(closest, 1.0f) << what;
    }
};

TEST_F(Embedding, RefusesMoleculesBeyondTheSizeLimitWithAReason) {
    // 500 carbons and their hydrogens: 1502 atoms.
    const KV::Chem::Built built = KV::Chem::smilesTo3D(chain(500), model);
    EXPECT_FALSE(built.ok());
    EXPECT_FALSE(built.stopped);
    EXPECT_TRUE(built.fragment.first.empty());
    EXPECT_EQ(built.error, "The molecule has 1502 atoms with its hydrogens; 3D structures are "
                           "built for at most 1000 atoms");
    // The limit counts the hydrogens: at it a molecule is built, one past it is refused.
    KV::Chem::EmbedLimits limits;
    limits.maxAtoms = 11; // butane, C4H10, has 14
    EXPECT_TRUE(KV::Chem::build3D(KV::Chem::parseSmiles("CCC"), model, nullptr, limits).ok());
    EXPECT_NE(KV::Chem::build3D(KV::Chem::parseSmiles("CCCC"), model, nullptr, limits)
                  .error.find("14 atoms"),
              std::string::npos);
    EXPECT_EQ(KV::Chem::tooLargeToEmbed(1000), "");
}

TEST_F(Embedding, LargeMoleculesAreLaidOutAndRelaxed) {
    // Past the distance-geometry size: a long chain and a chain of rings.
    for (const std::string& smiles :
         {chain(150), "C1CCCCC1" + std::string("C1CCC(CC1)") + "C1CCC(CC1)C1CCC(CC1)C"}) {
        KV::Chem::EmbedLimits limits;
        limits.distanceGeometryAtoms = 20;
        const KV::Chem::Built built =
            KV::Chem::build3D(KV::Chem::parseSmiles(smiles), model, nullptr, limits);
        ASSERT_TRUE(built.ok()) << built.error;
        expectSoundGeometry(built.fragment, smiles);
    }
}

TEST_F(Embedding, TheLayoutKeepsTheStereoOfTheString) {
    // Distance geometry out of the way: every molecule goes through the planar layout.
    KV::Chem::EmbedLimits limits;
    limits.distanceGeometryAtoms = 0;
    for (const char* smiles :
         {"C[C@H](N)O", "C[C@@H](N)O", "O[C@H]1CC[C@@H](C)CC1", "N[C@@H](C)C(=O)O",
          "F[C@](Cl)(Br)I", "C/C=C/C", "C/C=C\\C", "C[C@H](O)[C@@H](N)CC/C=C/C"}) {
        const KV::Chem::Built built =
            KV::Chem::build3D(KV::Chem::parseSmiles(smiles), model, nullptr, limits);
        ASSERT_TRUE(built.ok()) << smiles << ": " << built.error;
        EXPECT_EQ(stereoOf(built.fragment), canonical(smiles)) << smiles;
        expectSoundGeometry(built.fragment, smiles);
    }
}

TEST_F(Embedding, DistanceGeometryOutOfTimeGivesWayToTheLayout) {
    std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol("OC(=O)c1ccccc1"));
    RDKit::MolOps::addHs(*mol);
    KV::Chem::EmbedLimits limits;
    limits.seconds = 0.0;
    const KV::Chem::Embedded late = KV::Chem::embed3D(*mol, nullptr, limits);
    EXPECT_TRUE(late.ok()) << late.error;
    EXPECT_TRUE(late.laidOut);
    ASSERT_EQ(mol->getNumConformers(), 1u);
    EXPECT_TRUE(mol->getConformer().is3D());
    EXPECT_EQ(mol->getConformer().getNumAtoms(), mol->getNumAtoms());
    // With time, small molecules are embedded by distance geometry.
    const KV::Chem::Embedded inTime = KV::Chem::embed3D(*mol);
    EXPECT_TRUE(inTime.ok());
    EXPECT_FALSE(inTime.laidOut);
    EXPECT_EQ(mol->getNumConformers(), 1u);
}

// A stop raised while the coordinates are being made ends the work within a fraction of a second
// rather than at the end of the stage it came in.
TEST_F(Embedding, AStopEndsTheWorkPromptly) {
    struct Case {
        std::string smiles;
        size_t distanceGeometryAtoms;
    };
    // Distance geometry in batches, and the planar layout with its relaxation.
    for (const Case& c : {Case{chain(110), 120}, Case{chain(330), 120}}) {
        std::atomic<bool> stop{false};
        using Clock = std::chrono::steady_clock;
        std::thread raiser([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop = true;
        });
        KV::Chem::EmbedLimits limits;
        limits.distanceGeometryAtoms = c.distanceGeometryAtoms;
        const Clock::time_point start = Clock::now();
        const KV::Chem::Built built =
            KV::Chem::build3D(KV::Chem::parseSmiles(c.smiles), model, &stop, limits);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        raiser.join();
        EXPECT_TRUE(built.stopped) << c.smiles.size();
        EXPECT_TRUE(built.fragment.first.empty());
        // Generous: the point is that the stop is not left until the end.
        EXPECT_LT(seconds, 2.5) << c.smiles.size();
    }
}

// A conformer search embeds many times over: it is refused past the size distance geometry is
// used for, at once and with the reason.
TEST_F(Embedding, AConformerSearchIsRefusedPastTheDistanceGeometrySize) {
    const KV::Chem::Built built = KV::Chem::smilesTo3D(chain(130), model);
    ASSERT_TRUE(built.ok()) << built.error;
    const KV::Chem::ConformerSearch search = KV::Chem::searchConformers(built.fragment);
    EXPECT_TRUE(search.conformers.empty());
    EXPECT_EQ(search.error, "the molecule has 130 heavy atoms; conformers are searched for "
                            "molecules of at most 120");
}

// The converter builds a long chain from its string, and refuses one past the limit with the
// reason and a failing status, writing nothing.
TEST(EmbeddingConverter, BuildsALongChainOrRefusesItWithTheReason) {
    kvchem::Scratch dir;
    const std::string built = dir.path("chain300.xyz");
    const kvchem::Outcome ok = kvchem::convert({"smiles:" + chain(300), built});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "Wrote 902 atoms and 901 bonds to " + built + "\n");
    const std::string refused = dir.path("chain500.xyz");
    const kvchem::Outcome no = kvchem::convert({"smiles:" + chain(500), refused});
    EXPECT_NE(no.status, 0);
    EXPECT_NE(no.err.find("1502 atoms with its hydrogens"), std::string::npos) << no.err;
    EXPECT_FALSE(std::filesystem::exists(refused));
}

} // namespace
