// What every reader does last: check that the result is whole and consistent, and fill in what
// follows from the rest (the total energy, the note on an unfinished job).
#pragma once

#include <string>

#include "qc/Readers.h"

namespace KV::QC {

// Checks `result` and gives it back as a read, or the reason it cannot be one.
ReadOutcome finishRead(std::shared_ptr<Result> result);

// Leaves the Gaussian-style spin prefix off a method: "RB3LYP" -> "B3LYP", "UHF" -> "HF".
std::string plainMethod(std::string method);

inline const char* const NotFinishedNote = "the calculation did not finish";
inline const char* const CutOffNote = "the file is cut off; its last complete part was read";

} // namespace KV::QC
