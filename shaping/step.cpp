// One step of the random-trial optimisation.
#include <mutex>
#include <unordered_set>

#include <glm/gtc/random.hpp>

#include "model/Constraints.h"
#include "model/Model.h"
#include "shaping/Terms.h"
#include "shaping/Topology.h"

namespace KV {

namespace {

// The terms of one atom's trial, summed with nothing displaced (before) and with the atom at
// its trial place (after). Each term's value after the move is remembered so that an accepted
// move can update the term store without evaluating anything again.
//
// The sum before the move comes first (its values are mostly stored already). When no term can
// be negative, the sum after the move only grows as terms are added, so once it reaches the sum
// before, the move is certain to be rejected and the remaining terms are not evaluated.
class Trial {
  public:
    Trial(Topology& topology, std::vector<std::pair<uint32_t, float>>& pending)
        : t(topology), pending(pending) {}

    // Adds every term that involves node x in the fixed order of the term table: bonds; per
    // neighbour pair the angle at x and the torsions about x's two bonds; per neighbour M and
    // its neighbour K the angle at M and the torsions outward; the out-of-plane terms at x and
    // at its neighbours. Torsions of no kind are exactly 0 and are skipped (adding 0 to a sum
    // that starts at +0 changes nothing).
    void sum(uint32_t x, glm::vec3 moved);

    // True when the move lowers the energy (strictly).
    bool lowers() const { return !settled && after < before; }

    // Stores the values after the move as the terms' current values.
    void accept();

    float before = 0.0f;
    float after = 0.0f;

  private:
    static constexpr uint32_t FORGET = 0x80000000u;

    void visit(uint32_t x, glm::vec3 moved);

    template <typename Old, typename New> void add(uint32_t id, bool keep, Old old, New now) {
        if (!moving) {
            before += t.term(id, old);
            return;
        }
        if (settled)
            return;
        const float value = now();
        after += value;
        // A torsion of a three-membered ring can hold the atom twice, and only one place was
        // moved: its value after the move is not the new value of the term.
        pending.emplace_back(keep ? id : id | FORGET, value);
        // Also settles a NaN on either side, which is never a lower energy.
        if (t.nonNegative && !(after < before))
            settled = true;
    }

    bool moving = false;
    bool settled = false;

    Topology& t;
    std::vector<std::pair<uint32_t, float>>& pending;
};

void Trial::sum(uint32_t x, glm::vec3 moved) {
    before = after = 0.0f;
    pending.clear();
    settled = false;
    moving = false;
    visit(x, moved);
    moving = true;
    visit(x, moved);
}

void Trial::visit(uint32_t x, glm::vec3 moved) {
    using terms::TorsionKind;
    const std::vector<glm::vec3>& p = t.pos;
    const glm::vec3 px = p[x];
    const uint32_t* n = t.begin(x);
    const uint32_t count = t.degree(x);
    const float kPlanar = t.kPlanar, kStaggered = t.kStaggered;

    for (uint32_t e = t.first[x]; e < t.first[x + 1]; ++e) {
        const uint32_t b = t.adjBond[e];
        const uint32_t a1 = t.bondNode1[b], a2 = t.bondNode2[b];
        const float length = t.bondLength[b];
        add(
            b, true, [&] { return terms::bond(t.kDistance, length, p[a1], p[a2]); },
            [&] {
                return a1 == x ? terms::bond(t.kDistance, length, moved, p[a2])
                               : terms::bond(t.kDistance, length, p[a1], moved);
            });
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ni = n[i];
        for (uint32_t j = i + 1; j < count; ++j) {
            const uint32_t nj = n[j];
            const float ideal = t.ideal[x];
            // The plane ni-x-nj after the move, shared by the torsions about both bonds of x.
            glm::vec3 shared(0.0f);
            bool sharedMade = false;
            auto pairNormal = [&] {
                if (!sharedMade) {
                    shared = terms::normal(p[ni], moved, p[nj]);
                    sharedMade = true;
                }
                return shared;
            };
            add(
                t.angleId(x, i, j), true,
                [&] { return terms::angle(t.kAngle, ideal, p[ni], px, p[nj]); },
                [&] { return terms::angle(t.kAngle, ideal, p[ni], moved, p[nj]); });

            // Torsions about x-nj: [ni, x, nj, k].
            TorsionKind kind = t.torsionKind(x, nj);
            if (kind != TorsionKind::None) {
                const uint32_t b = t.adjBond[t.first[x] + j];
                const bool forward = t.bondNode1[b] == x;
                const uint32_t* k = t.begin(nj);
                for (uint32_t c = 0; c < t.degree(nj); ++c) {
                    if (k[c] == x)
                        continue;
                    const glm::vec3 pk = p[k[c]];
                    add(
                        forward ? t.torsionId(b, i, c) : t.torsionId(b, c, i), k[c] != ni,
                        [&] {
                            return terms::torsion(kind, kPlanar, kStaggered, p[ni], px, p[nj], pk);
                        },
                        [&] {
                            return terms::torsionOfNormals(kind, kPlanar, kStaggered, pairNormal(),
                                                           terms::normal(moved, p[nj], pk));
                        });
                }
            }
            // Torsions about ni-x: [k, ni, x, nj].
            kind = t.torsionKind(ni, x);
            if (kind != TorsionKind::None) {
                const uint32_t b = t.adjBond[t.first[x] + i];
                const bool forward = t.bondNode1[b] == ni;
                const uint32_t* k = t.begin(ni);
                for (uint32_t c = 0; c < t.degree(ni); ++c) {
                    if (k[c] == x)
                        continue;
                    const glm::vec3 pk = p[k[c]];
                    add(
                        forward ? t.torsionId(b, c, j) : t.torsionId(b, j, c), k[c] != nj,
                        [&] {
                            return terms::torsion(kind, kPlanar, kStaggered, pk, p[ni], px, p[nj]);
                        },
                        [&] {
                            return terms::torsionOfNormals(kind, kPlanar, kStaggered,
                                                           terms::normal(pk, p[ni], moved),
                                                           pairNormal());
                        });
                }
            }
        }
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = n[i];
        const uint32_t place = t.twin[t.first[x] + i]; // x among m's neighbours
        const uint32_t* k = t.begin(m);
        for (uint32_t c = 0; c < t.degree(m); ++c) {
            const uint32_t kc = k[c];
            if (kc == x)
                continue;
            const float ideal = t.ideal[m];
            add(
                t.angleId(m, place, c), true,
                [&] { return terms::angle(t.kAngle, ideal, px, p[m], p[kc]); },
                [&] { return terms::angle(t.kAngle, ideal, moved, p[m], p[kc]); });
            const TorsionKind kind = t.torsionKind(m, kc);
            if (kind == TorsionKind::None)
                continue;
            // Torsions outward: [x, m, kc, l], all with the plane x-m-kc after the move.
            const glm::vec3 outward = terms::normal(moved, p[m], p[kc]);
            const uint32_t b = t.adjBond[t.first[m] + c];
            const bool forward = t.bondNode1[b] == m;
            const uint32_t* l = t.begin(kc);
            for (uint32_t d = 0; d < t.degree(kc); ++d) {
                if (l[d] == m)
                    continue;
                const glm::vec3 pl = p[l[d]];
                add(
                    forward ? t.torsionId(b, place, d) : t.torsionId(b, d, place), l[d] != x,
                    [&] { return terms::torsion(kind, kPlanar, kStaggered, px, p[m], p[kc], pl); },
                    [&] {
                        return terms::torsionOfNormals(kind, kPlanar, kStaggered, outward,
                                                       terms::normal(p[m], p[kc], pl));
                    });
            }
        }
    }

    if (t.flat[x])
        add(
            t.flatId[x], true,
            [&] { return terms::outOfPlane(t.kOutOfPlane, p[n[0]], p[n[1]], p[n[2]], px); },
            [&] { return terms::outOfPlane(t.kOutOfPlane, p[n[0]], p[n[1]], p[n[2]], moved); });

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = n[i];
        if (!t.flat[m])
            continue;
        const uint32_t* q = t.begin(m);
        add(
            t.flatId[m], true,
            [&] { return terms::outOfPlane(t.kOutOfPlane, p[q[0]], p[q[1]], p[q[2]], p[m]); },
            [&] {
                glm::vec3 corner[3] = {p[q[0]], p[q[1]], p[q[2]]};
                corner[q[0] == x ? 0 : q[1] == x ? 1 : 2] = moved;
                return terms::outOfPlane(t.kOutOfPlane, corner[0], corner[1], corner[2], p[m]);
            });
    }
}

void Trial::accept() {
    if (!t.reuse)
        return;
    for (const auto& [id, value] : pending) {
        if (id & FORGET) {
            t.forget(id & ~FORGET);
        } else {
            t.value[id] = value;
        }
    }
}

} // namespace

void Model::nextStep(bool first) {
    std::lock_guard lock(mutex);

    // Automatic fluctuation: 1.0 halved every 100 steps, back to 1.0 once below 0.01.
    if (fluctAuto.load()) {
        if (first) {
            fluct.store(1.0f);
            fluctSteps.store(0);
        } else if (fluctSteps.fetch_add(1) + 1 >= 100) {
            fluctSteps.store(0);
            const float halved = fluct.load() / 2.0f;
            fluct.store(halved < 0.01f ? 1.0f : halved);
        }
    }
    if (atoms.empty())
        return;

    Topology& t = currentTopology(*this);
    std::vector<std::pair<uint32_t, float>> pending;
    Trial trial(t, pending);
    // Fixed atoms stay where they are; their draws are still made, so that the other atoms move
    // as they would without them.
    const Constraints& constraints = constraintsOf(*this);
    const std::unordered_set<const Atom*> fixed =
        constraints.hasFixedAtoms() ? constraints.fixedAtoms() : std::unordered_set<const Atom*>{};
    for (size_t i = 0; i < atoms.size(); ++i) {
        const uint32_t x = t.atomNode[i];
        const glm::vec3 d = glm::ballRand(fluct.load());
        if (!fixed.empty() && fixed.count(atoms[i].get()))
            continue;
        trial.sum(x, t.pos[x] + d);
        // Strictly lower only: a move that changes nothing is not taken.
        if (trial.lowers()) {
            atoms[i]->position += d;
            t.pos[x] = atoms[i]->position;
            trial.accept();
        }
    }
}

} // namespace KV
