// The registry decides by extension, and by content where unrelated files share an extension:
// such files are never taken for molecules, neither by Korvane nor by the desktop.
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "chem_support.h"
#include "io/Desktop.h"
#include "io/Registry.h"

namespace {

TEST(FormatsRegistry, SharedExtensionsAreDecidedByContent) {
    KV::Settings settings;
    auto model = kvchem::programModel(settings);
    kvchem::Scratch dir;
    const std::string package = KV::IO::mimePackage();
    size_t shared = 0;
    for (const KV::IO::Format& f : KV::IO::formats()) {
        if (!f.recognise)
            continue;
        ++shared;
        for (const std::string& e : f.extensions) {
            SCOPED_TRACE(f.id + " ." + e);
            const std::string path = dir.path("notes." + e);
            const std::string text =
                "Build log of a program that has nothing to do with chemistry\n";
            std::ofstream(path) << text;
            EXPECT_NE(KV::IO::formatForReading(path, text), &f);
            KV::IO::ReadResult r = KV::IO::readMoleculeFile(path, *model);
            EXPECT_EQ(r.status, KV::FileStatus::Invalid);
            EXPECT_TRUE(r.fragment.first.empty());
            EXPECT_EQ(package.find("\"*." + e + "\""), std::string::npos) << "claimed by a glob";
        }
    }
    // Without such formats the test would prove nothing.
    EXPECT_GT(shared, 0u);
}

TEST(FormatsRegistry, HelpAndManualListEveryFormat) {
    const std::string help = KV::IO::helpFormatList();
    const std::string manual = KV::IO::manualFormats();
    size_t lines = 0;
    for (char c : help)
        lines += c == '\n';
    EXPECT_EQ(lines, KV::IO::formats().size());
    for (const KV::IO::Format& f : KV::IO::formats()) {
        SCOPED_TRACE(f.id);
        EXPECT_NE(help.find("  " + f.name + " "), std::string::npos);
        EXPECT_NE(manual.find("." + f.extensions[0] + (f.extensions.size() == 1 ? "\n" : " ")),
                  std::string::npos);
    }
    // The columns line up: every extension list starts in the same column.
    const std::regex row("  (.*?)  (\\*\\.\\S+)");
    size_t column = std::string::npos;
    for (std::sregex_iterator it(help.begin(), help.end(), row), end; it != end; ++it) {
        const size_t at = size_t(it->position(2)) - size_t(it->position(0));
        if (column == std::string::npos)
            column = at;
        EXPECT_EQ(at, column) << it->str();
    }
}

} // namespace
