// Runs that cannot succeed say why, with xtb's own words where it said any, and report nothing as
// a success; a stopped run ends the program's whole process group quickly and leaves no folder.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calc/Xtb.h"
#include "calc/support/Scratch.h"

using namespace KV::Calc;
using namespace KV::Calc::Testing;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

const char* const WATER = "O 0 0 0.1  H 0 0.77 -0.45  H 0 -0.77 -0.45";

// The failure of a run, or "" when it succeeded.
std::string failureOf(const Program& program, const Request& request) {
    Calculation job(std::shared_ptr<const Program>(&program, [](const Program*) {}), request);
    job.start();
    job.join();
    return job.failed() ? job.failure() : std::string();
}

bool processExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

// Each failing run names its reason; none leaves its folder behind.
TEST(XtbFailures, SayWhy) {
    struct Case {
        const char* name;
        const char* atoms;
        int charge;
        int multiplicity;
        const char* solvent;
        int iterations;
        int cycles;
        const char* expected;
        bool needsXtb;
    };
    const Case cases[] = {
        // xtb itself runs odd electrons as a singlet without a word; Korvane refuses.
        {"odd electrons in a singlet", WATER, 1, 1, "", 0, 0,
         "9 electrons cannot have multiplicity 1", false},
        {"even electrons in a doublet", WATER, 0, 2, "", 0, 0, "cannot have multiplicity 2", false},
        {"more unpaired electrons than electrons", "H 0 0 0", 0, 4, "", 0, 0,
         "needs 3 unpaired electrons, but there are only 1", false},
        {"no electrons left", "H 0 0 0", 2, 1, "", 0, 0, "fewer than no electrons", false},
        {"no atoms", "", 0, 1, "", 0, 0, "no atoms", false},
        // xtb crashes on elements beyond radon; Korvane refuses before it runs.
        {"element without parameters", "U 0 0 0  H 0 0 1.9", 0, 2, "", 0, 0,
         "GFN2-xTB has no parameters for Uranium (element 92)", false},
        {"unknown solvent", WATER, 0, 1, "syrup", 0, 0, "solvent: 'syrup' is not parametrized",
         true},
        {"SCF not converged", WATER, 0, 1, "", 2, 0,
         "scf: Self consistent charge iterator did not converge", true},
        // xtb ends normally and writes its last geometry as the optimum.
        {"optimisation not converged", WATER, 0, 1, "", 0, 1,
         "did not converge:\n*** FAILED TO CONVERGE GEOMETRY OPTIMIZATION IN 1 ITERATIONS ***",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsXtb && !haveXtb())
            continue;
        Scratch scratch;
        Request request = molecule(c.atoms);
        request.charge = c.charge;
        request.multiplicity = c.multiplicity;
        request.solvent = c.solvent;
        request.scfIterations = c.iterations;
        request.optimisationCycles = c.cycles;
        request.task = Task::Optimise;
        EXPECT_THAT(failureOf(Xtb(), request), HasSubstr(c.expected));
        EXPECT_TRUE(scratch.leftovers().empty());
    }
}

TEST(XtbFailures, MissingProgramNamesThePackage) {
    Scratch scratch;
    const std::string why = failureOf(Xtb("/nonexistent/xtb"), molecule(WATER));
    EXPECT_THAT(why, HasSubstr("not found"));
    EXPECT_THAT(why, HasSubstr("install the package xtb"));

    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", scratch.path().c_str(), 1);
    const std::string onPath = failureOf(Xtb(), molecule(WATER));
    ::setenv("PATH", oldPath.c_str(), 1);
    EXPECT_THAT(onPath, HasSubstr("install the package xtb"));
}

// A crash, a non-zero exit and a run that never says it ended normally are failures that quote
// the program's last lines (without the backtrace).
TEST(XtbFailures, CrashesAndBadExitsQuoteTheProgram) {
    Scratch scratch;
    struct Case {
        const char* body;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"echo 'reading the input'\necho 'Program received signal SIGSEGV' >&2\n"
         "echo '#0  0x7f in main' >&2\nkill -SEGV $$\n",
         {"was ended by signal 11", "Program received signal SIGSEGV"}},
        {"echo '[ERROR] Program stopped due to fatal error'\necho '-1- setup: bad input'\n"
         "echo '####'\necho 'later words'\nexit 1\n",
         {"exited with status 1", "[ERROR] Program stopped due to fatal error",
          "-1- setup: bad input"}},
        {"echo 'half way'\nexit 0\n", {"did not end normally", "half way"}},
        {"echo 'normal termination of xtb' >&2\nexit 0\n", {"gave no total energy"}},
        {"echo '| TOTAL ENERGY -1.5 Eh |'\necho 'normal termination of xtb' >&2\n",
         {"wrote no optimised geometry"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string fake = scratch.script("fake-" + std::to_string(n++), c.body);
        const std::string why = failureOf(Xtb(fake), molecule(WATER));
        for (const char* part : c.expected)
            EXPECT_THAT(why, HasSubstr(part));
        EXPECT_THAT(why, ::testing::Not(HasSubstr("0x7f")));
        EXPECT_TRUE(scratch.leftovers().empty());
    }
}

// The program runs in its own folder under $TMPDIR with the threads of the machine, a passive
// wait and large thread stacks; the folder stays when it is to be kept.
TEST(XtbRun, PrivateFolderAndEnvironment) {
    Scratch scratch;
    const std::string fake =
        scratch.script("fake", "pwd > where\necho \"$OMP_NUM_THREADS $OMP_WAIT_POLICY $OMP_STACKSIZE\" > env\n"
                               "echo \"$@\" > args\nexit 3\n");
    Request request = molecule(WATER);
    request.keepFolder = true;
    request.solvent = "water";
    request.charge = 0;
    EXPECT_THAT(failureOf(Xtb(fake), request), HasSubstr("status 3"));
    const auto left = scratch.leftovers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_THAT(left[0], ::testing::StartsWith("korvane-xtb-"));
    const auto folder = scratch.path() / "tmp" / left[0];
    std::string where, threads, policy, stack, args;
    std::ifstream(folder / "where") >> where;
    std::ifstream(folder / "env") >> threads >> policy >> stack;
    std::getline(std::ifstream(folder / "args"), args);
    EXPECT_EQ(std::filesystem::canonical(where), std::filesystem::canonical(folder));
    EXPECT_EQ(threads, std::to_string(Xtb::threads()));
    EXPECT_EQ(policy, "PASSIVE");
    const char* own = std::getenv("OMP_STACKSIZE");
    EXPECT_EQ(stack, own ? own : "1G");
    EXPECT_EQ(args, "input.xyz --gfn 2 --chrg 0 --uhf 0 --alpb water --opt");
    EXPECT_TRUE(std::filesystem::exists(folder / "input.xyz"));
}

TEST(XtbRun, ArgumentsFollowTheRequest) {
    Request request = molecule(WATER);
    request.method = Method::GFNFF;
    request.task = Task::Frequencies;
    request.charge = -1;
    request.multiplicity = 2;
    EXPECT_EQ(
        Xtb::arguments(request, "in.xyz"),
        (std::vector<std::string>{"in.xyz", "--gfnff", "--chrg", "-1", "--uhf", "1", "--ohess"}));
    request.method = Method::GFN1;
    request.task = Task::Charges;
    request.multiplicity = 3;
    request.scfIterations = 5;
    EXPECT_EQ(Xtb::arguments(request, "in.xyz"),
              (std::vector<std::string>{"in.xyz", "--gfn", "1", "--chrg", "-1", "--uhf", "2",
                                        "--iterations", "5"}));
}

// Stop ends the program and everything it started within half a second, removes the folder and
// leaves the job failed, never finished well.
TEST(XtbRun, StopEndsTheWholeGroupQuickly) {
    Scratch scratch;
    const std::string pidFile = (scratch.path() / "grandchild").string();
    // The fake ignores SIGTERM itself, so only the SIGKILL that follows ends it.
    const std::string fake =
        scratch.script("slow", "trap '' TERM\nsleep 30 &\necho $! > '" + pidFile +
                                   "'\nwhile true; do sleep 0.05; done\n");
    Calculation job(std::make_shared<Xtb>(fake), molecule(WATER));
    job.start();
    for (int i = 0; i < 400 && !std::filesystem::exists(pidFile); ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    pid_t grandchild = 0;
    std::ifstream(pidFile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    ASSERT_TRUE(processExists(grandchild));

    const auto asked = std::chrono::steady_clock::now();
    job.cancel();
    ASSERT_TRUE(job.waitFor(2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_TRUE(job.failed());
    EXPECT_THAT(job.failure(), HasSubstr("stopped"));
    EXPECT_FALSE(job.outcome().result);
    // The sleeping grandchild went with its group (reaped by init once it died).
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(scratch.leftovers().empty());
}

// A stopped real xtb leaves no process and no folder either.
TEST(XtbRun, StopsRealXtb) {
    if (!haveXtb())
        GTEST_SKIP() << "xtb is not installed";
    Scratch scratch;
    // A floppy chain takes xtb long enough to be stopped mid-way.
    std::string rows;
    for (int i = 0; i < 12; ++i)
        rows += "C " + std::to_string(1.5 * i) + " " + std::to_string(i % 2 ? 0.3 : -0.3) +
                " 0  H " + std::to_string(1.5 * i) + " 1.1 0.2  H " + std::to_string(1.5 * i) +
                " -1.1 0.2 ";
    Request request = molecule(rows);
    request.task = Task::Frequencies;
    Calculation job(std::make_shared<Xtb>(), request);
    job.start();
    std::this_thread::sleep_for(300ms);
    const auto asked = std::chrono::steady_clock::now();
    job.cancel();
    ASSERT_TRUE(job.waitFor(2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_TRUE(job.failed());
    EXPECT_TRUE(scratch.leftovers().empty());
}

// Each new optimisation step reaches the owner while the program still runs: its geometry and
// a status line with its energy.
TEST(XtbRun, StepsArriveWhileRunning) {
    Scratch scratch;
    const std::string fake = scratch.script(
        "stepping",
        "for e in -5.01 -5.02 -5.03; do\n"
        "  printf '3\\n energy: %s gnorm: 0.1\\nO 0 0 0.1\\nH 0 0.8 -0.4\\nH 0 -0.8 -0.4\\n' $e >> "
        "xtbopt.log\n"
        "  sleep 0.4\n"
        "done\n"
        "printf '3\\n energy: -5.03\\nO 0 0 0.1\\nH 0 0.8 -0.4\\nH 0 -0.8 -0.4\\n' > xtbopt.xyz\n"
        "echo '| TOTAL ENERGY -5.03 Eh |'\necho 'normal termination of xtb' >&2\n");
    Calculation job(std::make_shared<Xtb>(fake), molecule(WATER));
    job.start();
    std::vector<std::string> lines;
    size_t geometries = 0;
    while (!job.waitFor(20ms)) {
        KV::JobProgress progress = job.takeProgress();
        if (!progress.positions.empty()) {
            ++geometries;
            EXPECT_FLOAT_EQ(progress.positions[1].y, 0.8f);
        }
        if (lines.empty() || lines.back() != progress.text)
            lines.push_back(progress.text);
    }
    ASSERT_FALSE(job.failed()) << job.failure();
    EXPECT_GE(geometries, 2u);
    EXPECT_THAT(lines, ::testing::Contains(HasSubstr("step 2, E = -5.0200000000 Eh")));
    EXPECT_EQ(job.outcome().result->frames.size(), 3u);
    EXPECT_DOUBLE_EQ(job.outcome().energy, -5.03);
    EXPECT_TRUE(scratch.leftovers().empty());
}
