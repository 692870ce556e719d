// One step of the random-trial optimisation.
#include <mutex>

#include <glm/gtc/random.hpp>

#include "model/Model.h"
#include "shaping/Terms.h"
#include "shaping/Topology.h"

namespace KV {

namespace {

// Adds every term that involves atom x, once with nothing displaced (to before) and once with
// x at `moved` (to after), in the fixed order of the term table: bonds; per neighbour pair the
// angle at x and the torsions about x's two bonds; per neighbour M and its neighbour K the
// angle at M and the torsions outward; the out-of-plane terms at x and at its neighbours.
// Torsions of no kind are exactly 0 and are skipped (adding 0 to a sum from +0 is exact).
void sumTerms(const Topology& t, uint32_t x, glm::vec3 moved, float& before, float& after) {
    using terms::TorsionKind;
    const std::vector<glm::vec3>& p = t.pos;
    const glm::vec3 px = p[x];
    const uint32_t* n = t.begin(x);
    const uint32_t count = t.degree(x);

    for (uint32_t e = t.first[x]; e < t.first[x + 1]; ++e) {
        const uint32_t b = t.adjBond[e];
        const uint32_t a1 = t.bondNode1[b], a2 = t.bondNode2[b];
        const float length = t.bondLength[b];
        before += terms::bond(t.kDistance, length, p[a1], p[a2]);
        if (a1 == x)
            after += terms::bond(t.kDistance, length, moved, p[a2]);
        else
            after += terms::bond(t.kDistance, length, p[a1], moved);
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ni = n[i];
        for (uint32_t j = i + 1; j < count; ++j) {
            const uint32_t nj = n[j];
            before += terms::angle(t.kAngle, t.ideal[x], p[ni], px, p[nj]);
            after += terms::angle(t.kAngle, t.ideal[x], p[ni], moved, p[nj]);

            TorsionKind kind = t.torsionKind(x, nj);
            if (kind != TorsionKind::None)
                for (const uint32_t* k = t.begin(nj); k != t.end(nj); ++k) {
                    if (*k == x)
                        continue;
                    before +=
                        terms::torsion(kind, t.kPlanar, t.kStaggered, p[ni], px, p[nj], p[*k]);
                    after +=
                        terms::torsion(kind, t.kPlanar, t.kStaggered, p[ni], moved, p[nj], p[*k]);
                }
            kind = t.torsionKind(ni, x);
            if (kind != TorsionKind::None)
                for (const uint32_t* k = t.begin(ni); k != t.end(ni); ++k) {
                    if (*k == x)
                        continue;
                    before +=
                        terms::torsion(kind, t.kPlanar, t.kStaggered, p[*k], p[ni], px, p[nj]);
                    after +=
                        terms::torsion(kind, t.kPlanar, t.kStaggered, p[*k], p[ni], moved, p[nj]);
                }
        }
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = n[i];
        for (const uint32_t* k = t.begin(m); k != t.end(m); ++k) {
            if (*k == x)
                continue;
            before += terms::angle(t.kAngle, t.ideal[m], px, p[m], p[*k]);
            after += terms::angle(t.kAngle, t.ideal[m], moved, p[m], p[*k]);
            const TorsionKind kind = t.torsionKind(m, *k);
            if (kind == TorsionKind::None)
                continue;
            for (const uint32_t* l = t.begin(*k); l != t.end(*k); ++l) {
                if (*l == m)
                    continue;
                // In a three-membered ring l can be x again; only the first place moves.
                before += terms::torsion(kind, t.kPlanar, t.kStaggered, px, p[m], p[*k], p[*l]);
                after += terms::torsion(kind, t.kPlanar, t.kStaggered, moved, p[m], p[*k], p[*l]);
            }
        }
    }

    if (t.flat[x]) {
        before += terms::outOfPlane(t.kOutOfPlane, p[n[0]], p[n[1]], p[n[2]], px);
        after += terms::outOfPlane(t.kOutOfPlane, p[n[0]], p[n[1]], p[n[2]], moved);
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = n[i];
        if (!t.flat[m])
            continue;
        const uint32_t* q = t.begin(m);
        glm::vec3 corner[3] = {p[q[0]], p[q[1]], p[q[2]]};
        before += terms::outOfPlane(t.kOutOfPlane, corner[0], corner[1], corner[2], p[m]);
        for (int c = 0; c < 3; ++c)
            if (q[c] == x) {
                corner[c] = moved;
                break;
            }
        after += terms::outOfPlane(t.kOutOfPlane, corner[0], corner[1], corner[2], p[m]);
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

    Topology t(*this);
    for (size_t i = 0; i < atoms.size(); ++i) {
        const uint32_t x = t.atomNode[i];
        const glm::vec3 d = glm::ballRand(fluct.load());
        const glm::vec3 moved = t.pos[x] + d;
        float before = 0.0f, after = 0.0f;
        sumTerms(t, x, moved, before, after);
        // Strictly lower only: a move that changes nothing is not taken.
        if (after < before) {
            atoms[i]->position += d;
            t.pos[x] = atoms[i]->position;
        }
    }
}

} // namespace KV
