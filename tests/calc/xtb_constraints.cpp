// Constraints reach xtb as its detailed input: fixed atoms stay where they are and held values
// come out at their values in an optimisation; requests without constraints run as before.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "calc/Molecule.h"
#include "calc/Xtb.h"
#include "calc/support/Scratch.h"
#include "model/Constraints.h"
#include "model/Measure.h"

using namespace KV::Calc;
using namespace KV::Calc::Testing;

namespace {

// Three "symbol x y z" rows as molecule reads them; the oxygen is atom 0.
const char* const WATER = "O 0 0 0.1  H 0 0.77 -0.45  H 0 -0.77 -0.45";
// Three carbons at indices 0 to 2, then eight hydrogens at 3 to 10; eleven atoms, so index 11 lies
// outside the molecule.
const char* const PROPANE =
    "C -1.27 0.26 0  C 0 -0.57 0  C 1.27 0.26 0  H -1.3 0.9 0.9  H -1.3 0.9 -0.9  H -2.15 -0.4 0"
    "  H 0 -1.2 0.88  H 0 -1.2 -0.88  H 1.3 0.9 0.9  H 1.3 0.9 -0.9  H 2.15 -0.4 0";

TEST(XtbConstraints, InputNamesTheAtomsFromOne) {
    Request request = molecule(PROPANE);
    // A request without constraints gives no input text, and its arguments end with the task flag,
    // --opt here.
    EXPECT_EQ(Xtb::constraintInput(request), "");
    EXPECT_EQ(Xtb::arguments(request, "in.xyz").back(), "--opt");

    // Zero-based indices; the $fix block below shows them counted from one as 1,3.
    request.fixedAtoms = {0, 2};
    request.held = {{{0, 1}, 1.6},
                    {{0, 1, 2}, 100.0},
                    {{5, 0, 1, 6}, -60.0},
                    // Left out: an atom the request lacks, a value that is no number.
                    {{0, 11}, 1.0},
                    {{0, 1}, std::nan("")}};
    // Every index is shifted up by one, so the dihedral {5, 0, 1, 6} is written as 6, 1, 2, 7; the
    // entries naming atom 11 and holding NaN produce no line.
    EXPECT_EQ(Xtb::constraintInput(request), "$fix\n"
                                             "   atoms: 1,3\n"
                                             "$constrain\n"
                                             "   force constant=1.0\n"
                                             "   distance: 1, 2, 1.600000\n"
                                             "   angle: 1, 2, 3, 100.0000\n"
                                             "   dihedral: 6, 1, 2, 7, -60.0000\n"
                                             "$end\n");
    // With constraints, --input and the constraint file name are the last two arguments.
    const std::vector<std::string> args = Xtb::arguments(request, "in.xyz");
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--input");
    EXPECT_EQ(args.back(), Xtb::CONSTRAINT_FILE);

    // Partial charges move no atom: no constraints to give.
    request.task = Task::Charges;
    // fixedAtoms and held are still set, but the Charges task gives empty input.
    EXPECT_EQ(Xtb::constraintInput(request), "");
}

TEST(XtbConstraints, TheModelsConstraintsGoIntoTheRequest) {
    KV::Settings settings;
    KV::Model model(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    KV::AtomVector atoms;
    for (const glm::vec3& p : {glm::vec3(0, 0, 0), glm::vec3(1.5f, 0, 0), glm::vec3(2, 1.4f, 0)}) {
        atoms.push_back(KV::Atom::create(model.findAnyElement("C"), p));
        ASSERT_TRUE(model.addAtom(atoms.back()));
    }
    KV::Constraints& constraints = KV::constraintsOf(model);
    // An empty string means the constraint was accepted: atom 2 fixed, the 0–1 distance held at
    // 1.4 and the 0–1–2 angle at 115.
    ASSERT_EQ(constraints.add(model, {{atoms[2]}, 0}), "");
    ASSERT_EQ(constraints.add(model, {{atoms[0], atoms[1]}, 1.4}), "");
    ASSERT_EQ(constraints.add(model, {{atoms[0], atoms[1], atoms[2]}, 115}), "");

    // The request holds the last two atoms only, first the third.
    Request request;
    // Request indices follow this list's order, so atoms[2] becomes index 0 and atoms[0], which
    // both held values need, is missing.
    addConstraints(request, model, {atoms[2], atoms[1]});
    EXPECT_EQ(request.fixedAtoms, std::vector<int>{0});
    EXPECT_TRUE(request.held.empty()) << "the held values need the first atom";

    request = {};
    // With every atom, in model order, the fixed atom is index 2 and the held values keep the
    // order they were added in.
    addConstraints(request, model, atoms);
    EXPECT_EQ(request.fixedAtoms, std::vector<int>{2});
    ASSERT_EQ(request.held.size(), 2u);
    EXPECT_EQ(request.held[0].atoms, (std::vector<int>{0, 1}));
    EXPECT_EQ(request.held[0].value, 1.4);
    EXPECT_EQ(request.held[1].atoms, (std::vector<int>{0, 1, 2}));
}

TEST(XtbConstraints, AnOptimisationKeepsThem) {
    if (!haveXtb())
        GTEST_SKIP() << "xtb is not installed";
    Request request = molecule(WATER);
    // GFN-FF keeps the real run short.
    request.method = Method::GFNFF;
    request.fixedAtoms = {0};
    // Holds the O–H1 distance at 1.10 and the H1–O–H2 angle at 120 degrees; H2's distance stays
    // free.
    request.held = {{{0, 1}, 1.10}, {{1, 0, 2}, 120.0}};
    Calculation job(std::make_shared<Xtb>(), request);
    job.start();
    job.join();
    ASSERT_FALSE(job.failed()) << job.failure();
    const std::vector<glm::dvec3>& p = job.outcome().positions;
    ASSERT_EQ(p.size(), 3u);
    // The fixed oxygen may move by less than 1e-4 from its input position.
    EXPECT_LT(glm::distance(p[0], request.positions[0]), 1e-4) << "the oxygen stays";
    EXPECT_NEAR(KV::distance(p[0], p[1]), 1.10, 0.02);
    EXPECT_NEAR(KV::angleDegrees(p[1], p[0], p[2]), 120.0, 1.0);
    // The free hydrogen relaxes to its usual length.
    EXPECT_NEAR(KV::distance(p[0], p[2]), 0.96, 0.05);
}

} // namespace
