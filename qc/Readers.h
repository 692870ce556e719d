// Readers of calculations' outputs and of Chemical JSON. Each reads the stream once, line by line,
// and gives a whole result or a one-line reason: nothing is ever half-read.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "qc/Result.h"

namespace KV::QC {

struct ReadOutcome {
    std::shared_ptr<Result> result; // null exactly when `error` is set
    std::string error;              // one sentence without a final stop
    bool ok() const { return result != nullptr; }
};

ReadOutcome readGaussianLog(std::istream& in);
ReadOutcome readOrcaOutput(std::istream& in);
ReadOutcome readFormattedCheckpoint(std::istream& in);
ReadOutcome readMolden(std::istream& in);
ReadOutcome readXyzTrajectory(std::istream& in);
ReadOutcome readChemicalJson(std::istream& in);

// Whether the start of a file (its first few kilobytes) is of that program's output.
bool looksLikeGaussianLog(std::string_view head);
bool looksLikeOrcaOutput(std::string_view head);
bool looksLikeFormattedCheckpoint(std::string_view head);
bool looksLikeMolden(std::string_view head);

} // namespace KV::QC
