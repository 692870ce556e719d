// The desktop files and the command line's help follow the format registry: the desktop entry
// opens exactly the MIME types of the formats Korvane reads, the MIME package declares each of
// them with a pattern for every extension, and --help lists every format.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/CommandLine.cpp"
#include "io/Registry.h"

namespace {

// The files the build writes from the registry.
const std::string DESKTOP_DIR = std::string(KV_BUILD_DIR) + "/desktop/";

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// MIME types of the formats Korvane opens.
std::set<std::string> readableTypes() {
    std::set<std::string> types;
    for (const KV::IO::Format& format : KV::IO::formats()) {
        if (format.canRead && !format.mimeType.empty()) {
            types.insert(format.mimeType);
        }
    }
    return types;
}

// The <mime-type> elements of the package: type -> its glob patterns.
std::map<std::string, std::set<std::string>> packageTypes() {
    const std::string xml = readText(DESKTOP_DIR + "org.korvane.Korvane.xml");
    std::map<std::string, std::set<std::string>> types;
    const std::regex element(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
    const std::regex glob(R"re(<glob pattern="([^"]+)"/>)re");
    for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
        const std::string body = (*it)[2];
        std::set<std::string>& patterns = types[(*it)[1]];
        for (std::sregex_iterator g(body.begin(), body.end(), glob); g != end; ++g) {
            patterns.insert((*g)[1]);
        }
    }
    return types;
}

} // namespace

TEST(DesktopFiles, EntryOpensExactlyTheReadableTypes) {
    const std::string entry = readText(DESKTOP_DIR + "org.korvane.Korvane.desktop");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(entry, line, std::regex("(^|\n)MimeType=([^\n]*)")));
    std::set<std::string> listed;
    std::istringstream in(line[2].str());
    for (std::string type; std::getline(in, type, ';');) {
        if (!type.empty()) {
            EXPECT_TRUE(listed.insert(type).second) << type << " listed twice";
        }
    }
    EXPECT_EQ(listed, readableTypes());
}

TEST(DesktopFiles, PackageDeclaresEveryReadableTypeWithItsExtensions) {
    const auto declared = packageTypes();
    std::set<std::string> names;
    for (const auto& [type, patterns] : declared) {
        names.insert(type);
    }
    EXPECT_EQ(names, readableTypes());
    for (const KV::IO::Format& format : KV::IO::formats()) {
        if (!format.canRead || format.mimeType.empty()) {
            continue;
        }
        auto it = declared.find(format.mimeType);
        ASSERT_NE(it, declared.end()) << format.mimeType;
        // Extensions that unrelated files share are recognised by content, never claimed.
        std::set<std::string> expected;
        for (const std::string& extension : format.extensions) {
            if (!format.recognise) {
                expected.insert("*." + extension);
            }
        }
        EXPECT_EQ(it->second, expected) << format.mimeType;
    }
}

TEST(DesktopFiles, HelpListsEveryFormatWithItsExtensionsAndModes) {
    const char* argv[] = {"/usr/bin/korvane", "--help"};
    const CommandLine line = CommandLine::parse(2, argv);
    const std::string usage = line.usage();
    for (const KV::IO::Format& format : KV::IO::formats()) {
        std::string extensions;
        for (const std::string& extension : format.extensions) {
            extensions += (extensions.empty() ? "\\*\\." : " \\*\\.") + extension;
        }
        const std::string modes = format.canRead && format.canWrite ? "read, write"
                                  : format.canRead                  ? "read"
                                                                    : "write";
        const std::regex row("\n  " + format.name + " +" + extensions + " +" + modes + "\n");
        EXPECT_TRUE(std::regex_search(usage, row)) << format.name << " in\n" << usage;
    }
}
