// Korvane's own molecule files, read and written by the model's reader and writer.
#include <istream>
#include <sstream>
#include <string>

#include "io/Format.h"
#include "io/FormatInfo.h"
#include "model/KvFile.h"

namespace KV::IO {

namespace {

ReadResult readKv(std::istream& in, const Model& model) {
    ReadResult result;
    // Checked whole first, so a file beyond the limits is never built; a stream that cannot go
    // back is read into memory for the second pass.
    std::stringstream copy;
    std::istream* source = &in;
    const std::streampos start = in.tellg();
    if (start == std::streampos(-1)) {
        copy << in.rdbuf();
        source = &copy;
    }
    std::string reason;
    result.status = readKvFile(*source, model, true, nullptr, &reason);
    if (result.status == FileStatus::Ok) {
        source->clear();
        source->seekg(source == &in ? start : std::streampos(0));
        result.status = readKvFile(*source, model, true, &result.fragment);
    }
    if (result.status == FileStatus::Invalid)
        result.error = reason.empty() ? "it is not a valid Korvane file"
                                      : "it is not a valid Korvane file (" + reason + ")";
    return result;
}

std::string writeKv(std::ostream& out, const Fragment& fragment, const WriteOptions&) {
    if (!writeKvFile(out, fragment.first, fragment.second))
        return out ? "a coordinate is not a finite number" : "the text could not be written";
    return {};
}

} // namespace

Format kvFormat() {
    Format f = withDesktopWords(makeFormat("kv", "Korvane", {"kv"}, readKv, writeKv),
                                "application/x-korvane", "Korvane's own molecule files",
                                "Korvane molecule");
    f.mimeIcon = "application-x-korvane";
    f.magicPriority = 80;
    f.magic = {"Korvane\\n", "Korvane\\r\\n"};
    return f;
}

} // namespace KV::IO
