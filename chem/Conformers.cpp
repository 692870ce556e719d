// Conformers through RDKit: ETKDG embedding, MMFF94 optimisation of every geometry, then the
// energy window and pruning by symmetry-aware heavy-atom RMSD, lowest energy first.
#include "chem/Conformers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/Substruct/SubstructMatch.h>
#include <Numerics/Alignment/AlignPoints.h>

#include "chem/Bridge.h"
#include "chem/Embedding.h"
#include "chem/ForceFieldCheck.h"

namespace KV::Chem {

namespace {

// Single bonds between two atoms with other heavy neighbours, outside rings, whose ends are not
// triple-bonded: the bonds a conformer search turns.
size_t rotatableBonds(const RDKit::ROMol& mol) {
    // Counts bonds one by one. In butane only the middle C–C bond counts: each of its carbons has
    // two heavy neighbours, while a terminal carbon has only one.
    size_t n = 0;
    // Counts the atom's neighbours with atomic number above 1, and the bond partner is one of
    // them. So more than 1 means the atom has a heavy neighbour besides the other end of the bond.
    auto heavyDegree = [&](const RDKit::Atom* a) {
        size_t d = 0;
        for (const auto& nb : mol.atomNeighbors(a))
            d += nb->getAtomicNum() > 1 ? 1 : 0;
        return d;
    };
    // A single bond counts out when either of its ends carries any triple bond.
    auto tripleBonded = [&](const RDKit::Atom* a) {
        for (const auto& b : mol.atomBonds(a))
            if (b->getBondType() == RDKit::Bond::TRIPLE)
                return true;
        return false;
    };
    for (const RDKit::Bond* b : mol.bonds()) {
        // Ring membership comes from the ring information that sanitising filled in before this is
        // called.
        if (b->getBondType() != RDKit::Bond::SINGLE || mol.getRingInfo()->numBondRings(b->getIdx()))
            continue;
        const RDKit::Atom *x = b->getBeginAtom(), *y = b->getEndAtom();
        if (heavyDegree(x) > 1 && heavyDegree(y) > 1 && !tripleBonded(x) && !tripleBonded(y))
            ++n;
    }
    return n;
}

// The heavy atoms' positions of each conformer, and the ways the molecule maps onto itself.
struct Heavy {
    std::vector<unsigned> atoms;
    std::vector<std::vector<unsigned>> symmetries; // each: heavy index -> heavy index
};

// Heavy atoms here are those with atomic number above 1, listed in molecule order.
Heavy heavyAtoms(const RDKit::ROMol& mol) {
    Heavy h;
    std::vector<int> index(mol.getNumAtoms(), -1);
    for (const RDKit::Atom* a : mol.atoms())
        if (a->getAtomicNum() > 1) {
            index[a->getIdx()] = int(h.atoms.size());
            h.atoms.push_back(a->getIdx());
        }
    std::unique_ptr<RDKit::ROMol> heavy(RDKit::MolOps::removeHs(mol, false, false, false));
    std::vector<RDKit::MatchVectType> matches;
    // Symmetry: the heavy skeleton matched onto itself (bounded for very symmetric molecules).
    RDKit::SubstructMatch(*heavy, *heavy, matches, false, true, false, false, 1000);
    // removeHs keeps the heavy atoms in order, so heavy index k is h.atoms[k].
    for (const RDKit::MatchVectType& m : matches) {
        std::vector<unsigned> map(h.atoms.size());
        for (const auto& [query, target] : m)
            map[size_t(query)] = unsigned(target);
        h.symmetries.push_back(std::move(map));
    }
    // Falls back to the identity mapping so that bestRmsd always has one mapping to try. With
    // none, every RMSD would stay HUGE_VAL and no conformer would ever be pruned.
    if (h.symmetries.empty()) {
        std::vector<unsigned> identity(h.atoms.size());
        for (size_t k = 0; k < identity.size(); ++k)
            identity[k] = unsigned(k);
        h.symmetries.push_back(identity);
    }
    return h;
}

// For each symmetry, pairs a[k] with b[map[k]] and superposes them. AlignPoints gives the sum of
// squared residuals, so 4 atoms with a sum of 0.16 give sqrt(0.04) = 0.2 Å. The smallest value
// over all mappings is kept, so a swap of equivalent atoms does not count as a new shape.
double bestRmsd(const std::vector<RDGeom::Point3D>& a, const std::vector<RDGeom::Point3D>& b,
                const Heavy& h) {
    double best = HUGE_VAL;
    RDGeom::Point3DConstPtrVect ra, rb;
    for (const std::vector<unsigned>& map : h.symmetries) {
        ra.clear();
        rb.clear();
        for (size_t k = 0; k < map.size(); ++k) {
            ra.push_back(&a[k]);
            rb.push_back(&b[map[k]]);
        }
        RDGeom::Transform3D t;
        const double ssr = RDNumeric::Alignments::AlignPoints(ra, rb, t);
        best = std::min(best, std::sqrt(ssr / double(map.size())));
    }
    return best;
}

} // namespace

// Every early return leaves `conformers` empty and sets `error` to the reason.
ConformerSearch searchConformers(const Fragment& fragment, const ConformerOptions& options) {
    ConformerSearch search;
    std::unique_ptr<RDKit::RWMol> mol;
    try {
        mol = toRDKit(fragment);
        // Sanitising lets MMFF94 type the atoms and fills in ring information. A bad valence
        // throws here and ends up in the error text.
        RDKit::MolOps::sanitizeMol(*mol);
    } catch (const std::exception& e) {
        search.error = std::string("the molecule cannot be typed: ") + e.what();
        return search;
    }
    if (mol->getNumAtoms() == 0) {
        search.error = "the molecule has no atoms";
        return search;
    }
    // Every conformer is a distance-geometry embedding: the same bounds as for one.
    const EmbedLimits limits;
    size_t heavyCount = 0;
    for (const RDKit::Atom* atom : mol->atoms())
        heavyCount += atom->getAtomicNum() != 1;
    // Both limits apply, but the message names only the heavy-atom limit.
    if (heavyCount > limits.distanceGeometryAtoms || mol->getNumAtoms() > limits.maxAtoms) {
        search.error = "the molecule has " + std::to_string(heavyCount) +
                       " heavy atoms; conformers are searched for molecules of at most " +
                       std::to_string(limits.distanceGeometryAtoms);
        return search;
    }
    RDKit::MMFF::MMFFMolProperties properties(*mol);
    if (!properties.isValid() || !forceFieldCanBuild(*mol)) {
        search.error = "MMFF94 has no parameters for this molecule";
        return search;
    }
    search.rotatableBonds = rotatableBonds(*mol);
    // A non-zero `options.attempts` is used as it stands. Otherwise it is 30 plus 10 per rotatable
    // bond, between 30 and 150: 5 rotatable bonds give 80 attempts, 12 give 150.
    const unsigned attempts =
        options.attempts ? options.attempts
                         : unsigned(std::clamp<size_t>(30 + 10 * search.rotatableBonds, 30, 150));

    RDKit::DGeomHelpers::EmbedParameters params = RDKit::DGeomHelpers::ETKDGv3;
    params.randomSeed = 0x4b56; // the same conformers every run
    params.numThreads = options.threads;
    // Clearing the fragment's own conformer leaves only embedded ones. The optimiser's results
    // then line up with `ids` by position.
    params.clearConfs = true;
    std::vector<int> ids;
    try {
        ids = RDKit::DGeomHelpers::EmbedMultipleConfs(*mol, attempts, params);
    } catch (const std::exception& e) {
        search.error = std::string("no geometry could be embedded: ") + e.what();
        return search;
    }
    search.embedded = ids.size();
    // Stopping is checked only between stages, so embedding and optimisation each run to their end
    // first.
    auto stopped = [&options, &search] {
        if (!options.stop || !options.stop->load())
            return false;
        search.error = "stopped";
        return true;
    };
    if (stopped())
        return search;
    if (ids.empty()) {
        search.error = "no geometry could be embedded";
        return search;
    }
    std::vector<std::pair<int, double>> results;
    // At most 2000 iterations per conformer. Each result's second value is that conformer's
    // energy.
    RDKit::MMFF::MMFFOptimizeMoleculeConfs(*mol, results, options.threads, 2000);
    if (stopped())
        return search;

    // Lowest energy first, within the window.
    std::vector<size_t> order;
    for (size_t k = 0; k < results.size(); ++k)
        if (std::isfinite(results[k].second))
            order.push_back(k);
    if (order.empty()) {
        search.error = "MMFF94 gave no energy";
        return search;
    }
    // A stable sort keeps embedding order among equal energies, so with the fixed seed the output
    // is the same every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return results[x].second < results[y].second; });
    const double lowest = results[order.front()].second;

    const Heavy heavy = heavyAtoms(*mol);
    std::vector<std::vector<RDGeom::Point3D>> kept;
    for (size_t k : order) {
        // The list is sorted, so the first energy beyond the window means all later ones are
        // beyond it too. The loop can stop there, and likewise once `count` conformers are kept.
        if (results[k].second > lowest + options.window ||
            search.conformers.size() >= options.count)
            break;
        const RDKit::Conformer& conf = mol->getConformer(ids[k]);
        std::vector<RDGeom::Point3D> points;
        for (unsigned a : heavy.atoms)
            points.push_back(conf.getAtomPos(a));
        bool distinct = true;
        // Compares only with conformers already kept, which have lower or equal energy. The
        // lowest-energy member of each group of close geometries therefore survives.
        for (const auto& other : kept)
            if (bestRmsd(other, points, heavy) < options.rmsd) {
                distinct = false;
                break;
            }
        if (!distinct)
            continue;
        kept.push_back(std::move(points));
        Conformer c;
        c.energy = results[k].second;
        // Copies every atom, hydrogens included, by index, so position i belongs to fragment atom
        // i.
        for (unsigned a = 0; a < mol->getNumAtoms(); ++a) {
            const RDGeom::Point3D& p = conf.getAtomPos(a);
            c.positions.emplace_back(float(p.x), float(p.y), float(p.z));
        }
        search.conformers.push_back(std::move(c));
    }
    return search;
}

} // namespace KV::Chem
