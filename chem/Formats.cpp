// The format registry, the dialog filters and the file-level reading and writing.
#include "Formats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ReplaceFile.h"

namespace KV::Chem {

namespace {

// Lowers byte by byte, passing each byte through unsigned char so that bytes above 127 reach
// tolower as non-negative values; an extension written "SDF" becomes "sdf" and matches the
// lower-case extensions of formats().
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Glob patterns of a format's extensions joined by ";": {"gjf", "com"} gives "*.gjf;*.com", and a
// format without extensions gives "".
std::string patterns(const FormatInfo& f) {
    std::string p;
    for (const std::string& e : f.extensions)
        p += (p.empty() ? "*." : ";*.") + e;
    return p;
}

} // namespace

const std::vector<FormatInfo>& formats() {
    // Built once, on the first call, and never changed, so the pointers that formatById,
    // formatForPath and the filter lists hand out stay valid. The order here is the order of the
    // dialog filters, and where two formats list one extension, formatForPath takes the earlier.
    // Each entry runs id, name, extensions, MIME type, canRead, canWrite, quantumInput.
    static const std::vector<FormatInfo> all = {
        {"kv", "Korvane", {"kv"}, "application/x-korvane", true, true, false},
        {"mol", "MDL Molfile", {"mol"}, "chemical/x-mdl-molfile", true, true, false},
        {"sdf", "MDL SD file", {"sdf", "sd"}, "chemical/x-mdl-sdfile", true, true, false},
        {"mol2", "Tripos Mol2", {"mol2"}, "chemical/x-mol2", true, false, false},
        {"pdb", "Protein Data Bank", {"pdb", "ent"}, "chemical/x-pdb", true, true, false},
        {"xyz", "XYZ coordinates", {"xyz"}, "chemical/x-xyz", true, true, false},
        {"cml", "Chemical Markup Language", {"cml"}, "chemical/x-cml", false, true, false},
        {"gaussian",
         "Gaussian input",
         {"gjf", "com"},
         "chemical/x-gaussian-input",
         false,
         true,
         true},
        {"orca", "ORCA input", {"inp"}, "text/plain", false, true, true},
    };
    return all;
}

const FormatInfo* formatById(const std::string& id) {
    // Ids are compared exactly, case included; an unknown id gives nullptr.
    for (const FormatInfo& f : formats())
        if (f.id == id)
            return &f;
    return nullptr;
}

const FormatInfo* formatForPath(const std::string& path) {
    // Only the last path component is examined, so a dot in a directory name ("v1.2/water") is no
    // extension.
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    // No dot, or a dot only at the start (".xyz" is a hidden name, not an extension), means no
    // format. A trailing dot ("water.") leaves an empty extension, which no entry lists.
    if (dot == std::string::npos || dot == 0)
        return nullptr;
    const std::string ext = lower(name.substr(dot + 1));
    for (const FormatInfo& f : formats())
        if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end())
            return &f;
    return nullptr;
}

bool isNativeFormat(const FormatInfo& format) {
    return format.id == "kv";
}

std::string readFilter() {
    std::string all;
    std::string each;
    for (const FormatInfo& f : formats()) {
        if (!f.canRead)
            continue;
        // The combined entry collects every readable pattern,
        // "*.kv;*.mol;*.sdf;*.sd;*.mol2;*.pdb;*.ent;*.xyz" with the table as it stands; each
        // readable format's own entry follows, in table order.
        all += (all.empty() ? "" : ";") + patterns(f);
        each += "|" + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return "All molecule files (" + all + ")|" + all + each + "|All files (*.*)|*.*";
}

std::vector<const FormatInfo*> readFilterFormats() {
    // The leading and trailing nullptr stand for the "All molecule files" and "All files" entries
    // of readFilter, so index i here is entry i there; both must skip the same formats.
    std::vector<const FormatInfo*> list{nullptr};
    for (const FormatInfo& f : formats())
        if (f.canRead)
            list.push_back(&f);
    list.push_back(nullptr);
    return list;
}

std::string writeFilter() {
    std::string text;
    for (const FormatInfo& f : formats()) {
        if (!f.canWrite)
            continue;
        text += (text.empty() ? "" : "|") + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return text;
}

std::vector<const FormatInfo*> writeFilterFormats() {
    // writeFilter has no "all" entries, so index i here is its entry i directly.
    std::vector<const FormatInfo*> list;
    for (const FormatInfo& f : formats())
        if (f.canWrite)
            list.push_back(&f);
    return list;
}

std::string ReadResult::notesText() const {
    // "; " goes between notes only: {"a", "b"} gives "a; b".
    std::string text;
    for (const std::string& n : notes)
        text += (text.empty() ? "" : "; ") + n;
    return text;
}

ReadResult readMoleculeFile(const std::string& path, const Model& model) {
    ReadResult result;
    const FormatInfo* format = formatForPath(path);
    // The error_code overloads turn a path that cannot be inspected into false instead of an
    // exception.
    std::error_code ec;
    // Directories, pipes and devices are not molecule files (and a device may never end).
    if (!std::filesystem::is_regular_file(path, ec)) {
        result.status = FileStatus::CannotOpen;
        result.error =
            std::filesystem::exists(path, ec) ? "it is not a regular file" : "no such file";
        return result;
    }
    // Checked only once the path is known to be a file, so a missing file reports "no such file"
    // whatever its name.
    if (!format || !format->canRead) {
        result.status = FileStatus::Invalid;
        result.error = "the file name's extension names no format Korvane reads";
        return result;
    }
    if (isNativeFormat(*format)) {
        // Korvane's own files go through the model by path, not through a stream; only Invalid and
        // CannotOpen get a reason here, and any other status passes through with an empty error.
        result.status = model.getFileStatus(path, true);
        if (result.status == FileStatus::Ok) {
            result.fragment = model.loadFrag(path);
        } else if (result.status == FileStatus::Invalid) {
            result.error = "it is not a valid Korvane file";
        } else if (result.status == FileStatus::CannotOpen) {
            result.error = std::strerror(EACCES);
        }
        return result;
    }
    // Binary mode hands the bytes to the reader unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        result.status = FileStatus::CannotOpen;
        // A failed ifstream open is not required to set errno; when it is 0, the EACCES text is
        // given instead.
        result.error = std::strerror(errno ? errno : EACCES);
        return result;
    }
    return readMolecule(in, *format, model);
}

std::string writeMoleculeFile(const std::string& path, const FormatInfo& format,
                              const Fragment& fragment, const WriteOptions& options) {
    // The whole text is built in memory first: when the writer refuses, its reason returns before
    // the path is touched.
    std::ostringstream text;
    std::string error = writeMolecule(text, format, fragment, options);
    if (!error.empty())
        return error;

    // Replaced as a whole, also when the path is a symbolic link to it.
    return replaceFile(path, text.str());
}

} // namespace KV::Chem
