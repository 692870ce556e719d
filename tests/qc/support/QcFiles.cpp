/*
 * Test helpers that find the folder of real calculation outputs, read whole files into memory, and
 * pick a QC reader from a relative path. readQcFile joins these steps: it loads the file under the
 * outputs folder and passes its text to readQcText.
 */
#include "qc/support/QcFiles.h"

#include <fstream>
#include <sstream>

namespace kvtest {

std::filesystem::path qcOutputs() {
    std::filesystem::path p = std::filesystem::path(KV_SOURCE_DIR) / "tests" / "fixtures" / "qc-outputs";
    // The folder counts as present only when it holds reference.json. Otherwise an empty path is
    // returned, which tests check with empty().
    return std::filesystem::exists(p / "reference.json") ? p : std::filesystem::path();
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string.
    s << in.rdbuf();
    return s.str();
}

KV::QC::ReadOutcome readQcText(const std::string& relative, const std::string& text) {
    std::istringstream in(text);
    // Folder prefixes are tried before extensions, so "gaussian16/x.molden" is read as a Gaussian
    // log. Anything unmatched goes to the XYZ trajectory reader.
    if (relative.starts_with("gaussian"))
        return KV::QC::readGaussianLog(in);
    if (relative.starts_with("orca"))
        return KV::QC::readOrcaOutput(in);
    if (relative.starts_with("fchk"))
        return KV::QC::readFormattedCheckpoint(in);
    if (relative.ends_with(".molden"))
        return KV::QC::readMolden(in);
    if (relative.ends_with(".cjson"))
        return KV::QC::readChemicalJson(in);
    return KV::QC::readXyzTrajectory(in);
}

KV::QC::ReadOutcome readQcFile(const std::string& relative) {
    return readQcText(relative, slurp(qcOutputs() / relative));
}

} // namespace kvtest
