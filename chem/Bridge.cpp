// Fragment <-> RDKit molecule.
#include "Bridge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <unordered_map>

#include <GraphMol/Conformer.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/MonomerInfo.h>
#include <GraphMol/PeriodicTable.h>
#include <GraphMol/RWMol.h>

#include "model/BondIndex.h"

namespace KV::Chem {

namespace {

// "CL" and "cl" name chlorine as well as "Cl": the configuration's names are case-blind.
std::string canonicalSymbol(const std::string& name) {
    std::string s = name;
    // An empty name stays empty; only the first character is raised to upper case.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(s[i]))
                           : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

int atomicNumber(const std::string& name) {
    // Per thread: workers convert fragments too.
    thread_local std::unordered_map<std::string, int> cache;
    // Results, including failures stored as 0, are cached under the name as given, so "CL" and
    // "Cl" are separate entries that map to the same number.
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    int number = 0;
    // Any exception from the lookup is treated as an unknown symbol, giving 0.
    try {
        number = RDKit::PeriodicTable::getTable()->getAtomicNumber(canonicalSymbol(name));
    } catch (const std::exception&) {
        number = 0;
    }
    // 0 is RDKit's dummy atom, never a configured element.
    cache.emplace(name, number);
    return number;
}

RDKit::Bond::BondType rdkitOrder(int32_t order) {
    // Any order other than 2 or 3, including 0 and negative values, becomes a single bond.
    switch (order) {
    case 2:
        return RDKit::Bond::DOUBLE;
    case 3:
        return RDKit::Bond::TRIPLE;
    default:
        return RDKit::Bond::SINGLE;
    }
}

// Stereo marks the model cannot keep. Chiral tags that RDKit derives from 3D coordinates are not
// marks: the coordinates, which are kept, carry that information. Nor are the directions RDKit
// gives the single bonds around a double bond from a file's coordinates, 2D or 3D: the kept
// coordinates show the arrangement.
bool hasStereo(const RDKit::ROMol& mol) {
    // Chiral tags and bond stereo count only when there is no 3D conformer, since 2D coordinates
    // or none do not carry them.
    const bool anyCoordinates = mol.getNumConformers() > 0;
    const bool coordinates = anyCoordinates && mol.getConformer().is3D();
    for (const RDKit::Atom* atom : mol.atoms()) {
        if (!coordinates && atom->getChiralTag() != RDKit::Atom::CHI_UNSPECIFIED)
            return true;
        int parity = 0;
        // Parity 3 and the "either" bond marks below say that nothing is given.
        if (atom->getPropIfPresent("molParity", parity) && (parity == 1 || parity == 2))
            return true;
    }
    for (const RDKit::Bond* bond : mol.bonds()) {
        if (!coordinates && bond->getStereo() > RDKit::Bond::STEREOANY)
            return true;
        int mark = 0;
        // Only these molfile codes count as given marks; any other code passes.
        if ((bond->getPropIfPresent("_MolFileBondStereo", mark) && (mark == 1 || mark == 6)) ||
            (bond->getPropIfPresent("_MolFileBondCfg", mark) && (mark == 1 || mark == 3)))
            return true;
        // Wedges and dashes always count. Up and down directions count only when the molecule has
        // no conformer at all, because any coordinates, 2D included, show the arrangement.
        switch (bond->getBondDir()) {
        case RDKit::Bond::BEGINWEDGE:
        case RDKit::Bond::BEGINDASH:
            return true;
        case RDKit::Bond::ENDDOWNRIGHT:
        case RDKit::Bond::ENDUPRIGHT:
            if (!anyCoordinates)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// RDKit keeps the blanks of the fixed columns ("CA " for " CA "); the model keeps the words.
std::string word(const std::string& text) {
    // Strips only spaces: " CA " gives "CA", and a field of blanks gives "".
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The structure-file fields of an atom, or null for a plain one. Sets `error` for a field that
// does not fit the model's record.
std::shared_ptr<const Residue> residueOf(const RDKit::Atom& atom, std::string& error) {
    // Only PDB residue info is read; other monomer info, or none, gives a plain atom.
    const auto* info = dynamic_cast<const RDKit::AtomPDBResidueInfo*>(atom.getMonomerInfo());
    if (!info)
        return nullptr;
    auto residue = std::make_shared<Residue>();
    residue->atomName = word(info->getName());
    residue->residueName = word(info->getResidueName());
    residue->residueNumber = info->getResidueNumber();
    residue->insertionCode = word(info->getInsertionCode());
    residue->chain = word(info->getChainId());
    residue->hetero = info->getIsHeteroAtom();
    residue->occupancy = float(info->getOccupancy());
    residue->bFactor = float(info->getTempFactor());
    // A non-empty reason rejects the atom; the message numbers atoms from 1.
    const std::string why = residue->check();
    if (!why.empty()) {
        error = "atom " + std::to_string(atom.getIdx() + 1) + ": " + why;
        return nullptr;
    }
    return residue;
}

} // namespace

std::unique_ptr<RDKit::RWMol> toRDKit(const Fragment& fragment) {
    const AtomVector& atoms = fragment.first;
    auto mol = std::make_unique<RDKit::RWMol>();
    // The conformer is a raw pointer until addConformer hands it to the molecule, so the early
    // exit below must delete it.
    auto* conf = new RDKit::Conformer(unsigned(atoms.size()));
    conf->set3D(true);
    std::unordered_map<const Atom*, unsigned> index;
    index.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
        const Atom& a = *atoms[i];
        // An element RDKit does not know throws BridgeError. The atoms added so far belong to the
        // molecule and are freed with its unique_ptr.
        const int number = atomicNumber(a.element->name);
        if (number == 0) {
            delete conf;
            throw BridgeError("Not an element symbol: " + a.element->name);
        }
        auto* atom = new RDKit::Atom(number);
        atom->setFormalCharge(a.charge);
        if (a.residue) {
            const Residue& r = *a.residue;
            // The serial number is the atom's 1-based position in the fragment, and the alternate
            // location is left empty.
            auto* info = new RDKit::AtomPDBResidueInfo(r.atomName, int(i + 1), "", r.residueName,
                                                       r.residueNumber, r.chain, r.insertionCode,
                                                       r.occupancy, r.bFactor, r.hetero);
            atom->setMonomerInfo(info);
        }
        // Every hydrogen is an atom of the fragment; RDKit must not add any of its own.
        atom->setNoImplicit(true);
        atom->setNumExplicitHs(0);
        // Added with takeOwnership, so the molecule deletes the atom. index maps each model atom
        // to its RDKit index, which the bonds use.
        const unsigned idx = mol->addAtom(atom, false, true);
        index.try_emplace(&a, idx);
        conf->setAtomPos(idx, RDGeom::Point3D(a.position.x, a.position.y, a.position.z));
    }
    for (const BondPtr& b : fragment.second) {
        auto i1 = index.find(b->atom1.get());
        auto i2 = index.find(b->atom2.get());
        // Skips bonds to atoms outside the fragment, bonds from an atom to itself, and a second
        // bond between the same pair, so the first one wins.
        if (i1 == index.end() || i2 == index.end() || i1->second == i2->second ||
            mol->getBondBetweenAtoms(i1->second, i2->second))
            continue;
        mol->addBond(i1->second, i2->second, rdkitOrder(b->order));
    }
    // The molecule takes the conformer. updatePropertyCache(false) computes valences without
    // strict checks, and findSSSR fills the ring info.
    mol->addConformer(conf, true);
    mol->updatePropertyCache(false);
    RDKit::MolOps::findSSSR(*mol);
    return mol;
}

Conversion fromRDKit(const RDKit::ROMol& input, const Model& model, int confId) {
    Conversion result;
    const RDKit::ROMol* mol = &input;

    // Elements first: a molecule with any element the configuration lacks is refused whole.
    std::vector<ElementPtr> elements(mol->getNumAtoms());
    std::set<std::string> unknown;
    std::unordered_map<std::string, ElementPtr> lookups;
    for (const RDKit::Atom* atom : mol->atoms()) {
        // An atom with atomic number 0 is looked up as "*" with a null element, so it is always
        // reported as unknown.
        const std::string symbol = atom->getAtomicNum() == 0 ? "*" : atom->getSymbol();
        auto it = lookups.find(symbol);
        // Each distinct symbol is looked up in the model only once.
        if (it == lookups.end())
            it = lookups
                     .emplace(symbol, atom->getAtomicNum() == 0
                                          ? ElementPtr()
                                          : model.elementByNumber(atom->getAtomicNum()))
                     .first;
        if (!it->second)
            unknown.insert(symbol);
        elements[atom->getIdx()] = it->second;
        const int charge = atom->getFormalCharge();
        result.hadCharges = result.hadCharges || charge != 0;
        // An out-of-range charge sets the error but the scan goes on, so unknown elements are
        // still collected; a later bad charge overwrites the message.
        if (charge < Atom::MIN_CHARGE || charge > Atom::MAX_CHARGE)
            result.error = "an atom has the formal charge " + std::to_string(charge) +
                           ", beyond the " + std::to_string(Atom::MIN_CHARGE) + " to +" +
                           std::to_string(Atom::MAX_CHARGE) + " an atom can carry";
        result.hadIsotopes = result.hadIsotopes || atom->getIsotope() != 0;
    }
    result.unknownElements.assign(unknown.begin(), unknown.end());
    if (!result.ok())
        return result;
    // Stereo is judged on the input before Kekulization changes any bond.
    result.hadStereo = hasStereo(*mol);

    // Aromatic bonds become single and double ones on a copy.
    std::unique_ptr<RDKit::RWMol> kekulized;
    bool aromatic = false;
    // Either an aromatic bond type or the aromatic flag triggers Kekulization of a copy; the input
    // itself is never modified.
    for (const RDKit::Bond* b : mol->bonds())
        aromatic = aromatic || b->getBondType() == RDKit::Bond::AROMATIC || b->getIsAromatic();
    if (aromatic) {
        kekulized = std::make_unique<RDKit::RWMol>(*mol);
        try {
            kekulized->updatePropertyCache(false);
            if (!kekulized->getRingInfo()->isInitialized())
                RDKit::MolOps::findSSSR(*kekulized);
            // Kekulize clears the aromatic flags; a failure refuses the whole molecule.
            RDKit::MolOps::Kekulize(*kekulized, true);
        } catch (const std::exception&) {
            result.error = "the aromatic rings have no arrangement of single and double bonds";
            return result;
        }
        mol = kekulized.get();
    }

    std::vector<glm::vec3> positions(mol->getNumAtoms(), glm::vec3(0.0f));
    // A molecule with atoms but no conformer is marked noCoordinates, and its atoms stay at the
    // origin; an empty molecule is not marked.
    if (mol->getNumConformers() == 0) {
        result.noCoordinates = mol->getNumAtoms() > 0;
    } else {
        const RDKit::Conformer* conf = nullptr;
        // A confId the molecule lacks falls back to the default conformer.
        try {
            conf = &mol->getConformer(confId);
        } catch (const std::exception&) {
            conf = &mol->getConformer();
        }
        for (unsigned i = 0; i < mol->getNumAtoms(); ++i) {
            const RDGeom::Point3D& p = conf->getAtomPos(i);
            glm::vec3 v(float(p.x), float(p.y), float(p.z));
            // The check runs after narrowing to float, so doubles beyond float range count as
            // non-finite too.
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
                result.error = "an atom has a coordinate that is not a finite number";
                return result;
            }
            positions[i] = v;
        }
        // Three or more atoms that all share the first atom's z are marked flat; one or two atoms
        // are never flat.
        if (positions.size() >= 3) {
            result.flat = std::all_of(positions.begin(), positions.end(),
                                      [&](const glm::vec3& v) { return v.z == positions[0].z; });
        }
    }

    Fragment& frag = result.fragment;
    frag.first.reserve(mol->getNumAtoms());
    for (unsigned i = 0; i < mol->getNumAtoms(); ++i) {
        frag.first.push_back(Atom::create(elements[i], positions[i]));
        frag.first.back()->charge = mol->getAtomWithIdx(i)->getFormalCharge();
        // residueOf writes its error into the result. The first failing atom clears the whole
        // fragment.
        frag.first.back()->residue = residueOf(*mol->getAtomWithIdx(i), result.error);
        if (!result.error.empty()) {
            frag = {};
            return result;
        }
    }

    // BondIndex asks the model whether each bond is allowed, given the bonds accepted so far;
    // refused bonds are counted, not treated as errors.
    BondIndex index;
    frag.second.reserve(mol->getNumBonds());
    for (const RDKit::Bond* bond : mol->bonds()) {
        int32_t order = 0;
        switch (bond->getBondType()) {
        case RDKit::Bond::SINGLE:
            order = 1;
            break;
        case RDKit::Bond::DOUBLE:
            order = 2;
            break;
        case RDKit::Bond::TRIPLE:
            order = 3;
            break;
        default:
            // Dative, quadruple, "any" and similar bonds have no counterpart in the model.
            ++result.refusedBonds;
            continue;
        }
        const AtomPtr& a = frag.first[bond->getBeginAtomIdx()];
        const AtomPtr& b = frag.first[bond->getEndAtomIdx()];
        // A bond the index refuses is counted and skipped, and the rest of the conversion goes on.
        if (!index.allows(model, a, b, order)) {
            ++result.refusedBonds;
            continue;
        }
        BondPtr kvBond = Bond::create(a, b, order);
        index.add(*kvBond);
        frag.second.push_back(std::move(kvBond));
    }
    return result;
}

// Joins with commas and an "and" before the last name: {"Xx", "Yy", "Zz"} gives "Xx, Yy and Zz". A
// single name stands alone, and no names give "".
std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

} // namespace KV::Chem
