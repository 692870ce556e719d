// The layers hold: the headless libraries include nothing of the toolkit, the renderer or the
// windows, and RDKit stays inside chem/ (tests, benchmarks and fuzzers may use it as an oracle).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Root that the program's folders are looked up in, and that the reported file paths are made
// relative to, so that their first component is the folder name.
const fs::path SOURCE = KV_SOURCE_DIR;

// One include directive found in a program file: where it sits, and the text between its
// delimiters.
struct Include {
    fs::path file; // relative to the source root
    std::string target;
};

// Extensions are compared exactly and case-sensitively, so a ".CPP" file or a file without an
// extension is not scanned.
bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".inl";
}

// Every #include of the program's own folders (not tests, benchmarks or fuzzers).
std::vector<Include> programIncludes() {
    std::vector<Include> result;
    // Only the program's own folders are walked, so tests, benchmarks and fuzzers may include
    // anything, RDKit among them.
    for (const char* dir :
         {"model", "shaping", "chem", "qc", "calc", "io", "render", "interaction", "ui", "app"}) {
        // A folder that does not exist is skipped rather than handed to the directory iterator.
        if (!fs::is_directory(SOURCE / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(SOURCE / dir)) {
            if (!entry.is_regular_file() || !isSource(entry.path()))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                // Leading spaces and tabs are allowed, so indented directives inside conditional
                // blocks are still seen; a line starting with "//" fails the '#' check.
                const size_t hash = line.find_first_not_of(" \t");
                if (hash == std::string::npos || line[hash] != '#')
                    continue;
                // Searching for the word after the hash also accepts "#  include", with spaces
                // between.
                const size_t word = line.find("include", hash);
                if (word == std::string::npos)
                    continue;
                // Either delimiter may open the target, and either may close it, so `<a.h"` would
                // still be read as "a.h".
                const size_t open = line.find_first_of("<\"", word);
                const size_t close = open == std::string::npos
                                         ? std::string::npos
                                         : line.find_first_of(">\"", open + 1);
                // A directive with no closing delimiter, such as one naming a macro, yields no
                // entry.
                if (close == std::string::npos)
                    continue;
                // For `#include "chem/Bridge.h"` the target is "chem/Bridge.h", the exact spelling
                // used in the file.
                result.push_back(
                    {fs::relative(entry.path(), SOURCE), line.substr(open + 1, close - open - 1)});
            }
        }
    }
    return result;
}

// First component of a relative path: "chem/Bridge.h" gives "chem"; this only works on paths
// relative to SOURCE.
std::string topFolder(const fs::path& p) {
    return p.begin()->string();
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test that
// never scans the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Matches targets that begin with one of RDKit's include folders, e.g. "GraphMol/RWMol.h"; a
// target that merely contains one further in is not counted.
bool isRDKitHeader(const std::string& target) {
    for (const char* prefix : {"GraphMol/", "RDGeneral/", "ForceField/", "DistGeom/", "Geometry/",
                               "Numerics/", "DataStructs/", "rdkit/"})
        if (startsWith(target, prefix))
            return true;
    return false;
}

TEST(Layers, HeadlessLibrariesIncludeNoToolkitRendererOrWindows) {
    // render, interaction, ui and app are left out: they may include the toolkit and Vulkan.
    const std::set<std::string> headless = {"model", "shaping", "chem", "qc", "calc", "io"};
    for (const Include& inc : programIncludes()) {
        if (!headless.count(topFolder(inc.file)))
            continue;
        // Each banned folder is caught at the start of the target or after any slash, so
        // "x/wx/y.h" fails too, while "gui/y.h" passes because the character before "ui/" is not a
        // slash.
        for (const char* banned : {"wx/", "vulkan/", "gtk/", "gdk/", "X11/", "xcb/", "ui/",
                                   "interaction/", "app/", "render/"})
            EXPECT_FALSE(startsWith(inc.target, banned) ||
                         inc.target.find(std::string("/") + banned) != std::string::npos)
                << inc.file << " includes " << inc.target;
    }
}

TEST(Layers, RDKitHeadersStayInsideTheChemistryLibrary) {
    // Both passes below share this one scan.
    const std::vector<Include> includes = programIncludes();
    // chem/ headers that bring RDKit's in are private to chem/.
    std::set<std::string> privateHeaders;
    for (const Include& inc : includes) {
        if (!isRDKitHeader(inc.target))
            continue;
        EXPECT_EQ(topFolder(inc.file), "chem") << inc.file << " includes " << inc.target;
        // Only headers are recorded, and only by file name, so the second pass matches
        // "chem/Bridge.h" as "Bridge.h"; a .cpp file in chem/ may use RDKit freely.
        if (inc.file.extension() != ".cpp")
            privateHeaders.insert(inc.file.filename().string());
    }
    // Second pass: any file outside chem/ that includes one of those headers through a "chem/"
    // path fails.
    for (const Include& inc : includes) {
        if (topFolder(inc.file) == "chem" || !startsWith(inc.target, "chem/"))
            continue;
        EXPECT_FALSE(privateHeaders.count(fs::path(inc.target).filename().string()))
            << inc.file << " includes " << inc.target << ", which brings RDKit's headers in";
    }
}

TEST(Layers, TheDrawingPanelKnowsOnlyItsHost) {
    // interaction/ reports to its window through CanvasHost; the window and the application
    // stay out of its reach.
    for (const Include& inc : programIncludes()) {
        // Unlike the headless check, only a prefix at the start of the target is tested here.
        if (topFolder(inc.file) != "interaction")
            continue;
        EXPECT_FALSE(startsWith(inc.target, "ui/") || startsWith(inc.target, "app/"))
            << inc.file << " includes " << inc.target;
    }
    // A plain text search over each whole file: a call to wxGetApp anywhere, even inside a
    // comment, fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE / "interaction")) {
        if (!entry.is_regular_file() || !isSource(entry.path()))
            continue;
        std::ifstream in(entry.path());
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("wxGetApp"), std::string::npos)
            << entry.path() << " reaches for the application object";
    }
}

} // namespace
