// The desktop's view of the format registry: which MIME types Korvane opens, and the MIME package
// that declares them. The build writes the desktop entry's MimeType line, the AppStream media
// types and the package from these (io/tool/desktop_files.cpp), so a new readable format reaches
// the desktop with no further edit.
#pragma once

#include <string>
#include <vector>

namespace KV::IO {

// The MIME types of the readable formats, each once, in the registry's order.
std::vector<std::string> readableMimeTypes();

// The shared-mime-info package: one <mime-type> per readable type with its comment, icon, magic
// and a glob for every extension, except the extensions that unrelated files share (the formats
// that recognise their files by content), which the desktop never claims.
std::string mimePackage();

// The manual page's list of formats (roff): for each format a tagged paragraph with its
// extensions, what the files are and whether Korvane reads or writes them.
std::string manualFormats();

} // namespace KV::IO
