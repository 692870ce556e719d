// Where a save writes (through symbolic links, as an ordinary open would) and what it refuses to
// write (numbers that could not be read back).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

using namespace KV;
namespace fs = std::filesystem;

// Reads the file as raw bytes, so comparing two reads catches any change to the file, line endings
// included.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts every file, directory and link below dir, subdirectories included. A save that leaves a
// new or temporary file behind therefore changes the count. With the default options, links to
// directories are counted but not followed, so the loop links in one test do not trap the
// iteration.
size_t entries(const fs::path& dir) {
    size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
        ++n;
    return n;
}

class SaveTargets : public kvtest::ModelTest {
  protected:
    // The fixture molecule is a carbon and a hydrogen joined by one bond, which is why the tests
    // expect 2 atoms and 1 bond after reading a save back. The "sub" directory lets links point
    // into another directory.
    SaveTargets() {
        auto c = add(C, {1, 2, 3});
        bond(c, add(H, {1, 2, 4.09f}));
        fs::create_directories(dir / "sub");
    }
    // temp must stay declared before dir: members are built in declaration order, and dir's
    // initializer calls temp.path().
    kvtest::TempDir temp;
    fs::path dir = temp.path();
};

TEST_F(SaveTargets, ALinkStaysALinkAndItsTargetIsWritten) {
    struct Case {
        const char* name;
        const char* link;   // the path saved to, relative to the directory
        const char* points; // what the link holds
        const char* file;   // the file that must receive the molecule
        bool fileExists;    // whether that file exists before the save
    };
    // Every target is missing except in the last case. An empty points string makes the link hold
    // file's absolute path (see the create_symlink call). For example, "sub/c.kv" holding
    // "../c-target.kv" resolves from sub, the link's own directory, to dir/c-target.kv.
    const Case cases[] = {
        {"missing target beside the link", "a.kv", "a-target.kv", "a-target.kv", false},
        {"missing target in another directory", "b.kv", "sub/b-target.kv", "sub/b-target.kv",
         false},
        {"relative to the link's own directory", "sub/c.kv", "../c-target.kv", "c-target.kv",
         false},
        {"absolute link", "d.kv", "", "sub/d-target.kv", false},
        {"existing target", "e.kv", "sub/e-target.kv", "sub/e-target.kv", true},
    };
    for (const Case& c : cases) {
        const fs::path link = dir / c.link;
        const fs::path file = dir / c.file;
        // Relative link text is resolved against the directory the link lives in, not against the
        // process's working directory.
        fs::create_symlink(*c.points ? fs::path(c.points) : file, link);
        if (c.fileExists)
            std::ofstream(file) << "old contents\n";

        ASSERT_TRUE(m->saveMolecule(link.string())) << c.name;
        // Both checks use symlink_status, which does not follow links. So they prove the save
        // replaced the target file and left the link itself in place.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << c.name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << c.name;
        EXPECT_EQ(m->getFileStatus(link.string(), true), FileStatus::Ok) << c.name;
        Fragment back = m->loadFrag(file.string());
        EXPECT_EQ(back.first.size(), 2u) << c.name;
        EXPECT_EQ(back.second.size(), 1u) << c.name;
    }
}

// The chain is first.kv → second.kv → sub/last.kv, all relative to dir. Both intermediate links
// must survive, and the molecule must land in the last target.
TEST_F(SaveTargets, LinksThroughLinksEndAtTheLastOne) {
    fs::create_symlink("second.kv", dir / "first.kv");
    fs::create_symlink("sub/last.kv", dir / "second.kv");
    ASSERT_TRUE(m->saveMolecule((dir / "first.kv").string()));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "first.kv")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "second.kv")));
    EXPECT_EQ(m->loadFrag((dir / "sub/last.kv").string()).first.size(), 2u);
}

TEST_F(SaveTargets, ALinkLoopIsRefusedAndNothingIsWritten) {
    fs::create_symlink("loop-b.kv", dir / "loop-a.kv");
    fs::create_symlink("loop-a.kv", dir / "loop-b.kv");
    // The count is taken after the two links exist, so the equality below shows that no target and
    // no temporary file was created.
    const size_t before = entries(dir);
    EXPECT_FALSE(m->saveMolecule((dir / "loop-a.kv").string()));
    EXPECT_EQ(entries(dir), before);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "loop-a.kv")));
}

TEST_F(SaveTargets, CoordinatesThatCannotBeReadBackAreRefused) {
    const fs::path file = dir / "molecule.kv";
    ASSERT_TRUE(m->saveMolecule(file.string()));
    const std::string saved = readAll(file);
    const size_t before = entries(dir);
    // Each of the three values goes on each axis of the hydrogen, giving nine attempts. Each
    // attempt saves both over the existing file and to a fresh path.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad) {
        for (int axis = 0; axis < 3; ++axis) {
            // The position is restored after every attempt, so only one coordinate is unreadable
            // at a time.
            const glm::vec3 kept = m->atoms[1]->position;
            m->atoms[1]->position[axis] = value;
            EXPECT_FALSE(m->saveMolecule(file.string())) << value << " on axis " << axis;
            EXPECT_FALSE(m->saveMolecule((dir / "new.kv").string())) << value;
            m->atoms[1]->position = kept;
        }
    }
    EXPECT_EQ(readAll(file), saved) << "the earlier file is untouched";
    EXPECT_EQ(entries(dir), before) << "no new file and no temporary file is left";

    // The largest finite coordinates are written and read back.
    m->atoms[0]->position = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                             0};
    // The largest finite float must survive the text round trip exactly, as the equality on x
    // below checks.
    ASSERT_TRUE(m->saveMolecule(file.string()));
    ASSERT_EQ(m->getFileStatus(file.string(), true), FileStatus::Ok);
    Fragment back = m->loadFrag(file.string());
    ASSERT_EQ(back.first.size(), 2u);
    EXPECT_EQ(back.first[0]->position.x, std::numeric_limits<float>::max());
}

} // namespace
