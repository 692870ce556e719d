// Shaping with the program's own force constants gives chemically plausible structures: small
// molecules built from their heavy atoms, with the missing hydrogens added, relax to their bond
// lengths and ideal angles under the automatic fluctuation schedule.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "shaping_fixtures.h"

using namespace shaping_test;
using KV::AtomPtr;

namespace {

// Degrees per radian, 180/π.
constexpr float DEGREES = 57.29578f;

struct Molecule {
    // Shown by PrintTo and the parameter names, and used to pick out ethane for its dihedral
    // check.
    const char* name;
    // Places only the heavy atoms and their bonds; the test adds the hydrogens afterwards.
    std::function<void(Builder&)> heavyAtoms;
};

// Lets gtest print a parameter as its name instead of as raw bytes.
void PrintTo(const Molecule& molecule, std::ostream* os) {
    *os << molecule.name;
}

const std::vector<Molecule> molecules = {
    {"ethene",
     [](Builder& b) {
         b.bond(b.atom("C", {0.0f, 0.0f, 0.0f}), b.atom("C", {1.4f, 0.2f, 0.0f}), 2);
     }},
    {"ethane",
     [](Builder& b) {
         b.bond(b.atom("C", {0.0f, 0.0f, 0.0f}), b.atom("C", {1.4f, 0.2f, 0.1f}));
     }},
    {"benzene",
     [](Builder& b) {
         b.ring({"C", "C", "C", "C", "C", "C"}, {1.4f, 1.4f}, 0.05f, {2, 1, 2, 1, 2, 1});
     }},
    {"methanol",
     [](Builder& b) {
         b.bond(b.atom("C", {0.0f, 0.0f, 0.0f}), b.atom("O", {1.3f, 0.3f, 0.0f}));
     }},
    {"acetonitrile",
     [](Builder& b) {
         auto c1 = b.atom("C", {0.0f, 0.0f, 0.0f});
         auto c2 = b.atom("C", {1.4f, 0.3f, 0.0f});
         auto n = b.atom("N", {2.5f, 0.2f, 0.2f});
         b.bond(c1, c2);
         b.bond(c2, n, 3);
     }},
    {"cyclohexane",
     [](Builder& b) {
         b.ring({"C", "C", "C", "C", "C", "C"}, {1.45f, 1.45f}, 0.25f, {1, 1, 1, 1, 1, 1});
     }},
};

// The ideal angle at a centre of these molecules: oxygen keeps four directions, carbon has as
// many as neighbours.
float idealDegrees(const KV::Model& model, const AtomPtr& centre) {
    // Oxygen and four-neighbour centres expect 109.47°, three neighbours 120°, and anything else
    // 180°. Example: the middle carbon of acetonitrile has two neighbours, so its angle is checked
    // against 180°.
    const size_t n = model.findNeighbors(centre).size();
    if (centre->element->name == "O" || n == 4)
        return 109.47122f;
    return n == 3 ? 120.0f : 180.0f;
}

// Unsigned dihedral in [0°, 180°], the same angle between plane normals that the torsion term
// uses.
float dihedralDegrees(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const glm::vec3 e1 = glm::normalize(glm::cross(b - a, c - b));
    const glm::vec3 e2 = glm::normalize(glm::cross(c - b, d - c));
    return std::acos(glm::clamp(glm::dot(e1, e2), -1.0f, 1.0f)) * DEGREES;
}

class ShapingQuality : public ::testing::TestWithParam<Molecule> {};

TEST_P(ShapingQuality, RelaxesToBondLengthsAndAngles) {
    KV::Settings settings;
    auto model = programModel(settings);
    Builder build{*model};
    // A fixed seed makes the random moves, and so the final structure, the same on every run.
    std::srand(2024);
    GetParam().heavyAtoms(build);
    build.hydrogenate();
    // Under the automatic schedule one cycle from 1.0 down to the wrap is 700 steps, so 2100 steps
    // run three full cycles.
    for (int step = 0; step < 2100; ++step)
        model->nextStep(step == 0);

    float worstBond = 0.0f;
    for (const auto& bond : model->bonds) {
        const float length = glm::length(bond->atom2->position - bond->atom1->position);
        // at() throws for an element pair missing from the table, which fails the test, so every
        // bond built here needs a tabled length for its order.
        const float ideal =
            model->getBondTypes(unsigned(bond->order))
                .at(KV::ElementPair::create(bond->atom1->element, bond->atom2->element));
        worstBond = std::max(worstBond, std::abs(length - ideal));
    }
    float worstAngle = 0.0f;
    for (const auto& centre : model->atoms) {
        const auto n = model->findNeighbors(centre);
        for (size_t i = 0; i < n.size(); ++i)
            for (size_t j = i + 1; j < n.size(); ++j) {
                const float angle = std::acos(glm::clamp(
                                        glm::dot(glm::normalize(n[i]->position - centre->position),
                                                 glm::normalize(n[j]->position - centre->position)),
                                        -1.0f, 1.0f)) *
                                    DEGREES;
                worstAngle = std::max(worstAngle, std::abs(angle - idealDegrees(*model, centre)));
            }
    }
    // Allows 0.02 in bond length and 5° in angle for the worst term of the molecule.
    EXPECT_LE(worstBond, 0.02f) << GetParam().name;
    EXPECT_LE(worstAngle, 5.0f) << GetParam().name;
    RecordProperty("worstBond", std::to_string(worstBond));
    RecordProperty("worstAngle", std::to_string(worstAngle));
    std::printf("%s: worst bond %.4f, worst angle %.2f, energy %.5f\n", GetParam().name, worstBond,
                worstAngle, model->getEnergy());

    // Assumes the two carbons are atoms 0 and 1, the two atoms the ethane builder creates first.
    if (std::string(GetParam().name) == "ethane") {
        const AtomPtr c1 = model->atoms[0], c2 = model->atoms[1];
        for (const auto& h1 : model->findNeighbors(c1))
            for (const auto& h2 : model->findNeighbors(c2)) {
                if (h1 == c2 || h2 == c1)
                    continue;
                const float phi =
                    dihedralDegrees(h1->position, c1->position, c2->position, h2->position);
                // The dihedral is unsigned, so −60° shows up as 60°; accepts within 10° of either
                // staggered value.
                EXPECT_LE(std::min(std::abs(phi - 60.0f), std::abs(phi - 180.0f)), 10.0f)
                    << "H-C-C-H dihedral " << phi;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Molecules, ShapingQuality, ::testing::ValuesIn(molecules),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
