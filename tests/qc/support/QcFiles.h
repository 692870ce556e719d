// Where the outputs of real calculations are, and reading one with the reader its folder names.
#pragma once

#include <filesystem>
#include <string>

#include "qc/Readers.h"

namespace kvtest {

// The folder of real outputs beside the checkout, or "" when it is not there.
std::filesystem::path qcOutputs();
// Reads `relative` (e.g. "gaussian16/dvb_sp.out") with the reader of its folder.
KV::QC::ReadOutcome readQcFile(const std::string& relative);
// The same for bytes held in memory, as the file of that folder.
KV::QC::ReadOutcome readQcText(const std::string& relative, const std::string& text);
std::string slurp(const std::filesystem::path& path);

} // namespace kvtest
