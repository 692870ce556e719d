// Writing a whole file so that a failure never leaves it half-written.
#pragma once

#include <string>

namespace KV {

// Replaces the file that `path` names with `text`: a temporary file beside it is written, synced
// and renamed over it, so a failure leaves the old file as it was. Through a symbolic link the
// file the link leads to is written (made when it does not exist yet) and the link stays a link.
// A file being replaced keeps its permissions; a new one gets those the umask gives it. Returns
// an empty string on success, otherwise the reason.
std::string replaceFile(const std::string& path, const std::string& text);

} // namespace KV
