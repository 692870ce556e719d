// Reading Tripos Mol2 files: the first molecule, line by line.
//
// The lines are read from the stream one at a time; only the first molecule's atoms and bonds are
// kept, and the rest of the file is scanned for further molecules (counted, not kept). Anything the
// reader cannot take faithfully is refused with the line's number and what is wrong with it; what
// it takes with a change (a bond type it does not know, read as single) is said in a note.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <istream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include <GraphMol/Conformer.h>
#include <GraphMol/MonomerInfo.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "Mol2.h"
#include "model/CoordinateText.h"

namespace KV::Chem {

namespace {

// A section header's name: "ATOM" for "@<TRIPOS>ATOM"; empty for other lines.
std::string_view sectionOf(std::string_view line) {
    line = trim(line);
    constexpr std::string_view TAG = "@<TRIPOS>";
    if (!startsWith(line, TAG))
        return {};
    line.remove_prefix(TAG.size());
    size_t end = 0;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
        ++end;
    return line.substr(0, end);
}

std::optional<double> number(std::string_view word) {
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long> integer(std::string_view word) {
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    long v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return v;
}

std::string quoted(std::string_view word) {
    return "\"" + oneLine(std::string(word.substr(0, 40))) + "\"";
}

enum class Kind { Single, Double, Triple, Aromatic };

struct RawAtom {
    size_t line;
    int z;
    std::string type;
    glm::vec3 position;
    std::string name;
    std::optional<long> substId;
    std::string substName;
    std::optional<int> charge; // from UNITY_ATOM_ATTR
};

struct RawBond {
    size_t line;
    size_t id;
    size_t from, to; // atom ids, then indices
    Kind kind;
};

int orderOf(Kind k) {
    return k == Kind::Double ? 2 : k == Kind::Triple ? 3 : 1;
}

// Usual valence of an atom of an aromatic system, its formal charge (when the file gives it)
// taken into account; 0 for elements that take no part in a Kekulé structure.
int valenceOf(int z, const std::string& type, std::optional<int> charge) {
    const int c = charge.value_or(type == "N.4" ? 1 : 0);
    switch (z) {
    case 5:
        return 3 - c;
    case 6:
    case 14:
        return 4 - std::abs(c);
    case 7:
    case 15:
    case 33:
        return 3 + c;
    case 8:
    case 16:
    case 34:
    case 52:
        return 2 + c;
    default:
        return 0;
    }
}

template <typename Graph, typename MateMap> struct KeepMatching {
    static void find_matching(const Graph&, MateMap) {}
};

class Reader {
  public:
    Reader(std::istream& in, const Model& model) : source_(in), model_(model) {}
    IO::ReadResult run();

  private:
    IO::ReadResult fail(size_t line, const std::string& why) {
        return invalid("line " + std::to_string(line) + ": " + why);
    }
    std::optional<IO::ReadResult> atomLine(std::string_view line);
    std::optional<IO::ReadResult> bondLine(std::string_view line);
    std::optional<IO::ReadResult> attributeLine(std::string_view line);
    std::optional<IO::ReadResult> resolve();
    void carboxylates();
    std::optional<IO::ReadResult> kekulise();
    void charges();
    IO::ReadResult build(size_t further);

    LineReader source_;
    std::string line_;
    const Model& model_;

    std::string title_;
    size_t atomCount_ = 0, bondCount_ = 0, atomLines_ = 0, bondLines_ = 0;
    std::unordered_set<size_t> lonePairs_;
    bool bondCountGiven_ = false;
    std::vector<RawAtom> atoms_;
    std::vector<RawBond> bonds_;
    std::unordered_map<size_t, size_t> atomIndex_; // atom id -> index
    // UNITY_ATOM_ATTR: the atom whose attributes follow and how many are left.
    size_t attrAtom_ = 0, attrLeft_ = 0;
    std::vector<std::pair<size_t, int>> attrCharges_; // atom id, charge
    std::vector<std::string> unknownTypes_;
    size_t unknownBonds_ = 0, unconnected_ = 0, droppedResidues_ = 0;
    std::vector<bool> promoted_;
};

std::optional<IO::ReadResult> Reader::atomLine(std::string_view line) {
    const size_t at = source_.number();
    if (atomLines_ == atomCount_)
        return fail(at, "there are more atom lines than the counts line's " +
                            std::to_string(atomCount_));
    ++atomLines_;
    auto w = words(line);
    if (w.size() < 6)
        return fail(at, "an atom line needs an id, a name, three coordinates and a type");
    size_t id = 0;
    if (!parseCount(w[0], id))
        return fail(at, "the atom id " + quoted(w[0]) + " is not a whole number");
    if (atomIndex_.count(id) || lonePairs_.count(id))
        return fail(at, "atom id " + std::to_string(id) + " is given twice");
    // Lone pairs are no atoms: they and their bonds are left out (and said).
    if (w[5] == "LP" || w[5] == "Lp" || w[5] == "lp") {
        lonePairs_.insert(id);
        return std::nullopt;
    }
    atomIndex_.emplace(id, atoms_.size());
    RawAtom a;
    a.line = at;
    for (int k = 0; k < 3; ++k) {
        auto v = number(w[size_t(2 + k)]);
        if (!v)
            return fail(at,
                        "the coordinate " + quoted(w[size_t(2 + k)]) + " is not a finite number");
        if (std::fabs(*v) > MAX_COORDINATE)
            return fail(at, "the coordinate " + quoted(w[size_t(2 + k)]) +
                                " is farther than a molecule reaches");
        a.position[k] = float(*v);
    }
    a.type = std::string(w[5]);
    std::string symbol(w[5].substr(0, w[5].find('.')));
    for (size_t i = 0; i < symbol.size(); ++i)
        symbol[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(symbol[i]))
                                : std::tolower(static_cast<unsigned char>(symbol[i])));
    a.z = symbol.empty() || symbol.size() > 3 ? 0 : atomicNumber(symbol);
    if (a.z <= 0)
        return fail(at, "the atom type " + quoted(w[5]) + " names no element");
    a.name = std::string(w[1]);
    if (w.size() > 6) {
        a.substId = integer(w[6]);
        if (!a.substId)
            return fail(at, "the substructure id " + quoted(w[6]) + " is not a whole number");
    }
    if (w.size() > 7 && w[7].find_first_not_of('*') != std::string_view::npos)
        a.substName = std::string(w[7]);
    if (w.size() > 8 && !number(w[8]))
        return fail(at, "the partial charge " + quoted(w[8]) + " is not a finite number");
    atoms_.push_back(std::move(a));
    return std::nullopt;
}

std::optional<IO::ReadResult> Reader::bondLine(std::string_view line) {
    const size_t at = source_.number();
    if (bondCountGiven_ && bondLines_ == bondCount_)
        return fail(at, "there are more bond lines than the counts line's " +
                            std::to_string(bondCount_));
    IO::ReadResult limited;
    if (overLimits(0, bondLines_ + 1, model_, limited))
        return limited;
    ++bondLines_;
    auto w = words(line);
    if (w.size() < 4)
        return fail(at, "a bond line needs an id, two atom ids and a type");
    RawBond b{at, 0, 0, 0, Kind::Single};
    for (size_t k = 0; k < 3; ++k) {
        size_t& v = k == 0 ? b.id : k == 1 ? b.from : b.to;
        if (!parseCount(w[k], v))
            return fail(at, "the bond field " + quoted(w[k]) + " is not a whole number");
    }
    std::string type(w[3]);
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (type == "1" || type == "am")
        b.kind = Kind::Single;
    else if (type == "2")
        b.kind = Kind::Double;
    else if (type == "3")
        b.kind = Kind::Triple;
    else if (type == "ar")
        b.kind = Kind::Aromatic;
    else if (type == "nc") {
        // "Not connected": the file says there is no bond.
        ++unconnected_;
        return std::nullopt;
    } else {
        ++unknownBonds_;
        const std::string shown = oneLine(std::string(w[3].substr(0, 12)));
        if (std::find(unknownTypes_.begin(), unknownTypes_.end(), shown) == unknownTypes_.end() &&
            unknownTypes_.size() < 5)
            unknownTypes_.push_back(shown);
    }
    bonds_.push_back(b);
    return std::nullopt;
}

std::optional<IO::ReadResult> Reader::attributeLine(std::string_view line) {
    const size_t at = source_.number();
    auto w = words(line);
    if (attrLeft_ == 0) {
        // "atom_id number_of_attributes"
        size_t id = 0, n = 0;
        if (w.size() < 2 || !parseCount(w[0], id) || !parseCount(w[1], n))
            return fail(at, "an atom attribute line needs an atom id and a count");
        attrAtom_ = id;
        attrLeft_ = n;
        return std::nullopt;
    }
    --attrLeft_;
    if (!w.empty() && w[0] == "charge") {
        auto c = w.size() > 1 ? integer(w[1]) : std::nullopt;
        if (!c || *c < Atom::MIN_CHARGE || *c > Atom::MAX_CHARGE)
            return fail(at, "the charge " + quoted(w.size() > 1 ? w[1] : "") +
                                " is no formal charge an atom can carry");
        attrCharges_.emplace_back(attrAtom_, int(*c));
    }
    return std::nullopt;
}

// Bonds' atom ids become indices; bonds to missing atoms, to the atom itself or twice between
// the same atoms are refused.
std::optional<IO::ReadResult> Reader::resolve() {
    std::unordered_set<uint64_t> seen;
    seen.reserve(bonds_.size());
    if (!lonePairs_.empty())
        bonds_.erase(std::remove_if(bonds_.begin(), bonds_.end(),
                                    [&](const RawBond& b) {
                                        return lonePairs_.count(b.from) || lonePairs_.count(b.to);
                                    }),
                     bonds_.end());
    for (RawBond& b : bonds_) {
        auto from = atomIndex_.find(b.from), to = atomIndex_.find(b.to);
        if (from == atomIndex_.end() || to == atomIndex_.end())
            return fail(b.line, "bond " + std::to_string(b.id) + " names atom " +
                                    std::to_string(from == atomIndex_.end() ? b.from : b.to) +
                                    ", an atom the file does not have");
        if (from->second == to->second)
            return fail(b.line, "bond " + std::to_string(b.id) + " joins atom " +
                                    std::to_string(b.from) + " to itself");
        const size_t lo = std::min(from->second, to->second),
                     hi = std::max(from->second, to->second);
        if (!seen.insert(uint64_t(lo) << 32 | uint64_t(hi)).second)
            return fail(b.line, "bond " + std::to_string(b.id) + " joins atoms " +
                                    std::to_string(b.from) + " and " + std::to_string(b.to) +
                                    " a second time");
        b.from = from->second;
        b.to = to->second;
    }
    for (const auto& [id, charge] : attrCharges_) {
        auto it = atomIndex_.find(id);
        if (it != atomIndex_.end())
            atoms_[it->second].charge = charge;
    }
    return std::nullopt;
}

// Carboxylates and their kind (CO2-, NO2, PO3, SO3) written with aromatic bonds to O.co2
// oxygens: as many of those oxygens as the central atom's valence leaves room for take a double
// bond, the others a single one (and the charge that goes with it).
void Reader::carboxylates() {
    std::vector<std::vector<size_t>> around(atoms_.size());
    for (size_t k = 0; k < bonds_.size(); ++k) {
        around[bonds_[k].from].push_back(k);
        around[bonds_[k].to].push_back(k);
    }
    auto terminalCo2 = [&](size_t atom) {
        return atoms_[atom].type == "O.co2" && around[atom].size() == 1;
    };
    for (size_t x = 0; x < atoms_.size(); ++x) {
        if (atoms_[x].type == "O.co2")
            continue;
        int sum = 0;
        std::vector<size_t> open;
        for (size_t k : around[x]) {
            const RawBond& b = bonds_[k];
            const size_t other = b.from == x ? b.to : b.from;
            sum += b.kind == Kind::Aromatic ? 1 : orderOf(b.kind);
            if (b.kind == Kind::Aromatic && terminalCo2(other))
                open.push_back(k);
        }
        if (open.empty())
            continue;
        const int z = atoms_[x].z;
        const int valence = z == 15 ? 5 : z == 16 ? 6 : 4;
        int doubles = std::clamp(valence - sum, 0, int(open.size()));
        for (size_t k : open)
            bonds_[k].kind = doubles-- > 0 ? Kind::Double : Kind::Single;
    }
}

// The aromatic bonds that are left become single and double bonds: a maximum matching over the
// atoms that need a double bond, along the aromatic bonds between them. Atoms that are satisfied
// without one (a pyrrole-type nitrogen, the oxygen of furan) take none unless no other way exists,
// and then become cations (pyridinium).
std::optional<IO::ReadResult> Reader::kekulise() {
    promoted_.assign(atoms_.size(), false);
    std::vector<int> sum(atoms_.size(), 0);
    std::vector<bool> aromatic(atoms_.size(), false), multiple(atoms_.size(), false);
    bool any = false;
    for (const RawBond& b : bonds_) {
        const int o = b.kind == Kind::Aromatic ? 1 : orderOf(b.kind);
        sum[b.from] += o;
        sum[b.to] += o;
        if (b.kind == Kind::Aromatic) {
            aromatic[b.from] = aromatic[b.to] = true;
            any = true;
        } else if (o > 1) {
            multiple[b.from] = multiple[b.to] = true;
        }
    }
    if (!any)
        return std::nullopt;
    // Vertices: the aromatic atoms that need a double bond, then those that could take one.
    std::vector<int32_t> vertex(atoms_.size(), -1);
    std::vector<size_t> atomOf;
    size_t required = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < atoms_.size(); ++i) {
            if (!aromatic[i])
                continue;
            const RawAtom& a = atoms_[i];
            const int need = valenceOf(a.z, a.type, a.charge) - sum[i];
            const bool optional = need == 0 && !multiple[i] && !a.charge && a.type != "N.4" &&
                                  (a.z == 7 || a.z == 8 || a.z == 15 || a.z == 16);
            if ((pass == 0 && need > 0) || (pass == 1 && optional)) {
                vertex[i] = int32_t(atomOf.size());
                atomOf.push_back(i);
            }
        }
        if (pass == 0)
            required = atomOf.size();
    }
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
    const Vertex none = boost::graph_traits<Graph>::null_vertex();
    std::vector<Vertex> mate(atomOf.size(), none);
    // The aromatic bonds between vertices, by the aromatic system (connected part) they lie in.
    std::vector<size_t> part(atomOf.size());
    for (size_t v = 0; v < part.size(); ++v)
        part[v] = v;
    auto root = [&](size_t v) {
        while (part[v] != v)
            v = part[v] = part[part[v]];
        return v;
    };
    std::vector<std::pair<Vertex, Vertex>> edges;
    for (const RawBond& b : bonds_) {
        const int32_t x = vertex[b.from], y = vertex[b.to];
        if (b.kind == Kind::Aromatic && x >= 0 && y >= 0) {
            edges.emplace_back(Vertex(x), Vertex(y));
            part[root(size_t(x))] = root(size_t(y));
        }
    }
    std::unordered_map<size_t, std::vector<std::pair<Vertex, Vertex>>> edgesOf;
    for (const auto& e : edges)
        edgesOf[root(e.first)].push_back(e);
    std::unordered_map<size_t, std::vector<size_t>> requiredOf;
    for (size_t v = 0; v < required; ++v)
        requiredOf[root(v)].push_back(v);
    // The matching over the vertices marked `in` that the edges join, from the matching `m` as it
    // stands; the graph holds those vertices alone, so a try costs the size of its system.
    std::vector<bool> in(atomOf.size(), false);
    std::vector<Vertex> local(atomOf.size(), none);
    auto match = [&](std::vector<Vertex>& m, const std::vector<std::pair<Vertex, Vertex>>& over) {
        std::vector<Vertex> global;
        auto localOf = [&](Vertex v) {
            if (local[v] == none) {
                local[v] = global.size();
                global.push_back(v);
            }
            return local[v];
        };
        std::vector<std::pair<Vertex, Vertex>> kept;
        for (const auto& [x, y] : over)
            if (in[x] && in[y])
                kept.emplace_back(localOf(x), localOf(y));
        Graph g(global.size());
        for (const auto& [x, y] : kept)
            boost::add_edge(x, y, g);
        std::vector<Vertex> lm(global.size(), none);
        for (size_t k = 0; k < global.size(); ++k)
            if (m[global[k]] != none)
                lm[k] = local[m[global[k]]];
        boost::matching<Graph, Vertex*, boost::property_map<Graph, boost::vertex_index_t>::type,
                        boost::edmonds_augmenting_path_finder, KeepMatching,
                        boost::no_matching_verifier>(g, lm.data(), get(boost::vertex_index, g));
        for (size_t k = 0; k < global.size(); ++k)
            m[global[k]] = lm[k] == none ? none : global[lm[k]];
        for (Vertex v : global)
            local[v] = none;
    };
    std::fill(in.begin(), in.begin() + std::ptrdiff_t(required), true);
    if (required > 0)
        match(mate, edges);
    auto missingIn = [&](const std::vector<Vertex>& m, size_t system) {
        size_t n = 0;
        for (size_t v : requiredOf[system])
            n += m[v] == none;
        return n;
    };
    auto unmatched = [&] {
        for (size_t v = 0; v < required; ++v)
            if (mate[v] == none)
                return v;
        return required;
    };
    // Where atoms that need a double bond are left without one, the atoms that could take one
    // (and a charge with it) are tried one at a time: an augmenting path from such an atom always
    // ends at an atom that needed the double bond, so no charge is given that does not help.
    // Augmenting paths keep matched atoms matched. A few thousand tries at most.
    size_t tries = 0;
    for (size_t o = required; o < atomOf.size() && unmatched() < required && tries < 4096; ++o) {
        const size_t system = root(o);
        const size_t missing = missingIn(mate, system);
        if (missing == 0)
            continue;
        ++tries;
        in[o] = true;
        std::vector<Vertex> trial = mate;
        match(trial, edgesOf[system]);
        if (missingIn(trial, system) < missing)
            mate = std::move(trial);
        else
            in[o] = false;
    }
    if (size_t v = unmatched(); v < required) {
        const RawAtom& a = atoms_[atomOf[v]];
        return fail(a.line, "the aromatic bonds around atom " + oneLine(a.name, 12) +
                                " have no Kekulé structure");
    }
    for (RawBond& b : bonds_) {
        if (b.kind != Kind::Aromatic)
            continue;
        const int32_t x = vertex[b.from], y = vertex[b.to];
        b.kind = x >= 0 && y >= 0 && mate[size_t(x)] == Vertex(y) ? Kind::Double : Kind::Single;
    }
    for (size_t v = required; v < atomOf.size(); ++v)
        if (mate[v] != none)
            promoted_[atomOf[v]] = true;
    return std::nullopt;
}

// Formal charges where the types and bonds make them certain; the file's own formal charges
// (UNITY_ATOM_ATTR) take precedence.
void Reader::charges() {
    std::vector<int> sum(atoms_.size(), 0), degree(atoms_.size(), 0);
    for (const RawBond& b : bonds_) {
        sum[b.from] += orderOf(b.kind);
        sum[b.to] += orderOf(b.kind);
        ++degree[b.from];
        ++degree[b.to];
    }
    // A nitro group written with two double bonds (a nitrogen of five bonds) is the charge-
    // separated pair it stands for: one oxygen single-bonded and negative.
    for (RawBond& b : bonds_) {
        const size_t n = atoms_[b.from].z == 7 ? b.from : b.to, o = n == b.from ? b.to : b.from;
        if (b.kind == Kind::Double && atoms_[n].z == 7 && sum[n] == 5 && !atoms_[n].charge &&
            atoms_[o].z == 8 && degree[o] == 1 && !atoms_[o].charge) {
            b.kind = Kind::Single;
            --sum[n];
            --sum[o];
            atoms_[o].charge = -1;
        }
    }
    for (size_t i = 0; i < atoms_.size(); ++i) {
        RawAtom& a = atoms_[i];
        if (a.charge)
            continue;
        if (a.type == "N.4" || (a.z == 7 && sum[i] == 4) || promoted_[i])
            a.charge = 1;
        else if (a.type == "O.co2" && degree[i] == 1 && sum[i] == 1)
            a.charge = -1;
    }
}

// The molecule as RDKit holds it, brought into the model like every reader's.
IO::ReadResult Reader::build(size_t further) {
    auto mol = std::make_unique<RDKit::RWMol>();
    auto* conf = new RDKit::Conformer(unsigned(atoms_.size()));
    conf->set3D(true);
    for (size_t i = 0; i < atoms_.size(); ++i) {
        const RawAtom& a = atoms_[i];
        RDKit::Atom atom(a.z);
        atom.setFormalCharge(a.charge.value_or(0));
        atom.setNoImplicit(true);
        if (!a.substName.empty()) {
            Residue r;
            r.atomName = a.name;
            r.residueName = a.substName;
            const long id = a.substId.value_or(0);
            r.residueNumber = int32_t(std::clamp<long>(id, INT32_MIN, INT32_MAX));
            // The substructure name holds the residue's number after its name: "ALA12" is residue
            // ALA, number 12. The number is the substructure id's when the name ends with it
            // ("U15" of substructure 5 is residue U1, number 5), otherwise its final digits.
            const std::string idText = std::to_string(id);
            const size_t digits = r.residueName.find_last_not_of("0123456789") + 1;
            if (a.substId && r.residueName.size() > idText.size() &&
                r.residueName.compare(r.residueName.size() - idText.size(), idText.size(),
                                      idText) == 0) {
                r.residueName.resize(r.residueName.size() - idText.size());
            } else if (digits > 0 && digits < r.residueName.size() &&
                       r.residueName.size() - digits <= 6) {
                r.residueNumber = std::stoi(r.residueName.substr(digits));
                r.residueName.resize(digits);
            }
            const bool fits =
                r.residueNumber >= Residue::MIN_NUMBER && r.residueNumber <= Residue::MAX_NUMBER;
            if (fits && r.check().empty()) {
                atom.setMonomerInfo(new RDKit::AtomPDBResidueInfo(r.atomName, int(i + 1), "",
                                                                  r.residueName, r.residueNumber));
            } else {
                ++droppedResidues_;
            }
        }
        mol->addAtom(&atom, false, false);
        conf->setAtomPos(unsigned(i), RDGeom::Point3D(a.position.x, a.position.y, a.position.z));
    }
    mol->addConformer(conf, true);
    for (const RawBond& b : bonds_) {
        mol->addBond(unsigned(b.from), unsigned(b.to),
                     b.kind == Kind::Double   ? RDKit::Bond::DOUBLE
                     : b.kind == Kind::Triple ? RDKit::Bond::TRIPLE
                                              : RDKit::Bond::SINGLE);
    }
    IO::ReadResult r = finishRead(std::move(mol), model_, further, "molecule", false, title_);
    if (!r.ok())
        return r;
    if (unknownBonds_ > 0) {
        std::string types;
        for (const std::string& t : unknownTypes_)
            types += (types.empty() ? "" : ", ") + t;
        r.notes.push_back(
            std::to_string(unknownBonds_) +
            (unknownBonds_ == 1 ? " bond of unknown type (" : " bonds of unknown type (") + types +
            ") " + (unknownBonds_ == 1 ? "was" : "were") + " read as single");
    }
    if (unconnected_ > 0)
        r.notes.push_back(std::to_string(unconnected_) +
                          (unconnected_ == 1 ? " bond marked not connected was left out"
                                             : " bonds marked not connected were left out"));
    if (!lonePairs_.empty())
        r.notes.push_back(std::to_string(lonePairs_.size()) +
                          (lonePairs_.size() == 1 ? " lone pair was" : " lone pairs were") +
                          " left out");
    if (droppedResidues_ > 0)
        r.notes.push_back(std::to_string(droppedResidues_) +
                          (droppedResidues_ == 1 ? " atom kept no residue: its name or"
                                                 : " atoms kept no residue: their names or") +
                          " substructure's do not fit a residue record");
    return r;
}

IO::ReadResult Reader::run() {
    // Up to the first molecule record.
    bool found = false;
    while (!found && source_.skip(line_))
        found = sectionOf(line_) == "MOLECULE";
    if (source_.failed())
        return source_.failure();
    if (!found)
        return invalid("it has no molecule record");
    // Its name and counts lines.
    for (int k = 0; k < 2; ++k) {
        if (!source_.next(line_))
            return source_.failed() ? source_.failure()
                                    : invalid("its molecule record ends before its counts line");
        if (!sectionOf(line_).empty())
            return invalid("its molecule record ends before its counts line");
        if (k == 0) {
            title_ = std::string(trim(line_));
            if (title_.find_first_not_of('*') == std::string::npos)
                title_.clear();
        }
    }
    auto w = words(line_);
    if (w.empty() || !parseCount(w[0], atomCount_) ||
        (w.size() > 1 && !parseCount(w[1], bondCount_)))
        return invalid("its counts line is not readable");
    bondCountGiven_ = w.size() > 1;
    IO::ReadResult limited;
    if (overLimits(atomCount_, bondCount_, model_, limited))
        return limited;

    // The sections of the first molecule are read whole; the rest of the file is only looked
    // through for further molecules.
    std::string section = "MOLECULE";
    size_t further = 0;
    bool inFirst = true;
    auto kept = [&] {
        return inFirst && (section == "ATOM" || section == "BOND" || section == "UNITY_ATOM_ATTR");
    };
    while (kept() ? source_.next(line_) : source_.skip(line_)) {
        const std::string_view s = sectionOf(line_);
        if (!s.empty()) {
            section = std::string(s);
            if (section == "MOLECULE") {
                ++further;
                inFirst = false;
            }
            attrLeft_ = 0;
            continue;
        }
        if (!kept())
            continue;
        const std::string_view line = trim(line_);
        if (line.empty() || line[0] == '#')
            continue;
        std::optional<IO::ReadResult> error;
        if (section == "ATOM")
            error = atomLine(line);
        else if (section == "BOND")
            error = bondLine(line);
        else
            error = attributeLine(line);
        if (error)
            return std::move(*error);
    }
    if (source_.failed())
        return source_.failure();
    if (atomLines_ < atomCount_)
        return invalid("it holds fewer atom lines (" + std::to_string(atomLines_) +
                       ") than its counts line says (" + std::to_string(atomCount_) + ")");
    if (bondCountGiven_ && bondLines_ < bondCount_)
        return invalid("it holds fewer bond lines (" + std::to_string(bondLines_) +
                       ") than its counts line says (" + std::to_string(bondCount_) + ")");
    if (atoms_.empty())
        return invalid("it holds no atoms");
    if (auto error = resolve())
        return std::move(*error);
    carboxylates();
    if (auto error = kekulise())
        return std::move(*error);
    charges();
    return build(further);
}

} // namespace

IO::ReadResult readMol2(std::istream& in, const Model& model) {
    Reader reader(in, model);
    return reader.run();
}

} // namespace KV::Chem
