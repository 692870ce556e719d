// Placing a molecule from outside: at the middle of the view when that is free, else at the
// nearest place along the view's horizontal that is clear of the atoms already there.
#include <limits>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model/Placement.h"
#include "model_fixture.h"

namespace {

class Placement : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvtest::basicModel(settings);

    // A row of `n` carbons 1.5 angstrom apart along x, starting at `start`.
    KV::Fragment row(size_t n, glm::vec3 start) const {
        KV::Fragment f;
        for (size_t i = 0; i < n; ++i)
            f.first.push_back(KV::Atom::create(model->findElementByName("C"),
                                               start + glm::vec3(1.5f * float(i), 0.0f, 0.0f)));
        return f;
    }

    static glm::vec3 middle(const KV::Fragment& f) {
        glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
        for (const KV::AtomPtr& a : f.first) {
            low = glm::min(low, a->position);
            high = glm::max(high, a->position);
        }
        return 0.5f * (low + high);
    }

    static float closest(const KV::Fragment& f, const std::vector<glm::vec3>& occupied) {
        float d = std::numeric_limits<float>::infinity();
        for (const KV::AtomPtr& a : f.first)
            for (const glm::vec3& p : occupied)
                d = std::min(d, glm::distance(a->position, p));
        return d;
    }
};

TEST_F(Placement, LandsAtTheMiddleWhenItIsFree) {
    const glm::vec3 centre(4.0f, -2.0f, 1.0f);
    for (const std::vector<glm::vec3>& occupied :
         {std::vector<glm::vec3>{}, std::vector<glm::vec3>{{40.0f, 0.0f, 0.0f}}}) {
        KV::Fragment f = row(3, {100.0f, 100.0f, 100.0f});
        KV::placeClear(f, occupied, centre, {1.0f, 0.0f, 0.0f});
        EXPECT_LT(glm::distance(middle(f), centre), 1e-4f);
        // The shape is kept: a move, nothing else.
        EXPECT_FLOAT_EQ(glm::distance(f.first[0]->position, f.first[2]->position), 3.0f);
    }
}

TEST_F(Placement, StepsAsideAlongTheViewUntilClearOfTheAtomsThere) {
    // Atoms where the middle of the view is, and a direction across the view that is not an axis.
    const std::vector<glm::vec3> occupied = {{0, 0, 0}, {1.5f, 0, 0}, {-1.5f, 0, 0}, {0, 1.5f, 0}};
    const glm::vec3 across = glm::normalize(glm::vec3(1.0f, 0.0f, 1.0f));
    KV::Fragment f = row(4, {10.0f, 10.0f, 10.0f});
    KV::placeClear(f, occupied, {0, 0, 0}, across);
    EXPECT_GE(closest(f, occupied), KV::PLACEMENT_CLEARANCE);
    // Moved only along `across`, and no further than it had to (half-angstrom steps).
    const glm::vec3 moved = middle(f);
    EXPECT_LT(glm::length(moved - glm::dot(moved, across) * across), 1e-4f);
    const float distance = std::abs(glm::dot(moved, across));
    KV::Fragment nearer = row(4, {10.0f, 10.0f, 10.0f});
    for (const KV::AtomPtr& a : nearer.first)
        a->position += -middle(row(4, {10.0f, 10.0f, 10.0f})) +
                       (distance - 0.5f) * (glm::dot(moved, across) > 0 ? across : -across);
    EXPECT_LT(closest(nearer, occupied), KV::PLACEMENT_CLEARANCE);
}

TEST_F(Placement, AnEmptyFragmentOrADegenerateDirectionIsHarmless) {
    KV::Fragment empty;
    KV::placeClear(empty, {{0, 0, 0}}, {0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(empty.first.empty());
    KV::Fragment f = row(2, {0, 0, 0});
    KV::placeClear(f, {{0, 0, 0}}, {0, 0, 0}, {0, 0, 0});
    EXPECT_GE(closest(f, {{0, 0, 0}}), KV::PLACEMENT_CLEARANCE);
}

} // namespace
