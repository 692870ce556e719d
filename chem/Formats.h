// The molecule file formats Korvane reads and writes: one registry of small descriptions, and one
// read and one write interface over streams (with path helpers that add the file handling).
// The open and export dialogs, the command line's help and the converter all come from here, so a
// new format is one entry in formats() plus its reader or writer.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/Model.h"

namespace KV::Chem {

struct FormatInfo {
    std::string id;                      // short identifier: "sdf", "gaussian"
    std::string name;                    // shown in file dialogs: "MDL SD file"
    std::vector<std::string> extensions; // lower case, without the dot; the first is the usual one
    std::string mimeType;                // empty when no standard type exists
    bool canRead = false;
    bool canWrite = false;
    // Input for a quantum-chemistry program: written with a charge, a multiplicity and keywords.
    bool quantumInput = false;
};

// Every format, Korvane's own first.
const std::vector<FormatInfo>& formats();
const FormatInfo* formatById(const std::string& id);
// The format whose extensions hold the path's extension (compared ignoring case), or nullptr.
const FormatInfo* formatForPath(const std::string& path);
// Korvane's own format, read and written by the model itself.
bool isNativeFormat(const FormatInfo& format);

// File-dialog filters ("Name (*.a;*.b)|*.a;*.b|..."). The reading one starts with all readable
// files and ends with all files; `readFilterFormats` gives the format of each filter index
// (nullptr for the "all" entries). The writing one has one entry per writable format.
std::string readFilter();
std::vector<const FormatInfo*> readFilterFormats();
std::string writeFilter();
std::vector<const FormatInfo*> writeFilterFormats();

// ---- reading ----

// Why a file could not be read, in the terms of the model's own file checks; `Ok` otherwise.
struct ReadResult {
    FileStatus status = FileStatus::Ok;
    // For `Invalid` (and `CannotOpen` when known): the reason, one sentence without a final stop,
    // e.g. "the file holds elements the configuration lacks: U and Xe".
    std::string error;
    Fragment fragment;
    // The molecule's name as the file gives it (title line, record name); may be empty.
    std::string title;
    // What was left out or changed on the way in, each a short phrase:
    // "2 further records were skipped", "3 bonds the bond rules refuse were left out",
    // "formal charges were not kept", "the molecule is flat", ...
    std::vector<std::string> notes;

    bool ok() const { return status == FileStatus::Ok; }
    // The notes as one clause list ("" when there are none): "2 further records were skipped;
    // the molecule is flat".
    std::string notesText() const;
};

// Reads the first molecule of the stream in the given format. The result is either a whole
// molecule or a refusal: nothing is half-read. `maxAtoms` and `maxBonds` are the model's limits
// (the counts of the file alone are compared with them, as for Korvane's own files); bonds the bond
// rules refuse are left out and counted. Korvane's own format cannot be read from a stream (the
// model reads it by path): use readMoleculeFile.
ReadResult readMolecule(std::istream& in, const FormatInfo& format, const Model& model);
// The same from a file, by the format of its extension (Korvane's own included). A path that is
// not a regular file or cannot be opened gives `CannotOpen`; an unknown extension `Invalid`.
ReadResult readMoleculeFile(const std::string& path, const Model& model);

// ---- writing ----

struct WriteOptions {
    // The molecule's name, written where the format has a place for it.
    std::string title;
    // For quantum-chemistry inputs.
    int charge = 0;
    int multiplicity = 1;
    std::string keywords; // empty: the format's default
};

// Default keyword lines of the quantum-chemistry inputs.
std::string defaultKeywords(const FormatInfo& format);

// Writes the fragment in the given format; returns an empty string on success, otherwise the
// reason (nothing useful has been written then). Numbers always use a decimal point.
std::string writeMolecule(std::ostream& out, const FormatInfo& format, const Fragment& fragment,
                          const WriteOptions& options);
// Writes a file atomically: a temporary file beside the target renamed over it, so a failure
// leaves any old file as it was and no partial file behind. Returns "" or the reason.
std::string writeMoleculeFile(const std::string& path, const FormatInfo& format,
                              const Fragment& fragment, const WriteOptions& options);

// The text the .kv writer produces for a fragment (the same as the model's own save).
std::string formatKv(const Fragment& fragment);

} // namespace KV::Chem
