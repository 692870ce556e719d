// The one list of molecule file formats, and reading and writing through it. The open, insert
// and export dialogs, the command line's help, the converter and the desktop files all come from
// here, so a new format is its own file (description, reader, writer) and one line in Formats.def.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "io/Format.h"

namespace KV::IO {

// Every format, Korvane's own first.
const std::vector<Format>& formats();
const Format* formatById(const std::string& id);
// The first format whose extensions hold the path's extension (compared ignoring case), or
// nullptr. Says nothing about content: use formatForReading for a file that exists.
const Format* formatForPath(const std::string& path);
// The readable format of a file, by its extension and, for formats that recognise their files by
// content, by `head`, the start of the file. nullptr when none fits.
const Format* formatForReading(const std::string& path, std::string_view head);
// Whether some format reads files with the path's extension.
bool readsExtension(const std::string& path);
// Korvane's own format, read and written by the model itself.
bool isNativeFormat(const Format& format);

// File-dialog filters ("Name (*.a;*.b)|*.a;*.b|..."). The reading one starts with all readable
// files and ends with all files; `readFilterFormats` gives the format of each filter index
// (nullptr for the "all" entries). The writing one has one entry per writable format.
std::string readFilter();
std::vector<const Format*> readFilterFormats();
std::string writeFilter();
std::vector<const Format*> writeFilterFormats();

// The format list of the command line's help: one line per format, "  <name>  <extensions>
// <modes>" in aligned columns, e.g. "  MDL SD file               *.sdf *.sd        read, write".
std::string helpFormatList();

// Reads the stream in the given format: a whole document or a refusal with its reason.
ReadResult readMolecule(std::istream& in, const Format& format, const Model& model);
// The same from a file, by the format of its extension (and content where that decides). A path
// that is not a regular file or cannot be opened gives `CannotOpen`; an unknown extension
// `Invalid`.
ReadResult readMoleculeFile(const std::string& path, const Model& model);
// The same in a given format.
ReadResult readMoleculeFile(const std::string& path, const Format& format, const Model& model);
// The readable format of an existing file, by its extension and, where that decides, the start
// of its content (formatForReading); nullptr when none fits or the file cannot be read.
const Format* formatOfFile(const std::string& path);

// Writes the fragment in the given format; returns "" on success, otherwise the reason.
std::string writeMolecule(std::ostream& out, const Format& format, const Fragment& fragment,
                          const WriteOptions& options);
// Writes a file atomically: a temporary file beside the target renamed over it, so a failure
// leaves any old file as it was and no partial file behind. Returns "" or the reason.
std::string writeMoleculeFile(const std::string& path, const Format& format,
                              const Fragment& fragment, const WriteOptions& options);

} // namespace KV::IO
