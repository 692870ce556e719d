// The command-line converter: its one output line, exit status and that a failure leaves no file.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Converter.h"

namespace {

using kvchem::fixture;

using kvchem::convert;
using kvchem::Outcome;

size_t lineCount(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

// lineCount counts newline characters only, so a one-line message ending in "\n" gives 1 and text
// with no newline gives 0; it counts lines in the streams, not lines in a file.
TEST(Converter, WritesAndSaysSo) {
    kvchem::Scratch dir;
    const std::string out = dir.path("ethanol.gjf");
    Outcome r = convert({fixture("ethanol-rdkit.mol"), out, "--charge", "1", "--multiplicity", "2",
                         "--keywords", "# HF/STO-3G"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote 9 atoms and 8 bonds to " + out + "\n");
    EXPECT_EQ(r.err, "");
    const std::string text = kvchem::readFile(out);
    // The first 25 characters are "# HF/STO-3G\n" (12), a blank line (1), "ethanol\n" (8), another
    // blank line (1) and "1 2" (3), so this checks that --charge 1 and --multiplicity 2 reach the
    // charge and multiplicity line.
    EXPECT_EQ(text.substr(0, 25), "# HF/STO-3G\n\nethanol\n\n1 2");

    // Notes about the input go to the error stream; the output line stays one line.
    r = convert({fixture("two-records.sdf"), dir.path("propene.xyz")});
    EXPECT_EQ(r.status, 0);
    // The second SD record is skipped, yet the run still succeeds, and its note must not add a
    // line to the standard output.
    EXPECT_EQ(lineCount(r.out), 1u);
    EXPECT_NE(r.err.find("1 further record was skipped"), std::string::npos);
}

TEST(Converter, FailuresNameTheFileAndLeaveNoOutput) {
    kvchem::Scratch dir;
    // The explicit length of 10 keeps the embedded zero bytes, which would otherwise end the
    // string at the first of them.
    std::ofstream(dir.path("junk.sdf")) << std::string("\x7f"
                                                       "ELF\x02\x01\x01\0\0\0",
                                                       10);
    // A formal charge no atom can carry.
    std::ofstream(dir.path("zinc.mol")) << "\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                                           "    0.0000    0.0000    0.0000 Zn  0  0\n"
                                           "M  CHG  1   1   9\nM  END\n";
    // Naming this existing directory as the output is one of the failing cases; because the
    // directory must still exist afterwards, that case leaves output empty.
    std::filesystem::create_directory(dir.path("sub"));
    struct Case {
        std::vector<std::string> args;
        std::string named; // the file the message names
        // Path that must not exist after the failure; empty skips that check.
        std::string output;
    } cases[] = {
        {{dir.path("missing.sdf"), dir.path("a.xyz")}, dir.path("missing.sdf"), dir.path("a.xyz")},
        {{dir.path("junk.sdf"), dir.path("b.xyz")}, dir.path("junk.sdf"), dir.path("b.xyz")},
        {{dir.path("zinc.mol"), dir.path("c.xyz")}, dir.path("zinc.mol"), dir.path("c.xyz")},
        {{fixture("ethanol-rdkit.mol"), dir.path("d.txt")}, dir.path("d.txt"), dir.path("d.txt")},
        {{fixture("ethanol-rdkit.mol"), dir.path("e.molden")},
         dir.path("e.molden"),
         dir.path("e.molden")},
        {{dir.path("junk.cml"), dir.path("f.sdf")}, dir.path("junk.cml"), dir.path("f.sdf")},
        {{fixture("ethanol-rdkit.mol"), dir.path("nowhere/g.sdf")},
         dir.path("nowhere/g.sdf"),
         dir.path("nowhere/g.sdf")},
        {{fixture("ethanol-rdkit.mol"), dir.path("sub")}, dir.path("sub"), ""},
        {{fixture("ethanol-rdkit.mol"), dir.path("h.inp"), "--multiplicity", "2"},
         dir.path("h.inp"),
         dir.path("h.inp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome r = convert(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        // rfind with position 0 is a starts-with test: the one error line must begin with the
        // named path followed by ": ".
        EXPECT_EQ(r.err.rfind(c.named + ": ", 0), 0u) << r.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.output));
        }
    }
    // Only junk.sdf, zinc.mol and sub were made by the test, so any further entry was left behind
    // by a failed conversion.
    EXPECT_EQ(dir.count(), 3u) << "no temporary files left behind";

    // An existing output survives a failed conversion.
    std::ofstream(dir.path("keep.xyz")) << "old\n";
    // junk.sdf still fails as above, so keep.xyz must keep its old contents rather than be
    // truncated or replaced.
    EXPECT_NE(convert({dir.path("junk.sdf"), dir.path("keep.xyz")}).status, 0);
    EXPECT_EQ(kvchem::readFile(dir.path("keep.xyz")), "old\n");
}

TEST(Converter, BadArgumentsAreUsageErrors) {
    for (auto args : std::vector<std::vector<std::string>>{
             {},
             {"only.sdf"},
             {"a.sdf", "b.sdf", "c.sdf"},
             {"a.sdf", "b.gjf", "--charge"},
             {"a.sdf", "b.gjf", "--charge", "one"},
             {"a.sdf", "b.gjf", "--multiplicity", "2x"},
             {"a.sdf", "b.gjf", "--frobnicate"},
         }) {
        Outcome r = convert(args);
        // Argument errors give status 2 and a single error line, whether arguments are missing or
        // extra, a value is not a number, or an option is unknown.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    }
    // --convert counts as a request when it leads the arguments; the same flag after a file name
    // does not.
    EXPECT_TRUE(KV::IO::wantsConversion({"--convert", "a", "b"}));
    EXPECT_FALSE(KV::IO::wantsConversion({"a.sdf", "--convert"}));
}

TEST(Converter, AMissingConfigurationIsReported) {
    kvchem::Scratch dir;
    std::ostringstream out, err;
    int status = KV::IO::runConverter(
        {"--convert", fixture("ethanol-rdkit.mol"), dir.path("x.sdf")}, dir.dir(), out, err);
    EXPECT_NE(status, 0);
    EXPECT_NE(err.str().find("config"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.sdf")));
}

} // namespace
