// Distance-based bond perception over a grid of cells.
#include "Perception.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

namespace KV::Chem {

namespace {

constexpr float TOLERANCE = 1.15f;

struct PairLengths {
    std::array<float, 4> length{}; // by order; 0 when the order is not listed
    float cutoff = 0.0f;           // TOLERANCE times the longest listed length
};

struct Candidate {
    uint32_t a, b;
    float distance;
    float fit; // distance over the longest listed length: smaller is a clearer bond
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
    return int64_t(std::clamp(c, -1.0e12, 1.0e12));
}

} // namespace

size_t perceiveBonds(Fragment& fragment, const Model& model) {
    const AtomVector& atoms = fragment.first;
    const size_t n = atoms.size();
    if (n < 2)
        return 0;

    // Element indices and the lengths table of every element pair.
    std::unordered_map<const Element*, uint32_t> elementIndex;
    for (const ElementPtr& e : model.elements)
        elementIndex.try_emplace(e.get(), uint32_t(elementIndex.size()));
    const size_t ne = elementIndex.size();
    std::vector<PairLengths> table(ne * ne);
    float cell = 0.0f;
    uint32_t maxValence = 0;
    for (const ElementPtr& e : model.elements)
        maxValence = std::max(maxValence, e->valence);
    for (unsigned order = 1; order <= 3 && order <= model.bondLengths.size(); ++order) {
        for (const auto& [pair, length] : model.getBondTypes(order)) {
            auto i = elementIndex.find(pair->first.get());
            auto j = elementIndex.find(pair->second.get());
            if (i == elementIndex.end() || j == elementIndex.end() || !(length > 0.0f))
                continue;
            for (auto [p, q] : {std::pair{i->second, j->second}, std::pair{j->second, i->second}}) {
                PairLengths& t = table[p * ne + q];
                t.length[order] = length;
                t.cutoff = std::max(t.cutoff, TOLERANCE * length);
                cell = std::max(cell, t.cutoff);
            }
        }
    }
    if (!(cell > 0.0f))
        return 0;

    std::vector<uint32_t> elementOf(n);
    for (size_t i = 0; i < n; ++i) {
        auto it = elementIndex.find(atoms[i]->element.get());
        elementOf[i] = it == elementIndex.end() ? UINT32_MAX : it->second;
    }

    // Atoms by cell.
    std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> cells;
    cells.reserve(n);
    std::vector<CellKey> keyOf(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3& p = atoms[i]->position;
        keyOf[i] = {cellOf(p.x, cell), cellOf(p.y, cell), cellOf(p.z, cell)};
        cells[keyOf[i]].push_back(uint32_t(i));
    }

    // Each atom keeps only its closest few partners: no atom can bond to more than its valence,
    // and a pile of atoms on one spot must not make the candidate list quadratic.
    const size_t keep = std::max<size_t>(8, maxValence);
    std::vector<Candidate> candidates;
    candidates.reserve(n * 4);
    std::vector<Candidate> best;
    for (uint32_t i = 0; i < n; ++i) {
        if (elementOf[i] == UINT32_MAX)
            continue;
        best.clear();
        const glm::vec3 pi = atoms[i]->position;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells.find({keyOf[i].x + dx, keyOf[i].y + dy, keyOf[i].z + dz});
                    if (it == cells.end())
                        continue;
                    for (uint32_t j : it->second) {
                        if (j == i || elementOf[j] == UINT32_MAX)
                            continue;
                        const PairLengths& t = table[elementOf[i] * ne + elementOf[j]];
                        if (t.cutoff == 0.0f)
                            continue;
                        const glm::vec3 d = atoms[j]->position - pi;
                        const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                        if (!(dist <= t.cutoff))
                            continue;
                        Candidate c{std::min(i, j), std::max(i, j), dist,
                                    dist * TOLERANCE / t.cutoff};
                        if (best.size() < keep) {
                            best.push_back(c);
                        } else {
                            auto worst =
                                std::max_element(best.begin(), best.end(),
                                                 [](const Candidate& x, const Candidate& y) {
                                                     return x.fit < y.fit;
                                                 });
                            if (c.fit < worst->fit)
                                *worst = c;
                        }
                    }
                }
        candidates.insert(candidates.end(), best.begin(), best.end());
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        if (x.a != y.a)
            return x.a < y.a;
        return x.b < y.b;
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Candidate& x, const Candidate& y) {
                                     return x.a == y.a && x.b == y.b;
                                 }),
                     candidates.end());
    // Clearest bonds first, so a hydrogen near two atoms bonds to the nearer one.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.fit < y.fit; });

    // First the connections, each at the lowest listed order.
    std::vector<uint32_t> used(n, 0);
    struct Made {
        Candidate c;
        int32_t order;
    };
    std::vector<Made> made;
    made.reserve(candidates.size());
    size_t refused = 0;
    for (const Candidate& c : candidates) {
        const PairLengths& t = table[elementOf[c.a] * ne + elementOf[c.b]];
        int32_t order = 1;
        while (order <= 3 && t.length[size_t(order)] == 0.0f)
            ++order;
        if (order > 3)
            continue;
        if (used[c.a] + uint32_t(order) > atoms[c.a]->element->valence ||
            used[c.b] + uint32_t(order) > atoms[c.b]->element->valence) {
            ++refused;
            continue;
        }
        used[c.a] += uint32_t(order);
        used[c.b] += uint32_t(order);
        made.push_back({c, order});
    }

    // Then the orders: each bond wants the listed order whose length is closest to its distance.
    std::vector<int32_t> want(made.size(), 0);
    std::vector<float> misfit(made.size(), 0.0f);
    for (size_t k = 0; k < made.size(); ++k) {
        const Made& m = made[k];
        const PairLengths& t = table[elementOf[m.c.a] * ne + elementOf[m.c.b]];
        want[k] = m.order;
        misfit[k] = std::fabs(m.c.distance - t.length[size_t(m.order)]);
        for (int32_t o = m.order + 1; o <= 3; ++o) {
            const float f = std::fabs(m.c.distance - t.length[size_t(o)]);
            if (t.length[size_t(o)] != 0.0f && f < misfit[k]) {
                misfit[k] = f;
                want[k] = o;
            }
        }
    }
    auto spare = [&](uint32_t atom) {
        const uint32_t v = atoms[atom]->element->valence;
        return used[atom] < v ? v - used[atom] : 0u;
    };
    auto raise = [&](Made& m, int32_t o) {
        const PairLengths& t = table[elementOf[m.c.a] * ne + elementOf[m.c.b]];
        if (o <= m.order || t.length[size_t(o)] == 0.0f)
            return false;
        const uint32_t extra = uint32_t(o - m.order);
        if (spare(m.c.a) < extra || spare(m.c.b) < extra)
            return false;
        used[m.c.a] += extra;
        used[m.c.b] += extra;
        m.order = o;
        return true;
    };

    // Triple bonds are rare and clear: the best fitting first.
    std::vector<size_t> triples;
    for (size_t k = 0; k < made.size(); ++k)
        if (want[k] == 3)
            triples.push_back(k);
    std::stable_sort(triples.begin(), triples.end(),
                     [&](size_t x, size_t y) { return misfit[x] < misfit[y]; });
    for (size_t k : triples)
        if (!raise(made[k], 3))
            want[k] = 2;

    // Double bonds: a greedy matching that always serves the atom with the fewest choices left,
    // which gives conjugated chains and even rings their alternating single and double bonds.
    std::vector<std::vector<size_t>> options(n);
    for (size_t k = 0; k < made.size(); ++k) {
        if (want[k] != 2 || made[k].order != 1)
            continue;
        options[made[k].c.a].push_back(k);
        options[made[k].c.b].push_back(k);
    }
    std::vector<bool> live(made.size(), false);
    for (size_t k = 0; k < made.size(); ++k)
        live[k] =
            want[k] == 2 && made[k].order == 1 && spare(made[k].c.a) > 0 && spare(made[k].c.b) > 0;
    std::vector<uint32_t> degree(n, 0);
    for (size_t k = 0; k < made.size(); ++k)
        if (live[k]) {
            ++degree[made[k].c.a];
            ++degree[made[k].c.b];
        }
    std::set<std::pair<uint32_t, uint32_t>> queue;
    for (uint32_t i = 0; i < n; ++i)
        if (degree[i] > 0)
            queue.insert({degree[i], i});
    auto drop = [&](size_t k) {
        if (!live[k])
            return;
        live[k] = false;
        for (uint32_t atom : {made[k].c.a, made[k].c.b}) {
            queue.erase({degree[atom], atom});
            if (--degree[atom] > 0)
                queue.insert({degree[atom], atom});
        }
    };
    while (!queue.empty()) {
        const uint32_t atom = queue.begin()->second;
        size_t best = SIZE_MAX;
        for (size_t k : options[atom])
            if (live[k] && (best == SIZE_MAX || misfit[k] < misfit[best]))
                best = k;
        if (best == SIZE_MAX) {
            queue.erase(queue.begin());
            continue;
        }
        Made& m = made[best];
        drop(best);
        raise(m, 2);
        for (uint32_t end : {m.c.a, m.c.b})
            if (spare(end) == 0)
                for (size_t k : options[end])
                    drop(k);
    }

    // Bonds in atom order, as a file would list them.
    std::sort(made.begin(), made.end(), [](const Made& x, const Made& y) {
        return x.c.a != y.c.a ? x.c.a < y.c.a : x.c.b < y.c.b;
    });
    fragment.second.reserve(fragment.second.size() + made.size());
    for (const Made& m : made)
        fragment.second.push_back(Bond::create(atoms[m.c.a], atoms[m.c.b], m.order));
    return refused;
}

} // namespace KV::Chem
