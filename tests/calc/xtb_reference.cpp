// Korvane's xtb runs give what xtb run by hand gives for the same coordinates, charge, unpaired
// electrons, method and solvent: the energy, the optimised geometry, the frequencies.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/Xtb.h"
#include "calc/support/Scratch.h"

using namespace KV::Calc;
using namespace KV::Calc::Testing;

namespace {

const char* const WATER = "O 0 0 0.1  H 0 0.77 -0.45  H 0 -0.77 -0.45";
const char* const HYDROXIDE = "O 0 0 0  H 0 0 1.0";
const char* const OXYGEN = "O 0 0 0  O 0 0 1.25";
const char* const AMMONIA = "N 0 0 0.1  H 0 0.95 -0.25  H 0.82 -0.47 -0.25  H -0.82 -0.47 -0.25";
const char* const FORMALDEHYDE = "C 0 0 0  O 0 0 1.22  H 0 0.94 -0.58  H 0 -0.94 -0.58";

// One molecule, its electronic state, method, solvent and task, run both by hand and through Xtb.
struct Case {
    const char* name;
    const char* atoms;
    int charge;
    int multiplicity;
    Method method;
    const char* solvent;
    Task task;
};

// Builds the command-line flags independently of Xtb::arguments, so the comparison checks that
// translation; the oxygen triplet gives --gfn 2 --chrg 0 --uhf 2 --opt, with --uhf as multiplicity
// minus one.
std::vector<std::string> plainArguments(const Case& c) {
    std::vector<std::string> args;
    if (c.method == Method::GFN2)
        args = {"--gfn", "2"};
    else if (c.method == Method::GFN1)
        args = {"--gfn", "1"};
    else
        args = {"--gfnff"};
    args.insert(args.end(),
                {"--chrg", std::to_string(c.charge), "--uhf", std::to_string(c.multiplicity - 1)});
    // Only a non-empty solvent adds --alpb, so gas-phase cases run without it.
    if (*c.solvent)
        args.insert(args.end(), {"--alpb", c.solvent});
    // Any task other than Frequencies and Optimise, here Charges, maps to --scc.
    args.push_back(c.task == Task::Frequencies ? "--ohess"
                   : c.task == Task::Optimise  ? "--opt"
                                               : "--scc");
    return args;
}

// Runs the job to its end; a failure is recorded as a non-fatal expectation and the outcome is
// still returned, so callers assert on result before using it.
Outcome compute(const Request& request) {
    Calculation job(std::make_shared<Xtb>(), request);
    job.start();
    job.join();
    EXPECT_FALSE(job.failed()) << job.failure();
    return job.outcome();
}

class XtbReference : public ::testing::TestWithParam<Case> {
  protected:
    // Skipping here ends the test before its body, so no case runs without xtb.
    void SetUp() override {
        if (!haveXtb())
            GTEST_SKIP() << "xtb is not installed";
    }
};

} // namespace

TEST_P(XtbReference, MatchesXtbRunByHand) {
    const Case& c = GetParam();
    Scratch scratch;
    Request request = molecule(c.atoms);
    request.charge = c.charge;
    request.multiplicity = c.multiplicity;
    request.method = c.method;
    request.solvent = c.solvent;
    request.task = c.task;

    // The hand run comes first and uses a plain-N subfolder of the scratch root, apart from the
    // folder the Korvane run gets.
    const PlainRun plain = runPlainXtb(scratch, request, plainArguments(c));
    ASSERT_TRUE(plain.ok);
    const Outcome outcome = compute(request);
    ASSERT_TRUE(outcome.result);

    // Both the outcome's energy and the result's total energy must agree with xtb's last TOTAL
    // ENERGY line to within 1e-5.
    EXPECT_NEAR(outcome.energy, plain.energy, 1e-5);
    EXPECT_NEAR(outcome.result->totalEnergy, plain.energy, 1e-5);
    EXPECT_EQ(outcome.result->charge, c.charge);
    EXPECT_EQ(outcome.result->multiplicity, c.multiplicity);
    EXPECT_TRUE(outcome.result->finished);

    // Geometries are compared as pair distances with a tolerance of 1e-3, so a whole-molecule
    // shift or rotation between the two runs does not count as a difference.
    if (c.task != Task::Charges) {
        ASSERT_EQ(outcome.positions.size(), plain.positions.size());
        const std::vector<double> mine = distances(outcome.positions);
        const std::vector<double> theirs = distances(plain.positions);
        for (size_t i = 0; i < mine.size(); ++i)
            EXPECT_NEAR(mine[i], theirs[i], 1e-3) << "distance " << i;
        // The trajectory ends on the optimised geometry with the final energy.
        ASSERT_FALSE(outcome.result->frames.empty());
        EXPECT_EQ(outcome.result->frames.back().positions, outcome.positions);
        EXPECT_NEAR(outcome.result->frames.back().energy, plain.energy, 1e-5);
    } else {
        // A charges run moves no atom, so the positions come back exactly as given.
        EXPECT_EQ(outcome.positions, request.positions);
    }

    if (c.task == Task::Frequencies) {
        const auto& vibrations = outcome.result->vibrations;
        // The hand run keeps only rows that pass its filter, so the mode counts must match one for
        // one before frequencies are compared within 0.5.
        ASSERT_EQ(vibrations.size(), plain.frequencies.size());
        for (size_t i = 0; i < vibrations.size(); ++i) {
            EXPECT_NEAR(vibrations[i].frequency, plain.frequencies[i], 0.5) << "mode " << i;
            EXPECT_FALSE(std::isnan(vibrations[i].intensity));
            EXPECT_EQ(vibrations[i].displacements.size(), request.atomicNumbers.size());
        }
    }

    // Every run brings charges that add up to the molecule's charge.
    ASSERT_EQ(outcome.result->partialCharges.size(), 1u);
    double sum = 0;
    for (double q : outcome.result->partialCharges[0].second)
        sum += q;
    // The charges must add up to the requested charge, e.g. 1 for ammonium_charges and -1 for
    // hydroxide_anion.
    EXPECT_NEAR(sum, c.charge, 1e-3);
}

// The name generator takes each Case's name, so test names read like
// Molecules/XtbReference.MatchesXtbRunByHand/water_gfn2.
INSTANTIATE_TEST_SUITE_P(
    Molecules, XtbReference,
    ::testing::Values(
        Case{"water_gfn2", WATER, 0, 1, Method::GFN2, "", Task::Optimise},
        Case{"water_frequencies", WATER, 0, 1, Method::GFN2, "", Task::Frequencies},
        Case{"formaldehyde_frequencies", FORMALDEHYDE, 0, 1, Method::GFN2, "", Task::Frequencies},
        Case{"hydroxide_anion", HYDROXIDE, -1, 1, Method::GFN2, "", Task::Optimise},
        Case{"oxygen_triplet", OXYGEN, 0, 3, Method::GFN2, "", Task::Optimise},
        Case{"ammonia_in_water", AMMONIA, 0, 1, Method::GFN2, "water", Task::Optimise},
        Case{"ammonia_in_water_frequencies", AMMONIA, 0, 1, Method::GFN2, "water",
             Task::Frequencies},
        Case{"ammonia_gfn1", AMMONIA, 0, 1, Method::GFN1, "", Task::Optimise},
        Case{"ammonia_gfnff_in_water", AMMONIA, 0, 1, Method::GFNFF, "water", Task::Optimise},
        Case{"ammonium_charges", AMMONIA, 1, 2, Method::GFN2, "", Task::Charges}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The unpaired electrons reach xtb: the triplet's energy is not the singlet's.
TEST(XtbSpin, TripletAndSingletOxygenDiffer) {
    if (!haveXtb())
        GTEST_SKIP() << "xtb is not installed";
    Scratch scratch;
    Request triplet = molecule(OXYGEN);
    // A Charges task is a single point at the input geometry, so the two energies differ only by
    // the spin state.
    triplet.task = Task::Charges;
    triplet.multiplicity = 3;
    Request singlet = triplet;
    singlet.multiplicity = 1;
    const double t = compute(triplet).energy;
    const double s = compute(singlet).energy;
    // The two energies must differ by more than 1e-3; equal values would mean the multiplicity
    // never reached xtb.
    EXPECT_GT(std::abs(t - s), 1e-3);
}
