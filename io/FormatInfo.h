// Building the description of a format of the registry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "io/Format.h"

namespace KV::IO {

// A format named `id` and `name`, of the files with `extensions` (the usual one first), read by
// `read` and written by `write` (either may be null); the rest keeps its default.
inline Format makeFormat(std::string id, std::string name, std::vector<std::string> extensions,
                         Reader read, Writer write = nullptr) {
    Format f;
    f.id = std::move(id);
    f.name = std::move(name);
    f.extensions = std::move(extensions);
    f.read = read;
    f.write = write;
    return f;
}

// `f` with the words the desktop and the manual use for it: its MIME type, what the manual
// calls its files and the comment of the type.
inline Format withDesktopWords(Format f, std::string mimeType, std::string manual,
                               std::string mimeComment) {
    f.mimeType = std::move(mimeType);
    f.manual = std::move(manual);
    f.mimeComment = std::move(mimeComment);
    return f;
}

} // namespace KV::IO
