// Bond perception: connectivity over a grid of cells, bond orders by maximum matching, charges.
#include "Perception.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <queue>
#include <unordered_map>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include "model/BondIndex.h"
#include "model/PeriodicTable.h"

namespace KV::Chem {

namespace {

// Added to the sum of the covalent radii for the longest bond.
constexpr float TOLERANCE = 0.45f;
// Atoms closer than this are on top of each other, not bonded.
constexpr float MIN_DISTANCE = 0.4f;
// Bonds longer than this times the sum of the covalent radii are doubtful where they close a
// triangle.
constexpr float LONG_FIT = 1.15f;

enum class Kind {
    None,     // unknown element, noble gas: no bonds
    NonMetal, // valences, multiple bonds and charges
    Metal,    // single bonds, no multiple bonds
    Ionic,    // alkali and alkaline-earth metals: a cation without bonds
};

struct Info {
    Kind kind = Kind::None;
    uint32_t number = 0;
    uint32_t period = 0;
    int32_t valenceElectrons = 0;
    float radius = 0.0f;
    uint32_t maxNeighbours = 0;
};

Info infoOf(const Element& element) {
    Info info;
    const ElementData* data = element.number ? PeriodicTable::byNumber(element.number)
                                             : PeriodicTable::bySymbol(element.name);
    if (!data)
        return info;
    info.number = data->number;
    info.period = data->period;
    info.radius = data->covalentRadius;
    switch (data->number) {
    case 1:
        info.kind = Kind::NonMetal;
        info.valenceElectrons = 1;
        info.maxNeighbours = 1;
        return info;
    case 5:  // B
    case 6:  // C
    case 7:  // N
    case 8:  // O
    case 9:  // F
    case 14: // Si
    case 15: // P
    case 16: // S
    case 17: // Cl
    case 32: // Ge
    case 33: // As
    case 34: // Se
    case 35: // Br
    case 52: // Te
    case 53: // I
        info.kind = Kind::NonMetal;
        info.valenceElectrons = int32_t(data->group) - 10;
        info.maxNeighbours = data->period == 2 ? (data->group == 17   ? 1
                                                  : data->group == 16 ? 3
                                                                      : 4)
                                               : (data->group == 17 ? 4 : 6);
        return info;
    default:
        break;
    }
    if (data->group == 18)
        return info;
    if (data->group == 1 || (data->group == 2 && data->number != 4)) {
        info.kind = Kind::Ionic;
        info.valenceElectrons = int32_t(data->group);
        return info;
    }
    info.kind = Kind::Metal;
    info.maxNeighbours = 12;
    return info;
}

// The valences of a main-group atom with that many valence electrons, lowest first: the octet
// rule, and in the third period and below the expanded ones.
struct Valences {
    int32_t list[4] = {0, 0, 0, 0};
    int32_t count = 0;
    bool has(int32_t v) const { return std::find(list, list + count, v) != list + count; }
};

Valences valencesOf(int32_t electrons, uint32_t period) {
    Valences v;
    auto add = [&](int32_t x) { v.list[v.count++] = x; };
    const bool expanded = period > 2;
    switch (electrons) {
    case 1:
    case 2:
    case 3:
    case 4:
        add(electrons);
        break;
    case 5:
        add(3);
        if (expanded)
            add(5);
        break;
    case 6:
        add(2);
        if (expanded) {
            add(4);
            add(6);
        }
        break;
    case 7:
        add(1);
        if (expanded) {
            add(3);
            add(5);
            add(7);
        }
        break;
    case 8:
        add(0);
        break;
    default:
        break;
    }
    return v;
}

struct State {
    int32_t charge = 0;
    int32_t valence = 0;
    int32_t slots = 0; // bond orders beyond single bonds still to be placed
};

struct CellKey {
    int64_t x, y, z;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    size_t operator()(const CellKey& k) const noexcept {
        uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ULL;
        h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
        h ^= uint64_t(k.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

// Far-away coordinates share the outermost cells; the distances decide, so this is only slower.
int64_t cellOf(float v, float size) {
    const double c = std::floor(double(v) / double(size));
    if (std::isnan(c))
        return 0;
    return int64_t(std::clamp(c, -1.0e12, 1.0e12));
}

struct Link {
    uint32_t a, b;
    float fit; // distance over the sum of the covalent radii: smaller is a clearer bond
};

// A keep-what-is-there start for Edmonds' algorithm: the matching is seeded by hand with the
// shortest bonds, so that among equally large matchings the geometry's is found.
template <typename Graph, typename MateMap> struct KeepMatching {
    static void find_matching(const Graph&, MateMap) {}
};

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

class Perceiver {
  public:
    Perceiver(const Fragment& fragment, const Model& model) : atoms_(fragment.first) {
        const size_t n = atoms_.size();
        info_.resize(n);
        std::unordered_map<const Element*, Info> cache;
        for (size_t i = 0; i < n; ++i) {
            const Element* e = atoms_[i]->element.get();
            auto it = cache.find(e);
            if (it == cache.end())
                it = cache.emplace(e, e ? infoOf(*e) : Info()).first;
            info_[i] = it->second;
        }
        (void)model;
    }

    Perceived run(Fragment& fragment, const Model& model, int32_t totalCharge);

  private:
    const AtomVector& atoms_;
    std::vector<Info> info_;
    std::vector<Link> links_;
    std::vector<std::vector<uint32_t>> neighbours_;
    std::vector<State> state_;
    std::vector<uint32_t> hydrogens_;
    // Conjugated systems: a union-find over the atoms with slots, their members and how many
    // slots the best matching leaves open in each.
    std::vector<uint32_t> parent_;
    std::unordered_map<uint32_t, std::vector<uint32_t>> members_;
    std::unordered_map<uint32_t, size_t> open_;
    // Scratch of `match`.
    std::vector<int32_t> local_;

    void connect();
    void baseStates();
    // Without any hydrogen atoms (a heavy-atom structure) the missing hydrogens are implicit:
    // the slots come from the geometry (planar, linear, short bonds) instead of the valence,
    // and what stays open is a hydrogen's place, not a charge.
    bool heavyOnly_ = false;
    int32_t geometricSlots(uint32_t a) const;
    uint32_t find(uint32_t a) {
        while (parent_[a] != a)
            a = parent_[a] = parent_[parent_[a]];
        return a;
    }
    uint32_t unite(uint32_t a, uint32_t b);
    void buildSystems();
    // Size of the largest matching over the slots of these atoms, as slots left open; with
    // `extra`, the extra bond orders it gives each bond (by link index into `pairs`).
    size_t match(const std::vector<uint32_t>& atoms,
                 std::vector<std::pair<uint32_t, uint32_t>>* doubles = nullptr);
    // Systems touched by a change of these atoms' slots.
    std::vector<uint32_t> systemsAround(std::initializer_list<uint32_t> atoms);
    // Applies new states to one or two atoms and keeps them when the open slots of the systems
    // around fall by `drop`.
    bool tryChange(uint32_t a, State sa, size_t drop, uint32_t b = UINT32_MAX, State sb = {},
                   bool keep = true);
    size_t totalOpen() const {
        size_t sum = 0;
        for (const auto& [root, open] : open_)
            sum += open;
        return sum;
    }

    // The moves, each valid when the element has such a state.
    bool anion(uint32_t a, State& s) const;
    bool cationBySlot(uint32_t a, State& s) const;
    bool onium(uint32_t a, State& s) const;
    double anionCost(uint32_t a) const;
    double cationCost(uint32_t a, bool addsSlot) const;

    struct Move {
        double cost;
        uint32_t atom;
        State next;
    };
    std::vector<Move> movesOf(uint32_t root, bool positive) const;
    Move bestMove(uint32_t root, bool positive);

    void chargeSeparatedPairs();
    void charges(size_t cations);
};

void Perceiver::connect() {
    const size_t n = atoms_.size();
    neighbours_.assign(n, {});
    float maxRadius = 0.0f;
    for (const Info& info : info_)
        if (info.maxNeighbours > 0)
            maxRadius = std::max(maxRadius, info.radius);
    const float cell = 2.0f * maxRadius + TOLERANCE;
    if (!(cell > 0.0f))
        return;

    std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> cells;
    cells.reserve(n);
    std::vector<CellKey> keyOf(n);
    for (size_t i = 0; i < n; ++i) {
        if (info_[i].maxNeighbours == 0)
            continue;
        const glm::vec3& p = atoms_[i]->position;
        keyOf[i] = {cellOf(p.x, cell), cellOf(p.y, cell), cellOf(p.z, cell)};
        cells[keyOf[i]].push_back(uint32_t(i));
    }

    // Each atom offers only its clearest few partners, so that a pile of atoms on one spot does
    // not make the candidate list quadratic.
    std::vector<Link> candidates;
    candidates.reserve(n * 3);
    std::vector<Link> best;
    for (uint32_t i = 0; i < n; ++i) {
        if (info_[i].maxNeighbours == 0)
            continue;
        const size_t keep = std::max<size_t>(8, info_[i].maxNeighbours + 2);
        best.clear();
        const glm::vec3 pi = atoms_[i]->position;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find({keyOf[i].x + dx, keyOf[i].y + dy, keyOf[i].z + dz});
                    if (it == cells.end())
                        continue;
                    for (uint32_t j : it->second) {
                        if (j == i)
                            continue;
                        const float reach = info_[i].radius + info_[j].radius;
                        const glm::vec3 d = atoms_[j]->position - pi;
                        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                        if (!(dist <= reach + TOLERANCE) || !(dist >= MIN_DISTANCE))
                            continue;
                        Link link{std::min(i, j), std::max(i, j), dist / reach};
                        if (best.size() < keep) {
                            best.push_back(link);
                        } else {
                            auto worst = std::max_element(
                                best.begin(), best.end(),
                                [](const Link& x, const Link& y) { return x.fit < y.fit; });
                            if (link.fit < worst->fit)
                                *worst = link;
                        }
                    }
                }
        candidates.insert(candidates.end(), best.begin(), best.end());
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Link& x, const Link& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    candidates.erase(
        std::unique(candidates.begin(), candidates.end(),
                    [](const Link& x, const Link& y) { return x.a == y.a && x.b == y.b; }),
        candidates.end());
    // Clearest bonds first, so a hydrogen near two atoms bonds to the nearer one.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Link& x, const Link& y) { return x.fit < y.fit; });
    std::vector<uint32_t> count(n, 0);
    for (const Link& link : candidates) {
        if (count[link.a] >= info_[link.a].maxNeighbours ||
            count[link.b] >= info_[link.b].maxNeighbours)
            continue;
        ++count[link.a];
        ++count[link.b];
        links_.push_back(link);
    }
    for (const Link& link : links_) {
        neighbours_[link.a].push_back(link.b);
        neighbours_[link.b].push_back(link.a);
    }
    // A long bond that closes a triangle is the 1,3 contact across a small ring, not a bond: the
    // sides of real three-membered rings have ordinary lengths. Longest first.
    std::vector<size_t> order(links_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return links_[x].fit > links_[y].fit; });
    std::vector<bool> dropped(links_.size(), false);
    auto erase = [&](uint32_t from, uint32_t what) {
        auto& list = neighbours_[from];
        list.erase(std::find(list.begin(), list.end(), what));
    };
    for (size_t k : order) {
        const Link& link = links_[k];
        if (link.fit <= LONG_FIT)
            break;
        const auto& na = neighbours_[link.a];
        const auto& nb = neighbours_[link.b];
        const bool triangle = std::any_of(na.begin(), na.end(), [&](uint32_t c) {
            return std::find(nb.begin(), nb.end(), c) != nb.end();
        });
        if (triangle) {
            dropped[k] = true;
            erase(link.a, link.b);
            erase(link.b, link.a);
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < links_.size(); ++k)
        if (!dropped[k])
            links_[kept++] = links_[k];
    links_.resize(kept);
    std::sort(links_.begin(), links_.end(),
              [](const Link& x, const Link& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    for (auto& list : neighbours_)
        std::sort(list.begin(), list.end());
}

void Perceiver::baseStates() {
    const size_t n = atoms_.size();
    state_.assign(n, {});
    hydrogens_.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (uint32_t j : neighbours_[i])
            hydrogens_[i] += info_[j].number == 1;
    for (size_t i = 0; i < n; ++i) {
        const Info& info = info_[i];
        State& s = state_[i];
        const int32_t degree = int32_t(neighbours_[i].size());
        if (info.kind == Kind::Ionic) {
            s.charge = info.valenceElectrons;
            continue;
        }
        if (info.kind != Kind::NonMetal) {
            s.valence = degree;
            continue;
        }
        // Terminal oxygens, sulfurs and nitrogens around call for the expanded valences of
        // sulfur, phosphorus and the halogens (a sulfone, a phosphate, a perchlorate).
        int32_t terminal = 0;
        for (uint32_t j : neighbours_[i])
            if (neighbours_[j].size() == 1 && info_[j].kind == Kind::NonMetal &&
                info_[j].valenceElectrons >= 5 && info_[j].valenceElectrons <= 6)
                ++terminal;
        const Valences neutral = valencesOf(info.valenceElectrons, info.period);
        bool placed = false;
        for (int32_t k = 0; k < neutral.count && !placed; ++k) {
            if (neutral.list[k] < degree)
                continue;
            int32_t v = neutral.list[k];
            while (v - degree < terminal && k + 1 < neutral.count &&
                   neutral.list[k + 1] - degree <= terminal)
                v = neutral.list[++k];
            s = {0, v, v - degree};
            placed = true;
        }
        // More neighbours than any neutral valence: an onium (N+, O+) or an ate (B-).
        for (int32_t charge : {+1, -1}) {
            if (placed)
                break;
            const Valences charged = valencesOf(info.valenceElectrons - charge, info.period);
            for (int32_t k = 0; k < charged.count && !placed; ++k)
                if (charged.list[k] >= degree) {
                    s = {charge, charged.list[k], charged.list[k] - degree};
                    placed = true;
                }
        }
        if (!placed)
            s = {0, degree, 0};
        if (heavyOnly_ && s.charge == 0 && info.period == 2 && info.valenceElectrons >= 4 &&
            info.valenceElectrons <= 6) {
            s.slots = std::min(s.slots, geometricSlots(uint32_t(i)));
            s.valence = degree + s.slots;
        }
    }
}

int32_t Perceiver::geometricSlots(uint32_t a) const {
    const auto& around = neighbours_[a];
    const glm::vec3 p = atoms_[a]->position;
    auto angle = [&](uint32_t x, uint32_t y) {
        const glm::vec3 u = atoms_[x]->position - p, v = atoms_[y]->position - p;
        const float lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        const float lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float c = (u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv);
        return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
    };
    // The shortest bond against the sum of the covalent radii: 0.79 triple, 0.88 double, 1 single.
    float fit = 2.0f;
    for (uint32_t b : around) {
        const glm::vec3 d = atoms_[b]->position - p;
        fit = std::min(fit, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) /
                                (info_[a].radius + info_[b].radius));
    }
    switch (around.size()) {
    case 1:
        return fit < 0.84f ? 2 : fit < 0.94f ? 1 : 0;
    case 2: {
        // A short bond, or the wide angle of a trigonal atom (five-membered rings bend theirs
        // below it) without the long bonds of a saturated one. Nitrogen's single bonds to
        // aromatic rings are short too: it needs shorter ones.
        const float bend = angle(around[0], around[1]);
        if (bend > 155.0f)
            return 2;
        const bool nitrogen = info_[a].number == 7;
        return fit < (nitrogen ? 0.92f : 0.94f) ||
                       (bend > 115.0f && fit < (nitrogen ? 0.95f : 0.98f))
                   ? 1
                   : 0;
    }
    case 3: {
        const float sum =
            angle(around[0], around[1]) + angle(around[1], around[2]) + angle(around[0], around[2]);
        return sum > 350.0f ? 1 : 0;
    }
    default:
        return 0;
    }
}

uint32_t Perceiver::unite(uint32_t a, uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b)
        return a;
    auto& ma = members_[a];
    auto& mb = members_[b];
    if (ma.size() < mb.size()) {
        std::swap(a, b);
    }
    auto& big = members_[a];
    auto& small = members_[b];
    big.insert(big.end(), small.begin(), small.end());
    members_.erase(b);
    open_[a] += open_[b];
    open_.erase(b);
    parent_[b] = a;
    return a;
}

void Perceiver::buildSystems() {
    const size_t n = atoms_.size();
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0u);
    local_.assign(n, -1);
    for (const Link& link : links_)
        if (state_[link.a].slots > 0 && state_[link.b].slots > 0) {
            const uint32_t a = find(link.a), b = find(link.b);
            if (a != b)
                parent_[std::max(a, b)] = std::min(a, b);
        }
    for (uint32_t i = 0; i < n; ++i)
        if (state_[i].slots > 0)
            members_[find(i)].push_back(i);
    for (auto& [root, atoms] : members_)
        open_[root] = match(atoms);
}

size_t Perceiver::match(const std::vector<uint32_t>& atoms,
                        std::vector<std::pair<uint32_t, uint32_t>>* doubles) {
    // Slot vertices: atom k of the list owns first[k] .. first[k] + slots - 1.
    std::vector<uint32_t> first(atoms.size() + 1, 0);
    for (size_t k = 0; k < atoms.size(); ++k) {
        local_[atoms[k]] = int32_t(k);
        first[k + 1] = first[k] + uint32_t(std::max(0, state_[atoms[k]].slots));
    }
    const uint32_t total = first.back();
    Graph g(total);
    std::vector<Link> pairs;
    for (size_t k = 0; k < atoms.size(); ++k) {
        const uint32_t a = atoms[k];
        if (state_[a].slots <= 0)
            continue;
        for (uint32_t b : neighbours_[a]) {
            const int32_t l = local_[b];
            if (l <= int32_t(k) || state_[b].slots <= 0)
                continue;
            for (uint32_t x = first[k]; x < first[k + 1]; ++x)
                for (uint32_t y = first[size_t(l)]; y < first[size_t(l) + 1]; ++y)
                    boost::add_edge(x, y, g);
            const glm::vec3 d = atoms_[a]->position - atoms_[b]->position;
            pairs.push_back({uint32_t(k), uint32_t(l),
                             std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) /
                                 (info_[a].radius + info_[b].radius)});
        }
    }
    // Seeded with the shortest bonds first, then completed by augmenting paths.
    const Vertex none = boost::graph_traits<Graph>::null_vertex();
    std::vector<Vertex> mate(total, none);
    std::sort(pairs.begin(), pairs.end(),
              [](const Link& x, const Link& y) { return x.fit < y.fit; });
    std::vector<uint32_t> used(atoms.size(), 0);
    for (const Link& p : pairs) {
        while (first[p.a] + used[p.a] < first[p.a + 1] && first[p.b] + used[p.b] < first[p.b + 1]) {
            const Vertex x = first[p.a] + used[p.a]++, y = first[p.b] + used[p.b]++;
            mate[x] = y;
            mate[y] = x;
        }
    }
    if (total > 0)
        boost::matching<Graph, Vertex*, boost::property_map<Graph, boost::vertex_index_t>::type,
                        boost::edmonds_augmenting_path_finder, KeepMatching,
                        boost::no_matching_verifier>(g, mate.data(), get(boost::vertex_index, g));
    size_t open = 0;
    std::vector<uint32_t> owner(total);
    for (size_t k = 0; k < atoms.size(); ++k)
        for (uint32_t x = first[k]; x < first[k + 1]; ++x)
            owner[x] = atoms[k];
    for (uint32_t x = 0; x < total; ++x) {
        if (mate[x] == none)
            ++open;
        else if (doubles && x < mate[x])
            doubles->push_back({owner[x], owner[mate[x]]});
    }
    for (uint32_t a : atoms)
        local_[a] = -1;
    return open;
}

std::vector<uint32_t> Perceiver::systemsAround(std::initializer_list<uint32_t> list) {
    std::vector<uint32_t> roots;
    for (uint32_t a : list) {
        if (a == UINT32_MAX)
            continue;
        if (members_.count(find(a)))
            roots.push_back(find(a));
        for (uint32_t b : neighbours_[a])
            if (state_[b].slots > 0 && members_.count(find(b)))
                roots.push_back(find(b));
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

bool Perceiver::tryChange(uint32_t a, State sa, size_t drop, uint32_t b, State sb, bool keep) {
    const State oldA = state_[a];
    const State oldB = b == UINT32_MAX ? State{} : state_[b];
    std::vector<uint32_t> roots = systemsAround({a, b});
    size_t before = 0;
    std::vector<uint32_t> atoms;
    for (uint32_t r : roots) {
        before += open_[r];
        atoms.insert(atoms.end(), members_[r].begin(), members_[r].end());
    }
    for (uint32_t x : {a, b})
        if (x != UINT32_MAX && std::find(atoms.begin(), atoms.end(), x) == atoms.end())
            atoms.push_back(x);
    state_[a] = sa;
    if (b != UINT32_MAX)
        state_[b] = sb;
    const size_t after = match(atoms);
    if (after + drop != before || !keep) {
        state_[a] = oldA;
        if (b != UINT32_MAX)
            state_[b] = oldB;
        return after + drop == before;
    }
    // The atoms now form one system.
    for (uint32_t x : {a, b})
        if (x != UINT32_MAX && !members_.count(find(x))) {
            members_[find(x)].push_back(x);
            open_[find(x)] = 0;
            roots.push_back(find(x));
        }
    uint32_t root = roots.front();
    for (uint32_t r : roots)
        root = unite(root, r);
    open_[root] = after;
    return true;
}

bool Perceiver::anion(uint32_t a, State& s) const {
    const State& now = state_[a];
    const Info& info = info_[a];
    if (info.kind != Kind::NonMetal || now.slots <= 0 || now.charge > 0)
        return false;
    // Only from the lowest valence: no hypervalent anions.
    const Valences before = valencesOf(info.valenceElectrons - now.charge, info.period);
    if (before.count == 0 || before.list[0] != now.valence)
        return false;
    if (!valencesOf(info.valenceElectrons - now.charge + 1, info.period).has(now.valence - 1))
        return false;
    s = {now.charge - 1, now.valence - 1, now.slots - 1};
    return true;
}

bool Perceiver::cationBySlot(uint32_t a, State& s) const {
    const State& now = state_[a];
    const Info& info = info_[a];
    if (info.kind != Kind::NonMetal || now.slots <= 0 || now.charge < 0 || info.number == 1)
        return false;
    if (!valencesOf(info.valenceElectrons - now.charge - 1, info.period).has(now.valence - 1))
        return false;
    s = {now.charge + 1, now.valence - 1, now.slots - 1};
    return true;
}

bool Perceiver::onium(uint32_t a, State& s) const {
    const State& now = state_[a];
    const Info& info = info_[a];
    if (info.kind != Kind::NonMetal || now.charge != 0 || info.valenceElectrons < 5)
        return false;
    if (!valencesOf(info.valenceElectrons - 1, info.period).has(now.valence + 1))
        return false;
    s = {now.charge + 1, now.valence + 1, now.slots + 1};
    return true;
}

double Perceiver::anionCost(uint32_t a) const {
    switch (info_[a].valenceElectrons) {
    case 7: // a halide
    case 6: // oxygen first, then sulfur and the heavier ones
        return info_[a].number == 8 ? 0.0 : info_[a].valenceElectrons == 7 ? 0.0 : 1.0;
    case 5:
        return 2.0;
    case 4:
        return 6.0;
    default:
        return 8.0;
    }
}

double Perceiver::cationCost(uint32_t a, bool addsSlot) const {
    const Info& info = info_[a];
    if (addsSlot) {
        // Nitrogen first, the one with more hydrogens (an iminium, a guanidinium's NH2).
        if (info.number == 7)
            return 1.0 - 0.2 * double(hydrogens_[a]);
        if (info.valenceElectrons == 5)
            return 3.0;
        return info.valenceElectrons == 6 && info.number != 8 ? 4.0 : 5.0;
    }
    if (info.valenceElectrons == 5 || info.valenceElectrons == 6)
        return 1.0; // phosphonium, sulfonium
    return info.valenceElectrons == 4 ? 6.0 : 8.0;
}

// Nitro groups, N-oxides, azides, diazo groups and isocyanides: an onium next to a terminal atom
// that takes the negative charge, two open slots closed at no net charge.
void Perceiver::chargeSeparatedPairs() {
    const size_t n = atoms_.size();
    for (uint32_t a = 0; a < n; ++a) {
        State sa;
        if (info_[a].number != 7 || !onium(a, sa))
            continue;
        size_t open = 0;
        for (uint32_t r : systemsAround({a}))
            open += open_[r];
        if (open < 2)
            continue;
        for (uint32_t x : neighbours_[a]) {
            State sx;
            if (neighbours_[x].size() != 1 || !anion(x, sx))
                continue;
            if (tryChange(a, sa, 2, x, sx))
                break;
        }
    }
}

std::vector<Perceiver::Move> Perceiver::movesOf(uint32_t root, bool positive) const {
    std::vector<Move> moves;
    auto it = members_.find(root);
    if (it == members_.end())
        return moves;
    State s;
    for (uint32_t m : it->second) {
        if (positive) {
            if (cationBySlot(m, s))
                moves.push_back({cationCost(m, false), m, s});
            for (uint32_t b : neighbours_[m])
                if (state_[b].slots == 0 && onium(b, s))
                    moves.push_back({cationCost(b, true), b, s});
        } else if (anion(m, s)) {
            // A terminal atom before one inside a chain or ring.
            moves.push_back({anionCost(m) - (neighbours_[m].size() == 1 ? 0.1 : 0.0), m, s});
        }
    }
    std::stable_sort(moves.begin(), moves.end(),
                     [](const Move& x, const Move& y) { return x.cost < y.cost; });
    return moves;
}

// The cheapest move of that sign that closes one open slot of the system, tried without keeping
// it; cost infinite when there is none.
Perceiver::Move Perceiver::bestMove(uint32_t root, bool positive) {
    const std::vector<Move> moves = movesOf(root, positive);
    for (size_t k = 0; k < moves.size(); ++k) {
        if (k > 0 && moves[k].atom == moves[k - 1].atom && moves[k].cost == moves[k - 1].cost)
            continue;
        if (tryChange(moves[k].atom, moves[k].next, 1, UINT32_MAX, {}, false))
            return moves[k];
    }
    return {INFINITY, UINT32_MAX, {}};
}

// Open slots become charges: `wanted` of them positive, in the systems where a cation costs
// least against an anion (a pyridinium before a carboxylate), the others negative.
void Perceiver::charges(size_t wanted) {
    using Entry = std::pair<double, uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    auto offer = [&](uint32_t root) {
        if (!members_.count(root) || open_[root] == 0)
            return;
        const Move cation = bestMove(root, true);
        if (cation.atom == UINT32_MAX)
            return;
        const Move anion = bestMove(root, false);
        queue.push({cation.cost - (anion.atom == UINT32_MAX ? 100.0 : anion.cost), root});
    };
    std::vector<uint32_t> roots;
    for (const auto& [root, open] : open_)
        if (open > 0)
            roots.push_back(root);
    std::sort(roots.begin(), roots.end());
    if (wanted > 0)
        for (uint32_t root : roots)
            offer(root);
    while (wanted > 0 && !queue.empty()) {
        const uint32_t root = find(queue.top().second);
        queue.pop();
        if (!members_.count(root) || open_[root] == 0)
            continue;
        const Move cation = bestMove(root, true);
        if (cation.atom == UINT32_MAX ||
            !tryChange(cation.atom, cation.next, 1, UINT32_MAX, {}, true))
            continue;
        --wanted;
        offer(find(root));
    }
    for (uint32_t start : roots) {
        for (;;) {
            const uint32_t root = find(start);
            if (!members_.count(root) || open_[root] == 0)
                break;
            const Move anion = bestMove(root, false);
            if (anion.atom == UINT32_MAX ||
                !tryChange(anion.atom, anion.next, 1, UINT32_MAX, {}, true))
                break;
        }
    }
}

Perceived Perceiver::run(Fragment& fragment, const Model& model, int32_t totalCharge) {
    Perceived result;
    const size_t n = atoms_.size();
    connect();
    bool carbon = false, hydrogen = false;
    for (const Info& info : info_) {
        carbon = carbon || info.number == 6;
        hydrogen = hydrogen || info.number == 1;
    }
    heavyOnly_ = carbon && !hydrogen;
    baseStates();
    buildSystems();
    chargeSeparatedPairs();

    auto chargeSum = [&] {
        int64_t sum = 0;
        for (const State& s : state_)
            sum += s.charge;
        return sum;
    };
    // Every open slot becomes a charge of either sign: as many cations as bring the sum to the
    // total asked for. A metal without bonds takes what is left, so there the anions come first.
    bool bareMetal = false;
    for (size_t i = 0; i < n; ++i)
        bareMetal = bareMetal || (info_[i].kind == Kind::Metal && neighbours_[i].empty());
    const int64_t open = int64_t(totalOpen());
    const int64_t need = int64_t(totalCharge) - chargeSum();
    if (!heavyOnly_)
        charges(!bareMetal && open + need > 0 ? size_t(std::min(open, (open + need) / 2)) : 0);
    if (bareMetal) {
        int64_t rest = int64_t(totalCharge) - chargeSum();
        for (size_t i = 0; i < n && rest != 0; ++i) {
            if (info_[i].kind != Kind::Metal || !neighbours_[i].empty())
                continue;
            const int64_t give = std::clamp<int64_t>(rest, 0, Atom::MAX_CHARGE);
            state_[i].charge = int32_t(give);
            rest -= give;
        }
    }

    // The final bond orders, system by system.
    std::vector<std::pair<uint32_t, uint32_t>> doubles;
    for (auto& [root, atoms] : members_)
        match(atoms, &doubles);
    std::unordered_map<uint64_t, int32_t> extra;
    for (auto [a, b] : doubles)
        ++extra[uint64_t(std::min(a, b)) << 32 | std::max(a, b)];

    // Open slots of a heavy-atom structure are the places of its hydrogens.
    result.radicals = 0;
    if (!heavyOnly_)
        for (const auto& [root, o] : open_)
            result.radicals += o;
    for (size_t i = 0; i < n; ++i) {
        atoms_[i]->charge = std::clamp(state_[i].charge, Atom::MIN_CHARGE, Atom::MAX_CHARGE);
        result.charge += atoms_[i]->charge;
    }
    result.chargeReached = result.charge == totalCharge;

    BondIndex index;
    fragment.second.reserve(fragment.second.size() + links_.size());
    for (const Link& link : links_) {
        auto it = extra.find(uint64_t(link.a) << 32 | link.b);
        const int32_t order = std::min(3, 1 + (it == extra.end() ? 0 : it->second));
        const AtomPtr& a = atoms_[link.a];
        const AtomPtr& b = atoms_[link.b];
        if (!index.allows(model, a, b, order)) {
            ++result.refusedBonds;
            continue;
        }
        BondPtr bond = Bond::create(a, b, order);
        index.add(*bond);
        fragment.second.push_back(std::move(bond));
        ++result.bonds;
    }
    return result;
}

} // namespace

Perceived perceive(Fragment& fragment, const Model& model, int32_t totalCharge) {
    if (fragment.first.empty())
        return {};
    Perceiver perceiver(fragment, model);
    return perceiver.run(fragment, model, totalCharge);
}

size_t perceiveBonds(Fragment& fragment, const Model& model) {
    return perceive(fragment, model, 0).refusedBonds;
}

} // namespace KV::Chem
