// The list of formats, the dialog filters and reading and writing by format and by file.
#include "io/Registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/ReplaceFile.h"

// Each format's description, defined in the format's own file.
#define KV_FORMAT(space, function)                                                                 \
    namespace KV::space {                                                                          \
    IO::Format function();                                                                         \
    }
#include "io/Formats.def"
#undef KV_FORMAT

namespace KV::IO {

namespace {

// How much of a file the formats that recognise their files by content look at.
constexpr size_t HEAD_BYTES = 4096;

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// such as bytes of UTF-8 names.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only the file name is looked at, so a dot in a directory name does not count. For example,
// "dir.v2/Mol.Tar.SDF" gives "sdf", while ".kv" (a leading dot only) and "name." both give "".
std::string extensionOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return lower(name.substr(dot + 1));
}

// An empty extension never matches, so a path without one names no format.
bool hasExtension(const Format& f, const std::string& extension) {
    return !extension.empty() &&
           std::find(f.extensions.begin(), f.extensions.end(), extension) != f.extensions.end();
}

// Extensions are joined into dialog patterns: {"sdf", "mol"} gives "*.sdf;*.mol".
std::string patterns(const Format& f) {
    std::string p;
    for (const std::string& e : f.extensions)
        p += (p.empty() ? "*." : ";*.") + e;
    return p;
}

ReadResult refused(FileStatus status, const std::string& reason) {
    ReadResult r;
    r.status = status;
    r.error = reason;
    return r;
}

} // namespace

// The list is built once, on the first call, in the order of Formats.def, and it never changes
// afterwards. The pointers and references handed out by the functions below therefore stay valid.
// canRead and canWrite are derived here from the reader and writer pointers, so the descriptions
// need not set them.
const std::vector<Format>& formats() {
    static const std::vector<Format> all = [] {
        std::vector<Format> list;
#define KV_FORMAT(space, function) list.push_back(KV::space::function());
#include "io/Formats.def"
#undef KV_FORMAT
        for (Format& f : list) {
            f.canRead = f.read != nullptr;
            f.canWrite = f.write != nullptr;
        }
        return list;
    }();
    return all;
}

const Format* formatById(const std::string& id) {
    for (const Format& f : formats())
        if (f.id == id)
            return &f;
    return nullptr;
}

// This returns the first format listing the extension, whether or not it reads, writes or
// recognises content.
const Format* formatForPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    for (const Format& f : formats())
        if (hasExtension(f, extension))
            return &f;
    return nullptr;
}

// A format with a recogniser matches only when the file's start passes it. Among formats sharing
// an extension, the first in registry order that accepts the head wins.
const Format* formatForReading(const std::string& path, std::string_view head) {
    const std::string extension = extensionOf(path);
    for (const Format& f : formats())
        if (f.canRead && hasExtension(f, extension) && (!f.recognise || f.recognise(head)))
            return &f;
    return nullptr;
}

// Recognisers are ignored here, so a shared extension such as .log counts as read whatever the
// file holds.
bool readsExtension(const std::string& path) {
    const std::string extension = extensionOf(path);
    return std::any_of(formats().begin(), formats().end(),
                       [&](const Format& f) { return f.canRead && hasExtension(f, extension); });
}

bool isNativeFormat(const Format& format) {
    return format.id == "kv";
}

// The result is a filter string of alternating description|pattern pairs. It starts with one entry
// covering every readable pattern, then lists each readable format, and ends with all files. For
// example, two formats give "All molecule files (*.a;*.b)|*.a;*.b|A (*.a)|*.a|B (*.b)|*.b|All
// files (*.*)|*.*".
std::string readFilter() {
    std::string all;
    std::string each;
    for (const Format& f : formats()) {
        if (!f.canRead)
            continue;
        all += (all.empty() ? "" : ";") + patterns(f);
        each += "|" + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return "All molecule files (" + all + ")|" + all + each + "|All files (*.*)|*.*";
}

// Entry i matches filter entry i of readFilter. The null pointers stand for "All molecule files"
// at the front and "All files" at the end, which name no single format.
std::vector<const Format*> readFilterFormats() {
    std::vector<const Format*> list{nullptr};
    for (const Format& f : formats())
        if (f.canRead)
            list.push_back(&f);
    list.push_back(nullptr);
    return list;
}

std::string writeFilter() {
    std::string text;
    for (const Format& f : formats()) {
        if (!f.canWrite)
            continue;
        text += (text.empty() ? "" : "|") + f.name + " (" + patterns(f) + ")|" + patterns(f);
    }
    return text;
}

// Entry i matches filter entry i of writeFilter, which has no combined or catch-all entries.
std::vector<const Format*> writeFilterFormats() {
    std::vector<const Format*> list;
    for (const Format& f : formats())
        if (f.canWrite)
            list.push_back(&f);
    return list;
}

// Names are padded to the longest name. Extension lists are padded to at least 16 characters, so
// the mode column lines up unless a list is longer than that.
std::string helpFormatList() {
    size_t nameWidth = 0;
    for (const Format& f : formats())
        nameWidth = std::max(nameWidth, f.name.size());
    std::string text;
    for (const Format& f : formats()) {
        std::string name = f.name;
        name.resize(nameWidth, ' ');
        std::string extensions;
        for (const std::string& e : f.extensions)
            extensions += (extensions.empty() ? "*." : " *.") + e;
        extensions.resize(std::max<size_t>(extensions.size(), 16), ' ');
        std::string modes = f.canRead ? "read" : "";
        if (f.canWrite)
            modes += modes.empty() ? "write" : ", write";
        text += "  " + name + "  " + extensions + "  " + modes + "\n";
    }
    return text;
}

// A format without a reader is refused before its null read pointer could be called. On any
// failure, the fragment and records are emptied while the status and reason are kept, so a caller
// never sees a partly read file.
ReadResult readMolecule(std::istream& in, const Format& format, const Model& model) {
    if (!format.canRead)
        return refused(FileStatus::Invalid, "Korvane cannot read " + format.name);
    ReadResult result = format.read(in, model);
    // Nothing is ever half-read.
    if (!result.ok()) {
        result.fragment = {};
        result.records.clear();
    }
    return result;
}

// At most HEAD_BYTES are read. A shorter file, or one that cannot be opened, gives a shorter or
// empty head, so only formats without a recogniser can still match by extension.
const Format* formatOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(HEAD_BYTES, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    return formatForReading(path, head);
}

// The regular-file check comes first, so that the open never blocks on a pipe or device. If the
// open fails without setting errno, the message for EACCES is reported.
ReadResult readMoleculeFile(const std::string& path, const Format& format, const Model& model) {
    std::error_code ec;
    // Directories, pipes and devices are not molecule files (and a device may never end).
    if (!std::filesystem::is_regular_file(path, ec))
        return refused(FileStatus::CannotOpen, std::filesystem::exists(path, ec)
                                                   ? "it is not a regular file"
                                                   : "no such file");
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return refused(FileStatus::CannotOpen, std::strerror(errno ? errno : EACCES));
    return readMolecule(in, format, model);
}

// If the path is not a regular file, no format is looked up. In that case the first registered
// format is passed only so that the overload above can refuse the path, and it is never read with.
// A regular file whose extension and head match no readable format is refused as Invalid.
ReadResult readMoleculeFile(const std::string& path, const Model& model) {
    std::error_code ec;
    const Format* format =
        std::filesystem::is_regular_file(path, ec) ? formatOfFile(path) : nullptr;
    if (!format && std::filesystem::is_regular_file(path, ec))
        return refused(FileStatus::Invalid,
                       "the file name's extension names no format Korvane reads");
    // The checks of a path that is no readable file are the same for every format.
    return readMoleculeFile(path, format ? *format : formats().front(), model);
}

std::string writeMolecule(std::ostream& out, const Format& format, const Fragment& fragment,
                          const WriteOptions& options) {
    if (!format.canWrite)
        return "Korvane cannot write " + format.name;
    return format.write(out, fragment, options);
}

// The writer fills memory first, so a writer that fails leaves any existing file exactly as it
// was. Only complete text reaches replaceFile.
std::string writeMoleculeFile(const std::string& path, const Format& format,
                              const Fragment& fragment, const WriteOptions& options) {
    std::ostringstream text;
    std::string error = writeMolecule(text, format, fragment, options);
    if (!error.empty())
        return error;

    // Replaced as a whole, also when the path is a symbolic link to it.
    return replaceFile(path, text.str());
}

} // namespace KV::IO
