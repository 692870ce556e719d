// Outputs cut off mid-run (a job still running, a full disk) open on their last complete frame
// and say that the calculation did not finish; cut before any complete geometry, they are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "qc/Finish.h"
#include "qc/support/QcFiles.h"

namespace {

bool hasNote(const KV::QC::Result& r, const std::string& note) {
    return std::find(r.notes.begin(), r.notes.end(), note) != r.notes.end();
}

// The offset just after the line holding the `k`-th (from 1) occurrence of `marker`.
std::size_t afterLine(const std::string& text, const std::string& marker, int k) {
    std::size_t at = 0;
    for (int i = 0; i < k; ++i) {
        at = text.find(marker, at);
        EXPECT_NE(at, std::string::npos) << marker << " #" << k;
        at += marker.size();
    }
    return text.find('\n', at) + 1;
}

struct FrameCut {
    const char* file;
    const char* energyMarker; // the line that completes a frame
    const char* blockMarker;  // the heading of a geometry block
};

class CutAfterFrames : public ::testing::TestWithParam<FrameCut> {};

// Cut just after each frame's energy, and again half-way into the next geometry block: the
// frames read are exactly the complete ones, equal to those of the whole file.
TEST_P(CutAfterFrames, OpensOnTheLastCompleteFrame) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    const FrameCut cut = GetParam();
    const std::string text = kvtest::slurp(kvtest::qcOutputs() / cut.file);
    auto whole = kvtest::readQcText(cut.file, text);
    ASSERT_TRUE(whole.ok()) << whole.error;
    const auto& frames = whole.result->frames;
    ASSERT_GT(frames.size(), 1u);
    for (int k = 1; k < int(frames.size()); ++k) {
        const std::size_t end = afterLine(text, cut.energyMarker, k);
        const std::size_t nextBlock = text.find(cut.blockMarker, end);
        ASSERT_NE(nextBlock, std::string::npos);
        // Just after the energy, and half-way through the next geometry's rows.
        for (std::size_t at : {end, nextBlock + 600}) {
            auto part = kvtest::readQcText(cut.file, text.substr(0, at));
            ASSERT_TRUE(part.ok()) << "cut at " << at << ": " << part.error;
            const KV::QC::Result& r = *part.result;
            ASSERT_EQ(r.frames.size(), std::size_t(k)) << "cut at " << at;
            for (int f = 0; f < k; ++f) {
                EXPECT_EQ(r.frames[f].positions, frames[f].positions);
                EXPECT_EQ(r.frames[f].energy, frames[f].energy);
            }
            EXPECT_EQ(r.totalEnergy, frames[k - 1].energy);
            EXPECT_FALSE(r.finished);
            EXPECT_TRUE(hasNote(r, KV::QC::NotFinishedNote));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CutAfterFrames,
    ::testing::Values(FrameCut{"gaussian16/dvb_gopt.out", "SCF Done:", "Standard orientation:"},
                      FrameCut{"orca5/dvb_gopt.out", "Eh          -1",
                               "CARTESIAN COORDINATES (ANGSTROEM)"},
                      FrameCut{"orca5/dvb_scan_unrelaxed.out", "Eh          -1",
                               "CARTESIAN COORDINATES (ANGSTROEM)"}),
    [](const auto& info) {
        std::string s;
        for (const char* c = info.param.file; *c; ++c)
            s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return s;
    });

// Every shared file cut at many points: a whole result that says it did not finish, or a refusal
// with a reason; never a crash, never a result whose parts do not fit together.
TEST(CutAnywhere, OpensWholeOrRefuses) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    for (const char* file : {"gaussian16/dvb_ir.out", "gaussian16/dvb_un_sp.log",
                             "gaussian16/water_mp2.log", "orca5/dvb_ir.out", "orca5/dvb_sp_un.out",
                             "fchk16/dvb_ir.fchk", "fchk16/dvb_un_sp.fchk"}) {
        const std::string text = kvtest::slurp(kvtest::qcOutputs() / file);
        auto whole = kvtest::readQcText(file, text);
        ASSERT_TRUE(whole.ok()) << file << ": " << whole.error;
        for (int step = 1; step < 40; ++step) {
            const std::size_t at = text.size() * std::size_t(step) / 40 + std::size_t(step % 7);
            auto part = kvtest::readQcText(file, text.substr(0, at));
            if (!part.ok()) {
                EXPECT_FALSE(part.error.empty());
                EXPECT_EQ(part.error.find('\n'), std::string::npos);
                continue;
            }
            const KV::QC::Result& r = *part.result;
            EXPECT_FALSE(r.finished) << file << " cut at " << at;
            EXPECT_TRUE(hasNote(r, KV::QC::NotFinishedNote)) << file << " cut at " << at;
            EXPECT_EQ(r.atomicNumbers, whole.result->atomicNumbers);
            EXPECT_LE(r.vibrations.size(), whole.result->vibrations.size());
            // What was read is what the whole file says, or left out: never a part of a list.
            if (!r.vibrations.empty()) {
                EXPECT_EQ(r.vibrations.size(), whole.result->vibrations.size());
            }
            for (const auto& [scheme, q] : r.partialCharges)
                EXPECT_EQ(q.size(), r.atomicNumbers.size());
        }
    }
}

TEST(CutAnywhere, BeforeTheFirstGeometryIsRefused) {
    if (kvtest::qcOutputs().empty())
        FAIL() << "the outputs of real calculations are missing from tests/fixtures/qc-outputs";
    struct Case {
        const char* file;
        const char* block;
    };
    for (Case c : {Case{"gaussian16/dvb_sp.out", "Input orientation:"},
                   Case{"orca5/dvb_sp.out", "CARTESIAN COORDINATES (ANGSTROEM)"},
                   Case{"fchk16/dvb_sp.fchk", "Current cartesian coordinates"}}) {
        const std::string text = kvtest::slurp(kvtest::qcOutputs() / c.file);
        const std::size_t block = text.find(c.block);
        ASSERT_NE(block, std::string::npos);
        for (std::size_t at : {std::size_t(0), std::size_t(200), block, block + 300}) {
            auto part = kvtest::readQcText(c.file, text.substr(0, at));
            EXPECT_FALSE(part.ok()) << c.file << " cut at " << at;
            EXPECT_EQ(part.result, nullptr);
        }
    }
}

} // namespace
