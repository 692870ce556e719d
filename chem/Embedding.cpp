// 3D coordinates within bounds of size and time.
#include "Embedding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include <GraphMol/Conformer.h>
#include <GraphMol/Depictor/RDDepictor.h>
#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/FileParsers/MolFileStereochem.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

#include "Smiles.h"

namespace KV::Chem {

namespace {

using Clock = std::chrono::steady_clock;

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

size_t heavyAtoms(const RDKit::ROMol& mol) {
    size_t count = 0;
    for (const RDKit::Atom* atom : mol.atoms())
        count += atom->getAtomicNum() != 1;
    return count;
}

enum class Outcome { Embedded, Failed, OutOfTime, Stopped };

// The stereo the string asks for, as the canonical SMILES of the heavy atoms with every centre
// and double bond the molecule specifies; empty when it specifies none.
std::string wantedStereo(const RDKit::ROMol& mol) {
    bool any = false;
    for (const RDKit::Atom* a : mol.atoms())
        any = any || a->getChiralTag() == RDKit::Atom::CHI_TETRAHEDRAL_CW ||
              a->getChiralTag() == RDKit::Atom::CHI_TETRAHEDRAL_CCW;
    for (const RDKit::Bond* b : mol.bonds())
        any = any || b->getStereo() > RDKit::Bond::STEREOANY;
    if (!any)
        return {};
    std::unique_ptr<RDKit::ROMol> heavy(RDKit::MolOps::removeHs(mol));
    return RDKit::MolToSmiles(*heavy);
}

// Whether the coordinates of `mol` (all atoms, one conformer) show the wanted stereo.
bool showsStereo(const RDKit::ROMol& mol, const std::string& wanted) {
    if (wanted.empty())
        return true;
    RDKit::RWMol copy(mol);
    RDKit::MolOps::assignStereochemistryFrom3D(copy);
    std::unique_ptr<RDKit::ROMol> heavy(
        RDKit::MolOps::removeHs(static_cast<const RDKit::ROMol&>(copy)));
    return RDKit::MolToSmiles(*heavy) == wanted;
}

// Accepts an embedding or sends the search on to the next attempts.
using Accept = std::function<bool(const RDKit::ROMol&)>;

// Distance geometry in batches of attempts, each batch a call of its own with the next seed, so
// that the stop flag and the clock are looked at between them. The first batch starts with the
// molecule's seed (what one uninterrupted call would try first); batches grow while they are
// quick and shrink when they are not.
Outcome embedInBatches(RDKit::ROMol& mol, RDKit::DGeomHelpers::EmbedParameters params,
                       const Accept& accept, const std::atomic<bool>* stop,
                       Clock::time_point deadline) {
    // Three times what one uninterrupted call would try: each batch starts a fresh random
    // sequence, and a molecule that embeds rarely should still embed.
    const unsigned attempts = 30 * std::max(1u, mol.getNumAtoms());
    // Each call costs some setting up besides its attempts: batches grow while a call takes
    // less than QUICK_SECONDS and shrink when one takes more than SLOW_SECONDS, the longest
    // wait for a stop.
    constexpr double QUICK_SECONDS = 0.25, SLOW_SECONDS = 0.6;
    // A molecule of drug size gets, first, the one call that it always got: its result is the
    // geometry it has always had, and such a call takes about a second.
    constexpr unsigned ONE_CALL_ATOMS = 64;
    unsigned batch = mol.getNumAtoms() <= ONE_CALL_ATOMS ? attempts / 3 : 1;
    int seed = EMBED_SEED;
    for (unsigned tried = 0; tried < attempts;) {
        if (stopped(stop))
            return Outcome::Stopped;
        if (Clock::now() > deadline)
            return Outcome::OutOfTime;
        params.maxIterations = std::min(batch, attempts - tried);
        params.randomSeed = seed++;
        const Clock::time_point start = Clock::now();
        if (RDKit::DGeomHelpers::EmbedMolecule(mol, params) >= 0 && accept(mol))
            return Outcome::Embedded;
        tried += params.maxIterations;
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (took < QUICK_SECONDS)
            batch = std::min(batch * 2, attempts);
        else if (took > SLOW_SECONDS)
            batch = std::max(batch / 2, 1u);
    }
    return Outcome::Failed;
}

// Distance geometry as three tries: the heavy atoms (the hydrogens are placed on them
// afterwards: the cost grows steeply with the number of atoms, and relaxation settles the
// hydrogens), the same from random starting points (large or strained molecules often embed
// only so), and all atoms (some small stereocentres embed only with their hydrogens present).
Outcome distanceGeometry(RDKit::RWMol& mol, const std::atomic<bool>* stop,
                         Clock::time_point deadline) {
    RDKit::DGeomHelpers::EmbedParameters params(RDKit::DGeomHelpers::ETKDGv3);
    params.numThreads = 1;
    // The hydrogens placed on a centre that came out nearly flat can end up on the wrong side:
    // an embedding whose hydrogens do not show the wanted stereo is passed over.
    const std::string wanted = wantedStereo(mol);
    const Accept withHydrogens = [&wanted](const RDKit::ROMol& embedded) {
        RDKit::RWMol full(embedded);
        RDKit::MolOps::addHs(full, false, true);
        return showsStereo(full, wanted);
    };
    const Accept asItIs = [&wanted](const RDKit::ROMol& embedded) {
        return showsStereo(embedded, wanted);
    };
    RDKit::RWMol heavy(mol);
    RDKit::MolOps::removeHs(heavy);
    Outcome outcome = embedInBatches(heavy, params, withHydrogens, stop, deadline);
    if (outcome == Outcome::Failed) {
        params.useRandomCoords = true;
        outcome = embedInBatches(heavy, params, withHydrogens, stop, deadline);
    }
    if (outcome == Outcome::Embedded) {
        RDKit::MolOps::addHs(heavy, false, true);
        mol = heavy;
        return outcome;
    }
    if (outcome == Outcome::Failed) {
        params.useRandomCoords = false;
        outcome = embedInBatches(mol, params, asItIs, stop, deadline);
    }
    return outcome;
}

// The heavy atoms laid out in the plane by the depiction code, which keeps double-bond geometry,
// lifted into 3D: a small ripple lets the relaxation leave the plane, and the atom at the far end
// of each wedge or hash of a stereocentre stands above or below it, so the relaxation keeps its
// handedness. The hydrogens are then placed on the heavy atoms in 3D.
void layOut(RDKit::RWMol& mol) {
    RDKit::RWMol heavy(mol);
    RDKit::MolOps::removeHs(heavy);
    RDDepict::compute2DCoords(heavy, nullptr, false, true, 0, 0, 0, false, true);
    RDKit::Conformer& conf = heavy.getConformer();
    RDKit::WedgeMolBonds(heavy, &conf);
    constexpr double RIPPLE = 0.2; // angstrom
    constexpr double LIFT = 1.0;   // angstrom, about the height of a tetrahedron's apex
    std::vector<double> z(heavy.getNumAtoms());
    for (unsigned i = 0; i < heavy.getNumAtoms(); ++i)
        z[i] = RIPPLE * std::sin(1.7 * double(i) + 0.5);
    for (const RDKit::Bond* bond : heavy.bonds()) {
        const RDKit::Bond::BondDir dir = bond->getBondDir();
        if (dir == RDKit::Bond::BEGINWEDGE || dir == RDKit::Bond::BEGINDASH)
            z[bond->getEndAtomIdx()] =
                z[bond->getBeginAtomIdx()] + (dir == RDKit::Bond::BEGINWEDGE ? LIFT : -LIFT);
    }
    for (unsigned i = 0; i < heavy.getNumAtoms(); ++i) {
        RDGeom::Point3D p = conf.getAtomPos(i);
        p.z = z[i];
        conf.setAtomPos(i, p);
    }
    conf.set3D(true);
    // The wedges were only a means to the lift.
    for (RDKit::Bond* bond : heavy.bonds())
        bond->setBondDir(RDKit::Bond::NONE);
    RDKit::MolOps::addHs(heavy, false, true);
    mol = heavy;
}

} // namespace

std::string tooLargeToEmbed(size_t atoms, const EmbedLimits& limits) {
    if (atoms <= limits.maxAtoms)
        return {};
    return "The molecule has " + std::to_string(atoms) +
           " atoms with its hydrogens; 3D structures are built for at most " +
           std::to_string(limits.maxAtoms) + " atoms";
}

Embedded embed3D(RDKit::RWMol& mol, const std::atomic<bool>* stop, const EmbedLimits& limits) {
    Embedded result;
    result.error = tooLargeToEmbed(mol.getNumAtoms(), limits);
    if (!result.error.empty())
        return result;
    mol.clearConformers();
    try {
        Outcome outcome = Outcome::OutOfTime;
        if (heavyAtoms(mol) <= limits.distanceGeometryAtoms) {
            const auto budget = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(limits.seconds));
            outcome = distanceGeometry(mol, stop, Clock::now() + budget);
        }
        if (outcome == Outcome::Stopped || stopped(stop)) {
            result.stopped = true;
            return result;
        }
        if (outcome != Outcome::Embedded) {
            mol.clearConformers();
            layOut(mol);
            result.laidOut = true;
        }
    } catch (const std::exception&) {
        mol.clearConformers();
        result.error = "No 3D arrangement of the atoms was found";
        return result;
    }
    if (mol.getNumConformers() == 0)
        result.error = "No 3D arrangement of the atoms was found";
    return result;
}

} // namespace KV::Chem
