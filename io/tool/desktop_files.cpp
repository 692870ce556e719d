// Writes the desktop files that follow the format registry, at build time:
//   desktop_files TEMPLATE_DIR OUTPUT_DIR
// The desktop entry, the AppStream data and the manual page come from their templates in
// TEMPLATE_DIR, with @KV_MIME_TYPES@ (the entry's "type;type;" list), @KV_MEDIA_TYPES@
// (AppStream <mediatype> lines) and @KV_MAN_FORMATS@ (the manual's list of formats) filled in;
// the MIME package is written whole. A file is rewritten only when its text
// changes, so the build does not redo what depends on it.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Version.h"
#include "io/Desktop.h"

namespace {

const std::string APP_ID = "org.korvane.Korvane";

bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool writeIfChanged(const std::string& path, const std::string& text) {
    std::string old;
    if (readText(path, old) && old == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

void replace(std::string& text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: desktop_files TEMPLATE_DIR OUTPUT_DIR\n";
        return 2;
    }
    const std::string in = std::string(argv[1]) + "/", out = std::string(argv[2]) + "/";
    std::string mimeTypes, mediaTypes;
    for (const std::string& type : KV::IO::readableMimeTypes()) {
        mimeTypes += type + ";";
        mediaTypes += "    <mediatype>" + type + "</mediatype>\n";
    }
    for (const std::string& name : {APP_ID + ".desktop", APP_ID + ".metainfo.xml"}) {
        std::string text;
        if (!readText(in + name + ".in", text)) {
            std::cerr << in << name << ".in: cannot read it\n";
            return 1;
        }
        replace(text, "@KV_VERSION@", KV::VERSION);
        replace(text, "@KV_MIME_TYPES@", mimeTypes);
        replace(text, "    @KV_MEDIA_TYPES@\n", mediaTypes);
        if (!writeIfChanged(out + name, text)) {
            std::cerr << out << name << ": cannot write it\n";
            return 1;
        }
    }
    std::string manual;
    if (!readText(in + "korvane.1.in", manual)) {
        std::cerr << in << "korvane.1.in: cannot read it\n";
        return 1;
    }
    replace(manual, "@KV_VERSION@", KV::VERSION);
    replace(manual, "@KV_MAN_FORMATS@\n", KV::IO::manualFormats());
    if (!writeIfChanged(out + "korvane.1", manual)) {
        std::cerr << out << "korvane.1: cannot write it\n";
        return 1;
    }
    if (!writeIfChanged(out + APP_ID + ".xml", KV::IO::mimePackage())) {
        std::cerr << out << APP_ID << ".xml: cannot write it\n";
        return 1;
    }
    return 0;
}
