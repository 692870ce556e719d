// Distances, angles and dihedrals set by number: the last atom's side moves rigidly, the rest
// stays, the measurement then reads the value, and what cannot be done is refused with a reason.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "model/Measure.h"
#include "model/SetGeometry.h"

namespace {

using glm::dvec3;

// A bent chain 0-1-2-3 with a branch 4 on atom 2 and a three-membered ring 5-6-7 hanging from
// atom 0 by the bond 0-5; atoms 8-9 are a separate fragment.
struct Fixture {
    // Positions of atoms 0 to 9; the refusal test's straight variant moves atom 3 to (2.5, 2.8,
    // 0), continuing the step (0.5, 1.4) from atom 1 to atom 2, so 1, 2 and 3 lie on one line.
    std::vector<dvec3> p = {{0, 0, 0},        {1.5, 0, 0},     {2.0, 1.4, 0},   {3.4, 1.6, 0.5},
                            {1.6, 2.2, -0.8}, {-1.0, -1.0, 0}, {-2.4, -1.0, 0}, {-1.7, -2.2, 0},
                            {6, 6, 6},        {7, 6, 6}};
    // n[i] lists the atoms bonded to atom i, each bond listed from both of its ends.
    std::vector<std::vector<size_t>> n = {{1, 5},    {0, 2}, {1, 3, 4}, {2}, {2},
                                          {0, 6, 7}, {5, 7}, {5, 6},    {9}, {8}};
};

// The number of chosen indices picks the measurement: two give a distance, three an angle at the
// middle atom, any other count a dihedral.
double measure(const std::vector<dvec3>& p, const std::vector<size_t>& c) {
    if (c.size() == 2)
        return KV::distance(p[c[0]], p[c[1]]);
    if (c.size() == 3)
        return KV::angleDegrees(p[c[0]], p[c[1]], p[c[2]]);
    return KV::dihedralDegrees(p[c[0]], p[c[1]], p[c[2]], p[c[3]]);
}

// setGeometry returns new positions and the indices it moved. In every case the moved set is the
// part reached from the last chosen atom without crossing back over the chosen bond, so reversing
// the choice moves the other side.
TEST(SetGeometry, TheLastAtomsSideMovesRigidlyToTheValue) {
    struct Case {
        const char* name;
        std::vector<size_t> chosen;
        double value;
        std::vector<size_t> moved; // sorted
    } cases[] = {
        {"bond length, the last atom's side", {1, 2}, 2.2, {2, 3, 4}},
        {"bond length, chosen the other way", {2, 1}, 1.1, {0, 1, 5, 6, 7}},
        {"a ring moved off the chain by its bond", {0, 5}, 1.9, {5, 6, 7}},
        {"angle opened", {0, 1, 2}, 150, {2, 3, 4}},
        {"angle closed", {3, 2, 1}, 70, {0, 1, 5, 6, 7}},
        {"angle made straight", {1, 2, 3}, 180, {3}},
        {"dihedral to gauche", {0, 1, 2, 3}, 60, {2, 3, 4}},
        {"dihedral to anticlockwise gauche", {0, 1, 2, 3}, -60, {2, 3, 4}},
        {"dihedral to trans", {3, 2, 1, 0}, 180, {0, 1, 5, 6, 7}},
        {"dihedral to cis", {4, 2, 1, 0}, 0, {0, 1, 5, 6, 7}},
        {"two fragments: the last atom's fragment", {3, 9}, 5.0, {8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f;
        const KV::GeometryChange change = KV::setGeometry(f.p, f.n, c.chosen, c.value);
        ASSERT_TRUE(change.ok()) << change.error;
        std::vector<size_t> moved = change.moved;
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, c.moved);
        const double reached = measure(change.positions, c.chosen);
        // Comparing through the remainder modulo 360 lets a dihedral read as -180 still match a
        // target of 180.
        EXPECT_NEAR(std::remainder(reached - c.value, 360.0), 0, 1e-9) << reached;
        // The others stay; distances within the moving part and within the rest are kept.
        for (size_t i = 0; i < f.p.size(); ++i) {
            const bool moves = std::find(moved.begin(), moved.end(), i) != moved.end();
            if (!moves) {
                EXPECT_EQ(change.positions[i], f.p[i]) << "atom " << i;
            }
            for (size_t j = 0; j < i; ++j) {
                const bool alsoMoves = std::find(moved.begin(), moved.end(), j) != moved.end();
                // Pairs that both moved or both stayed must keep their distance, which shows the
                // motion was rigid; only pairs across the boundary may change.
                if (moves == alsoMoves) {
                    EXPECT_NEAR(glm::length(change.positions[i] - change.positions[j]),
                                glm::length(f.p[i] - f.p[j]), 1e-9)
                        << i << "-" << j;
                }
            }
        }
    }
}

// A refused change carries an error text and moves nothing; each case checks only a fragment of
// the message, so wording around it may vary.
TEST(SetGeometry, WhatCannotBeSetIsRefusedWithAReason) {
    Fixture straight;
    straight.p[3] = {2.5, 2.8, 0}; // 1-2-3 on a line
    struct Case {
        const char* name;
        std::vector<size_t> chosen;
        double value;
        const char* error;
        bool straightFixture = false;
    } cases[] = {
        {"one atom", {1}, 1.0, "Select two, three or four atoms"},
        {"five atoms", {0, 1, 2, 3, 4}, 1.0, "Select two, three or four atoms"},
        {"a ring bond", {5, 6}, 1.6, "is in a ring"},
        {"an angle in a ring", {5, 6, 7}, 70, "is in a ring"},
        {"a dihedral about a ring bond", {0, 5, 6, 7}, 10, "is in a ring"},
        {"an angle over unbonded atoms", {0, 2, 3}, 100, "do not form a bonded chain"},
        {"a dihedral in the wrong order", {0, 2, 1, 3}, 30, "do not form a bonded chain"},
        {"a dihedral across fragments", {2, 3, 8, 9}, 30, "do not form a bonded chain"},
        {"two atoms joined through others", {0, 3}, 4.0, "joined through other atoms"},
        {"the same atom twice", {1, 1}, 1.0, "twice"},
        {"no distance", {1, 2}, 0.0, "above 0"},
        {"an angle beyond straight", {0, 1, 2}, 181, "between 0 and 180"},
        {"not a number", {0, 1, 2, 3}, std::nan(""), "not a number"},
        {"a dihedral with a straight angle", {0, 1, 2, 3}, 30, "on a line", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f;
        // Only the case flagged straightFixture uses the fixture whose atoms 1, 2 and 3 are on a
        // line, where the dihedral 0-1-2-3 has no defined plane.
        const Fixture& use = c.straightFixture ? straight : f;
        const KV::GeometryChange change = KV::setGeometry(use.p, use.n, c.chosen, c.value);
        EXPECT_FALSE(change.ok());
        EXPECT_NE(change.error.find(c.error), std::string::npos) << change.error;
        EXPECT_TRUE(change.moved.empty());
    }
}

} // namespace
