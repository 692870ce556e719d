// SMILES strings and MOL blocks in, canonical SMILES out.
#include "Smiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include <ForceField/ForceField.h>
#include <GraphMol/Conformer.h>
#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/ForceFieldHelpers/MMFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/MMFF/Builder.h>
#include <GraphMol/ForceFieldHelpers/UFF/AtomTyper.h>
#include <GraphMol/ForceFieldHelpers/UFF/Builder.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>

#include "Bridge.h"
#include "CleanUp.h"
#include "Embedding.h"
#include "ForceFieldCheck.h"
#include "MdlRecord.h"

namespace KV::Chem {

namespace {

std::string trim(const std::string& text) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), space);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), space);
    return std::string(begin, end.base());
}

// RDKit's messages carry the class of the problem first; keep them to one short line.
std::string shortReason(const std::exception& e) {
    std::string text = e.what();
    text = text.substr(0, text.find('\n'));
    if (text.size() > 160)
        text = text.substr(0, 157) + "...";
    return text;
}

// Minimiser iterations spent relaxing a new molecule, in rounds between stop checks. The
// embedded geometry is already sound; this settles bond lengths and angles, and Clean up goes on
// to convergence when wanted. A molecule laid out in the plane has further to go.
constexpr unsigned RELAX_ITERATIONS = 200;
constexpr unsigned RELAX_LAID_OUT_ITERATIONS = 500;

// Above this many atoms the dense quasi-Newton minimiser costs a tenth of a second and more per
// iteration (its matrix grows with the square of the coordinates): a first-order method with
// cheap steps relaxes the molecule instead.
constexpr size_t QUASI_NEWTON_ATOMS = 300;
constexpr unsigned FIRST_ORDER_STEPS = 2000;

// Fast inertial relaxation: the atoms move along the forces with a velocity that is steered
// toward the force and reset when it goes uphill, with a capped step. Converges when no force
// is above FORCE_TOLERANCE. Returns false when stopped.
bool relaxFirstOrder(ForceFields::ForceField& ff, const std::atomic<bool>* stop) {
    constexpr double FORCE_TOLERANCE = 1.0; // kcal/mol/angstrom
    constexpr double MAX_STEP = 0.2;        // angstrom per atom and step
    // Unit masses: the stiffest bond stretches allow steps of up to about 0.05.
    constexpr double DT_START = 0.01, DT_MAX = 0.035, ALPHA_START = 0.1;
    const size_t n = ff.positions().size();
    std::vector<double> x(3 * n), v(3 * n, 0.0), g(3 * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k)
            x[3 * i + k] = (*ff.positions()[i])[k];
    double dt = DT_START, alpha = ALPHA_START;
    unsigned downhill = 0;
    for (unsigned step = 0; step < FIRST_ORDER_STEPS; ++step) {
        if (step % 16 == 0 && stop && stop->load())
            return false;
        // Some terms take what the gradient needs from the energy's evaluation at the same
        // point, and they add to the gradient.
        ff.calcEnergy(x.data());
        std::fill(g.begin(), g.end(), 0.0);
        ff.calcGrad(x.data(), g.data());
        double power = 0.0, vv = 0.0, ff2 = 0.0, worst = 0.0;
        for (size_t j = 0; j < 3 * n; ++j) {
            power -= g[j] * v[j];
            vv += v[j] * v[j];
            ff2 += g[j] * g[j];
            worst = std::max(worst, std::abs(g[j]));
        }
        if (!std::isfinite(ff2))
            break;
        if (worst < FORCE_TOLERANCE)
            break;
        if (power > 0.0) {
            const double mix = alpha * std::sqrt(vv / ff2);
            for (size_t j = 0; j < 3 * n; ++j)
                v[j] = (1.0 - alpha) * v[j] - mix * g[j];
            if (++downhill > 5) {
                dt = std::min(dt * 1.1, DT_MAX);
                alpha *= 0.99;
            }
        } else {
            std::fill(v.begin(), v.end(), 0.0);
            dt *= 0.5;
            alpha = ALPHA_START;
            downhill = 0;
        }
        for (size_t i = 0; i < n; ++i) {
            double d[3], length2 = 0.0;
            for (size_t k = 0; k < 3; ++k) {
                v[3 * i + k] -= dt * g[3 * i + k];
                d[k] = dt * v[3 * i + k];
                length2 += d[k] * d[k];
            }
            const double scale =
                length2 > MAX_STEP * MAX_STEP ? MAX_STEP / std::sqrt(length2) : 1.0;
            for (size_t k = 0; k < 3; ++k)
                x[3 * i + k] += scale * d[k];
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k)
            (*ff.positions()[i])[k] = x[3 * i + k];
    return true;
}

// Relaxes the molecule's conformer with MMFF94, or UFF when MMFF94 lacks parameters; a molecule
// neither covers keeps its embedded geometry. Returns false when stopped.
// Energy and forces where the atoms stand are numbers: the quasi-Newton minimiser throws part way
// on the others and keeps the memory it had taken.
bool finiteHere(ForceFields::ForceField& ff) {
    if (!std::isfinite(ff.calcEnergy()))
        return false;
    std::vector<double> gradient(3 * ff.positions().size(), 0.0);
    ff.calcGrad(gradient.data());
    return std::all_of(gradient.begin(), gradient.end(), [](double g) { return std::isfinite(g); });
}

bool relax(RDKit::RWMol& mol, const std::atomic<bool>* stop, unsigned iterations) {
    if (!forceFieldCanBuild(mol))
        return true;
    std::unique_ptr<ForceFields::ForceField> ff;
    RDKit::MMFF::MMFFMolProperties properties(mol);
    if (properties.isValid()) {
        ff.reset(RDKit::MMFF::constructForceField(mol, &properties, CleanUp::NON_BONDED_THRESHOLD));
    } else if (RDKit::UFF::getAtomTypes(mol).second) {
        ff.reset(RDKit::UFF::constructForceField(mol, CleanUp::NON_BONDED_THRESHOLD));
    } else {
        return true;
    }
    ff->initialize();
    if (mol.getNumAtoms() > QUASI_NEWTON_ATOMS)
        return relaxFirstOrder(*ff, stop) && !(stop && stop->load());
    // Rounds of about ROUND_SECONDS keep a stop prompt, whatever the molecule and the machine.
    using Clock = std::chrono::steady_clock;
    constexpr double ROUND_SECONDS = 0.2;
    unsigned round = std::min(iterations, CleanUp::roundFor(mol.getNumAtoms()));
    for (unsigned done = 0; done < iterations; done += round) {
        if (stop && stop->load())
            return false;
        round = std::min(round, iterations - done);
        if (!finiteHere(*ff))
            break;
        const Clock::time_point start = Clock::now();
        if (ff->minimize(round) == 0)
            break;
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        round = unsigned(std::clamp(double(round) * ROUND_SECONDS / std::max(took, 1e-3), 1.0,
                                    double(iterations)));
    }
    // A stop during the last round still counts.
    return !(stop && stop->load());
}

void centre(RDKit::Conformer& conf) {
    if (conf.getNumAtoms() == 0)
        return;
    RDGeom::Point3D sum(0, 0, 0);
    for (const RDGeom::Point3D& p : conf.getPositions())
        sum += p;
    sum /= double(conf.getNumAtoms());
    for (RDGeom::Point3D& p : conf.getPositions())
        p -= sum;
}

// The parts of a string with several molecules (a salt, a mixture) are embedded and relaxed
// each on its own and often come out on top of one another; they are set side by side along x,
// each centred on that axis, with room between them.
void separateParts(RDKit::ROMol& mol) {
    std::vector<int> part;
    const unsigned count = RDKit::MolOps::getMolFrags(mol, part);
    if (count < 2 || mol.getNumConformers() == 0)
        return;
    constexpr double GAP = 3.0; // Angstrom between neighbouring parts' boxes
    RDKit::Conformer& conf = mol.getConformer();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<RDGeom::Point3D> low(count, RDGeom::Point3D(inf, inf, inf));
    std::vector<RDGeom::Point3D> high(count, RDGeom::Point3D(-inf, -inf, -inf));
    for (unsigned i = 0; i < mol.getNumAtoms(); ++i) {
        const RDGeom::Point3D& p = conf.getAtomPos(i);
        RDGeom::Point3D& lo = low[size_t(part[i])];
        RDGeom::Point3D& hi = high[size_t(part[i])];
        lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
    }
    std::vector<RDGeom::Point3D> shift(count);
    double x = 0.0;
    for (unsigned k = 0; k < count; ++k) {
        shift[k] =
            RDGeom::Point3D(x - low[k].x, -(low[k].y + high[k].y) / 2, -(low[k].z + high[k].z) / 2);
        x += high[k].x - low[k].x + GAP;
    }
    for (unsigned i = 0; i < mol.getNumAtoms(); ++i)
        conf.setAtomPos(i, conf.getAtomPos(i) + shift[size_t(part[i])]);
}

bool isFlat(const RDKit::Conformer& conf) {
    const auto& positions = conf.getPositions();
    if (!conf.is3D())
        return true;
    return positions.size() > 1 &&
           std::all_of(positions.begin(), positions.end(),
                       [&](const RDGeom::Point3D& p) { return p.z == positions[0].z; });
}

} // namespace

size_t Parsed::heavyAtoms() const {
    if (!molecule)
        return 0;
    size_t count = 0;
    for (const RDKit::Atom* atom : molecule->atoms())
        count += atom->getAtomicNum() != 1;
    return count;
}

Parsed parseSmiles(const std::string& text) {
    Parsed result;
    std::string smiles = trim(text);
    if (smiles.empty()) {
        result.error = "The SMILES string is empty";
        return result;
    }
    // A name may follow the string after white space.
    smiles = smiles.substr(0, smiles.find_first_of(" \t\r\n\v\f"));
    RDKit::SmilesParserParams params;
    params.allowCXSMILES = false;
    params.parseName = false;
    params.removeHs = false;
    std::unique_ptr<RDKit::RWMol> mol;
    try {
        mol.reset(RDKit::SmilesToMol(smiles, params));
    } catch (const std::exception& e) {
        result.error = "\"" + smiles + "\" is not a valid molecule: " + shortReason(e);
        return result;
    }
    if (!mol) {
        result.error = "\"" + smiles + "\" is not a SMILES string";
        return result;
    }
    if (mol->getNumAtoms() == 0) {
        result.error = "The SMILES string has no atoms";
        return result;
    }
    RDKit::MolOps::addHs(*mol);
    result.molecule = std::move(mol);
    return result;
}

bool looksLikeMolBlock(const std::string& text) {
    return text.find("M  END") != std::string::npos || text.find("V2000") != std::string::npos ||
           text.find("V3000") != std::string::npos;
}

Parsed parsePastedText(const std::string& text) {
    Parsed parsed;
    const size_t end = text.find_last_not_of(" \t\r\n");
    const bool oneLine =
        end != std::string::npos && text.substr(0, end).find_first_of("\r\n") == std::string::npos;
    if (oneLine)
        parsed = parseSmiles(text);
    if (!parsed.molecule && looksLikeMolBlock(text))
        parsed = parseMolBlock(text);
    if (!parsed.molecule && parsed.error.empty())
        parsed.error = "The text is neither a SMILES string nor a MOL block";
    return parsed;
}

Parsed parseMolBlock(const std::string& text) {
    Parsed result;
    // Checked whole first: RDKit's parser keeps the memory of what it built when it fails.
    const MdlRecord record = readMdlRecord(text);
    if (!record.ok()) {
        result.error = "Not a readable MOL block: " + record.refusal.error;
        return result;
    }
    std::unique_ptr<RDKit::RWMol> mol;
    try {
        mol.reset(RDKit::MolBlockToMol(record.block, true, false, true));
    } catch (const std::exception& e) {
        result.error = "Not a readable MOL block: " + shortReason(e);
        return result;
    }
    if (!mol || mol->getNumAtoms() == 0) {
        result.error = "The MOL block has no atoms";
        return result;
    }
    result.has3D = mol->getNumConformers() > 0 && !isFlat(mol->getConformer());
    if (!result.has3D)
        mol->clearConformers();
    // Hydrogens the block leaves implicit become atoms, placed from the others when in 3D.
    RDKit::MolOps::addHs(*mol, false, result.has3D);
    result.molecule = std::move(mol);
    return result;
}

Built build3D(const Parsed& parsed, const Model& model, const std::atomic<bool>* stop,
              const EmbedLimits& limits) {
    Built result;
    if (!parsed.molecule) {
        result.error = parsed.error.empty() ? "Nothing to insert" : parsed.error;
        return result;
    }
    // The worker's own copy: the parsed molecule may be shared with the caller.
    RDKit::RWMol mol(*parsed.molecule);

    // Refuse unknown elements before the costly part.
    std::set<std::string> unknown;
    for (const RDKit::Atom* atom : mol.atoms()) {
        if (atom->getAtomicNum() == 0) {
            result.error = "The molecule has an atom of no element";
            return result;
        }
        if (!model.elementByNumber(atom->getAtomicNum()))
            unknown.insert(atom->getSymbol());
    }
    if (!unknown.empty()) {
        const std::vector<std::string> names(unknown.begin(), unknown.end());
        result.error = joinNames(names) +
                       (names.size() == 1 ? " is not an element" : " are not elements") +
                       " of the configuration";
        return result;
    }

    if (!parsed.has3D) {
        const Embedded embedded = embed3D(mol, stop, limits);
        if (embedded.stopped) {
            result.stopped = true;
            return result;
        }
        if (!embedded.ok()) {
            result.error = embedded.error;
            return result;
        }
        try {
            if (!relax(mol, stop,
                       embedded.laidOut ? RELAX_LAID_OUT_ITERATIONS : RELAX_ITERATIONS)) {
                result.stopped = true;
                return result;
            }
        } catch (const std::exception&) {
            // Relaxation is a refinement: the embedded geometry stands on its own.
        }
        separateParts(mol);
    }
    centre(mol.getConformer());

    Conversion conversion = fromRDKit(mol, model);
    if (!conversion.unknownElements.empty()) {
        result.error = joinNames(conversion.unknownElements) + " not in the configuration";
        return result;
    }
    if (!conversion.error.empty()) {
        result.error = "The molecule cannot be built: " + conversion.error;
        return result;
    }
    if (conversion.refusedBonds > 0) {
        result.error = conversion.refusedBonds == 1
                           ? "One bond is not allowed by the configuration"
                           : std::to_string(conversion.refusedBonds) +
                                 " bonds are not allowed by the configuration";
        return result;
    }
    result.fragment = std::move(conversion.fragment);
    // Stereo needs no note: the embedding followed it, so the geometry holds it. Charges are
    // kept on the atoms.
    if (conversion.hadIsotopes)
        result.notes.push_back("isotopes were not kept");
    return result;
}

Built smilesTo3D(const std::string& text, const Model& model, const std::atomic<bool>* stop) {
    Parsed parsed = parseSmiles(text);
    if (!parsed.molecule) {
        Built result;
        result.error = parsed.error;
        return result;
    }
    return build3D(parsed, model, stop);
}

std::string toSmiles(const Fragment& fragment) {
    if (fragment.first.empty())
        return {};
    std::unique_ptr<RDKit::RWMol> mol;
    try {
        mol = toRDKit(fragment);
    } catch (const BridgeError&) {
        return {};
    }
    try {
        RDKit::RWMol sanitized(*mol);
        RDKit::MolOps::sanitizeMol(sanitized);
        // Tetrahedral centres and double-bond geometry as the coordinates show them. A drawing
        // (every atom in one plane) has no handedness; its double bonds still have a side.
        if (!isFlat(sanitized.getConformer())) {
            RDKit::MolOps::assignStereochemistryFrom3D(sanitized);
        } else {
            RDKit::MolOps::detectBondStereochemistry(sanitized);
            RDKit::MolOps::assignStereochemistry(sanitized, true, true);
        }
        // The hydrogen atoms become counts on their heavy atoms (which allow no implicit ones).
        RDKit::MolOps::removeHs(sanitized);
        return RDKit::MolToSmiles(sanitized);
    } catch (const std::exception&) {
        // An unusual valence: write the graph as it stands, without aromatic perception.
    }
    mol->updatePropertyCache(false);
    RDKit::MolOps::removeHs(*mol, false, false, false);
    mol->updatePropertyCache(false);
    try {
        // Atoms short of hydrogens are written in brackets, as radicals.
        RDKit::MolOps::assignRadicals(*mol);
    } catch (const std::exception&) {
    }
    return RDKit::MolToSmiles(*mol);
}

} // namespace KV::Chem
