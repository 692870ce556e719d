// Bonds, bond orders and formal charges perceived from coordinates alone.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/Resonance.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem/Bridge.h"
#include "chem/Perception.h"
#include "chem_support.h"
#include "model/Model.h"

namespace {

// The molecule without stereo, hydrogens as counts: what perception must get right. Empty when
// RDKit finds the molecule unsound (a valence it does not know).
std::string graphKey(const RDKit::ROMol& molecule) {
    try {
        RDKit::RWMol copy(molecule);
        RDKit::MolOps::sanitizeMol(copy);
        RDKit::MolOps::removeHs(copy);
        return RDKit::MolToSmiles(copy, false);
    } catch (const std::exception&) {
        return {};
    }
}

// The same molecule: the same graph, or one of the reference's resonance forms (which nitrogen
// of an amidinium carries the charge is a matter of drawing, not of the molecule).
bool sameMolecule(const RDKit::ROMol& reference, const std::string& perceived) {
    if (perceived.empty())
        return false;
    if (graphKey(reference) == perceived)
        return true;
    RDKit::RWMol copy(reference);
    RDKit::MolOps::sanitizeMol(copy);
    RDKit::ResonanceMolSupplier forms(copy, RDKit::ResonanceMolSupplier::KEKULE_ALL |
                                                RDKit::ResonanceMolSupplier::UNCONSTRAINED_CATIONS |
                                                RDKit::ResonanceMolSupplier::UNCONSTRAINED_ANIONS);
    for (unsigned i = 0; i < forms.length() && i < 256; ++i) {
        std::unique_ptr<RDKit::ROMol> form(forms[i]);
        if (form && graphKey(*form) == perceived)
            return true;
    }
    return false;
}

// The atoms of a molecule, without its bonds or charges, as an XYZ file would give them.
KV::Fragment bareAtoms(const RDKit::ROMol& molecule, const KV::Model& model) {
    KV::Fragment fragment;
    const RDKit::Conformer& conf = molecule.getConformer();
    for (const RDKit::Atom* atom : molecule.atoms()) {
        const RDGeom::Point3D& p = conf.getAtomPos(atom->getIdx());
        fragment.first.push_back(KV::Atom::create(model.elementByNumber(atom->getAtomicNum()),
                                                  {float(p.x), float(p.y), float(p.z)}));
    }
    return fragment;
}

std::string perceivedKey(KV::Fragment& fragment, const KV::Model& model, int32_t charge,
                         KV::Chem::Perceived* outcome = nullptr) {
    KV::Chem::Perceived p = KV::Chem::perceive(fragment, model, charge);
    if (outcome)
        *outcome = p;
    return graphKey(*KV::Chem::toRDKit(fragment));
}

class Perception : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);
};

// Drug and drug-like molecules, charged ones among them, from their coordinates and total charge.
TEST_F(Perception, LigandsComeBackAsTheSameMolecules) {
    RDKit::SDMolSupplier supplier(
        std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/ligands.sdf", true, false);
    size_t total = 0, same = 0;
    std::string failures;
    while (!supplier.atEnd()) {
        std::unique_ptr<RDKit::ROMol> reference(supplier.next());
        ASSERT_TRUE(reference);
        ++total;
        KV::Fragment fragment = bareAtoms(*reference, *model);
        const int32_t charge = RDKit::MolOps::getFormalCharge(*reference);
        KV::Chem::Perceived outcome;
        const std::string key = perceivedKey(fragment, *model, charge, &outcome);
        if (sameMolecule(*reference, key) && outcome.chargeReached && outcome.radicals == 0 &&
            outcome.refusedBonds == 0)
            ++same;
        else
            failures += "\n  " + reference->getProp<std::string>("_Name") + ": " +
                        graphKey(*reference) + " came back as " + key;
    }
    EXPECT_GE(total, 150u);
    EXPECT_GE(double(same), 0.98 * double(total))
        << same << " of " << total << " came back the same:" << failures;
}

// Small molecules whose bonds and charges are clear, each with the total charge it is given.
TEST_F(Perception, ChargesAndOrdersFollowTheTotalCharge) {
    struct Case {
        const char* name;
        const char* smiles;
        int32_t charge;     // asked for
        const char* expect; // SMILES of the result
        bool reached;
    };
    const Case cases[] = {
        // Charge-separated groups stay neutral overall.
        {"nitromethane", "C[N+](=O)[O-]", 0, "C[N+](=O)[O-]", true},
        {"methyl azide", "CN=[N+]=[N-]", 0, "CN=[N+]=[N-]", true},
        // The total decides between the ion and a neutral reading of the same atoms.
        {"acetate", "CC(=O)[O-]", -1, "CC(=O)[O-]", true},
        {"acetate as neutral", "CC(=O)[O-]", 0, "CC(=O)[O-]", false},
        {"pyridinium", "c1cc[nH+]cc1", 1, "c1cc[nH+]cc1", true},
        {"tropylium", "c1cc[cH+]ccc1", 1, "c1cc[cH+]ccc1", true},
        {"cyclopentadienide", "[cH-]1cccc1", -1, "[cH-]1cccc1", true},
        // Onium and ate atoms from their neighbours alone.
        {"tetramethylammonium", "C[N+](C)(C)C", 1, "C[N+](C)(C)C", true},
        {"glycine zwitterion", "[NH3+]CC(=O)[O-]", 0, "[NH3+]CC(=O)[O-]", true},
        {"sulfate", "[O-]S(=O)(=O)[O-]", -2, "O=S(=O)([O-])[O-]", true},
        // A salt: the alkali metal is a cation without bonds.
        {"sodium chloride", "[Na+].[Cl-]", 0, "[Cl-].[Na+]", true},
        // A metal without bonds takes the charge that is left.
        {"copper sulfate", "[Cu+2].[O-]S(=O)(=O)[O-]", 0, "O=S(=O)([O-])[O-].[Cu+2]", true},
    };
    RDKit::SDMolSupplier supplier(
        std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/small-ions.sdf", true, false);
    std::map<std::string, std::unique_ptr<RDKit::ROMol>> byName;
    while (!supplier.atEnd()) {
        std::unique_ptr<RDKit::ROMol> m(supplier.next());
        ASSERT_TRUE(m);
        byName[m->getProp<std::string>("_Name")] = std::move(m);
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.smiles)) << c.name;
        KV::Fragment fragment = bareAtoms(*byName[c.smiles], *model);
        KV::Chem::Perceived outcome;
        const std::string key = perceivedKey(fragment, *model, c.charge, &outcome);
        EXPECT_EQ(key, kvchem::canonicalSmiles(c.expect)) << c.name;
        EXPECT_EQ(outcome.chargeReached, c.reached) << c.name;
        EXPECT_EQ(outcome.charge == c.charge, c.reached) << c.name;
    }
}

// A structure without any hydrogen atoms (as crystal structures often are): the multiple bonds
// come from the geometry, and the hydrogens' places stay open for Hydrogenate.
TEST_F(Perception, HeavyAtomStructuresTakeTheirMultipleBondsFromTheGeometry) {
    RDKit::SDMolSupplier supplier(
        std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/ligands.sdf", true, false);
    size_t total = 0, same = 0;
    std::string failures;
    while (!supplier.atEnd()) {
        std::unique_ptr<RDKit::ROMol> reference(supplier.next());
        ASSERT_TRUE(reference);
        bool charged = false, carbon = false;
        for (const RDKit::Atom* atom : reference->atoms()) {
            charged = charged || atom->getFormalCharge() != 0;
            carbon = carbon || atom->getAtomicNum() == 6;
        }
        if (charged || !carbon)
            continue;
        ++total;
        std::unique_ptr<RDKit::ROMol> heavy(RDKit::MolOps::removeHs(*reference));
        KV::Fragment fragment = bareAtoms(*heavy, *model);
        const KV::Chem::Perceived outcome = KV::Chem::perceive(fragment, *model, 0);
        std::unique_ptr<RDKit::RWMol> mol = KV::Chem::toRDKit(fragment);
        for (RDKit::Atom* atom : mol->atoms())
            atom->setNoImplicit(false);
        const std::string key = graphKey(*mol);
        if (key == graphKey(*reference) && outcome.radicals == 0 && outcome.charge == 0)
            ++same;
        else
            failures += "\n  " + reference->getProp<std::string>("_Name") + ": " +
                        graphKey(*reference) + " came back as " + key;
    }
    EXPECT_GE(total, 100u);
    EXPECT_GE(double(same), 0.95 * double(total)) << same << " of " << total << failures;
}

} // namespace
