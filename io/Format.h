// What a molecule file format is to Korvane: a small description (identifier, name, extensions,
// MIME type, what it can do) with its reader and writer over streams, and what a read gives back.
// Each description lives in its format's own file beside its reader and writer (chem/Format*.cpp,
// io/FormatKv.cpp) and is listed once in io/Formats.def; io/Registry.h is how the rest of the
// program reaches them.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/Model.h"

namespace KV::QC {
struct Result;
}

namespace KV::IO {

// What a file holds, as far as Korvane keeps it.
struct Document {
    Fragment fragment;
    // The molecule's name as the file gives it (title line, record name); may be empty.
    std::string title;
    // What was left out or changed on the way in, each a short phrase:
    // "2 further records were skipped", "3 bonds the bond rules refuse were left out", ...
    std::vector<std::string> notes;
    // What a calculation's output says beyond the geometry (frames, energies, vibrations, ...);
    // null for plain molecule files.
    std::shared_ptr<const QC::Result> results;
    // The records after the first of a file that holds several (SD records, PDB models, XYZ
    // frames), for readers that keep them; the first record is this document itself.
    std::vector<Document> records;

    // The notes as one clause list ("" when there are none): "2 further records were skipped;
    // the molecule is flat".
    std::string notesText() const {
        std::string text;
        for (const std::string& n : notes)
            text += (text.empty() ? "" : "; ") + n;
        return text;
    }
};

// A read: the document, or why there is none. Nothing is ever half-read.
struct ReadResult : Document {
    // Why the file could not be read, in the terms of the model's own file checks.
    FileStatus status = FileStatus::Ok;
    // For `Invalid` (and `CannotOpen` when known): the reason, one sentence without a final stop,
    // e.g. "the file holds elements the configuration lacks: U and Xe".
    std::string error;

    bool ok() const { return status == FileStatus::Ok; }
};

struct WriteOptions {
    // The molecule's name, written where the format has a place for it.
    std::string title;
    // For quantum-chemistry inputs.
    int charge = 0;
    int multiplicity = 1;
    std::string keywords; // empty: the format's default
    // What a calculation's output said beside the molecule, for formats that keep results
    // (Chemical JSON); null otherwise.
    std::shared_ptr<const QC::Result> results;
};

// Reads the first molecule (or all records) of the stream. `model` gives the elements and the
// limits: the counts of the file alone are compared with them, as for Korvane's own files.
using Reader = ReadResult (*)(std::istream& in, const Model& model);
// Writes the fragment; returns "" or the reason (nothing useful has been written then).
// Numbers always use a decimal point.
using Writer = std::string (*)(std::ostream& out, const Fragment& fragment,
                               const WriteOptions& options);
// True when the start of a file is of this format.
using Recogniser = bool (*)(std::string_view head);

struct Format {
    std::string id;                      // short identifier: "sdf", "gaussian"
    std::string name;                    // shown in file dialogs: "MDL SD file"
    std::vector<std::string> extensions; // lower case, without the dot; the first is the usual one
    std::string mimeType;                // empty when no standard type exists
    // Set by the registry from `read` and `write`.
    bool canRead = false;
    bool canWrite = false;
    // Input for a quantum-chemistry program: written with a charge, a multiplicity and keywords.
    bool quantumInput = false;
    std::string defaultKeywords; // of a quantum-chemistry input
    // What the manual page says the files are, e.g. "MDL molfiles (the first molecule)"; the
    // name when empty.
    std::string manual;

    Reader read = nullptr;  // null for a format Korvane only writes
    Writer write = nullptr; // null for a format Korvane only reads
    // For extensions that unrelated files share (.log, .out): a file is of this format only when
    // its start is recognised, and the desktop never claims the extension for it.
    Recogniser recognise = nullptr;

    // The desktop's MIME package: the type's comment (the name when empty), its icon, and magic
    // strings (as the package writes them, e.g. "Korvane\n") that recognise a file by its start.
    std::string mimeComment;
    std::string mimeIcon;
    int magicPriority = 50;
    std::vector<std::string> magic;
};

} // namespace KV::IO
