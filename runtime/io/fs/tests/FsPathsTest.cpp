// Virtual paths resolved against the sandbox roots, and the helpers every operation rests
// on: parent folders, removal, temporary names and package extraction.

#include "runtime/io/fs/FsDisk.h"
#include "runtime/io/fs/PackageFiles.h"
#include "runtime/io/fs/TempFileName.h"
#include "runtime/io/fs/VirtualPath.h"
#include "runtime/io/fs/tests/support/FsTesting.h"

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::test {
namespace {

using testing::HasSubstr;

using FsPathsTest = FsSandboxTest;

TEST_F(FsPathsTest, PathsResolveInsideTheirRoot)
{
    ASSERT_EQ(symlink(outside.c_str(), (work + "user/out").c_str()), 0);
    ASSERT_EQ(symlink((work + "cache").c_str(), (work + "user/tocache").c_str()), 0);
    ASSERT_EQ(symlink((work + "user").c_str(), (work + "package/inside").c_str()), 0);
    struct Row {
        std::string path;
        VirtualPath::Kind kind;
        std::string disk; // relative to the work directory; "=" for the input itself
    };
    const Row rows[] = {
        {"user://user", VirtualPath::User, "user/"},
        {"user://user/", VirtualPath::User, "user/"},
        {"user://USER/A.txt", VirtualPath::User, "user/A.txt"},
        {"user://cache/x/./y", VirtualPath::Cache, "cache/x/y"},
        {"user://tmp", VirtualPath::Tmp, "tmp/"},
        {"user://user/a/../../b.txt", VirtualPath::User, "user/b.txt"},
        {"user://user/a.txt?x=1", VirtualPath::User, "user/a.txt"},
        {"user://user/a.txt#top", VirtualPath::User, "user/a.txt"},
        {"user://user/a//b", VirtualPath::User, "user/a//b"},
        {"images/a.png", VirtualPath::Package, "package/images/a.png"},
        {"User://user/a.txt", VirtualPath::Package, "package/User://user/a.txt"},
        {"user://", VirtualPath::Invalid, "="},
        {"user:///a.txt", VirtualPath::Invalid, "="},
        {"user://users/a.txt", VirtualPath::Invalid, "="},
        {"/tmp/a.txt", VirtualPath::Invalid, "="},
        {"../a.txt", VirtualPath::Invalid, "="},
        {"a/../b", VirtualPath::Invalid, "="},
        {"", VirtualPath::Invalid, "="},
        {std::string("user://user/a\0b", 15), VirtualPath::Invalid, "="},
        // Links: out of the root (refused), into another root (refused), inside (kept).
        {"user://user/out", VirtualPath::Invalid, "="},
        {"user://user/out/secret.txt", VirtualPath::Invalid, "="},
        {"user://user/tocache/x", VirtualPath::Invalid, "="},
        {"inside/x", VirtualPath::Invalid, "="},
    };
    for (const Row& row : rows) {
        const VirtualPath resolved = resolveFsPath(row.path);
        EXPECT_EQ(resolved.kind, row.kind) << row.path;
        EXPECT_EQ(resolved.path, row.path);
        EXPECT_EQ(resolved.diskPath, row.disk == "=" ? row.path : work + row.disk) << row.path;
    }
    ASSERT_EQ(symlink((work + "user/a").c_str(), (work + "user/alias").c_str()), 0);
    makeDirectories(work + "user/a");
    EXPECT_EQ(resolveFsPath("user://user/alias/f").kind, VirtualPath::User);

    // Tests: a package has no folders; a folder is no file.
    EXPECT_TRUE(resolveFsPath("images/a.png").isFile());
    EXPECT_FALSE(resolveFsPath("images").isDirectory());
    EXPECT_FALSE(resolveFsPath("images").isFile());
    EXPECT_TRUE(resolveFsPath("user://user").isDirectory());
    EXPECT_FALSE(resolveFsPath("user://user").isFile());
}

TEST_F(FsPathsTest, ParentsRemovalAndTemporaryNames)
{
    const std::pair<const char*, const char*> parents[] = {
        {"a/b/c", "a/b"}, {"a/b/", "a"}, {"a/", ""}, {"abc", ""}, {"/a", ""}, {"", ""}, {"user://user/x", "user://user"},
    };
    for (const auto& [path, parent] : parents)
        EXPECT_EQ(parentDirectory(path), parent) << path;

    makeDirectories(work + "user/d/e");
    writeFileBytes(work + "user/d/e/f.txt", "f", 1);
    EXPECT_FALSE(removePath(work + "user/d", false));
    EXPECT_TRUE(isRegularFile(work + "user/d/e/f.txt"));
    EXPECT_FALSE(removePath(work + "user/none", true));
    // A link inside the tree goes, what it points to stays.
    ASSERT_EQ(symlink(outside.c_str(), (work + "user/d/link").c_str()), 0);
    EXPECT_TRUE(removePath(work + "user/d", true));
    EXPECT_FALSE(isDirectory(work + "user/d"));
    EXPECT_TRUE(isRegularFile(outside + "/secret.txt"));

    std::string disk1, virtual1, disk2, virtual2;
    makeTempFilePath(&disk1, &virtual1, ".png");
    makeTempFilePath(&disk2, &virtual2, "");
    EXPECT_TRUE(std::regex_match(virtual1, std::regex("user://tmp/tmp_[0-9]+\\.png"))) << virtual1;
    EXPECT_EQ(disk1, work + "tmp/" + virtual1.substr(11));
    EXPECT_NE(virtual1.substr(0, virtual1.size() - 4), virtual2);
    EXPECT_FALSE(isRegularFile(disk1));
}

TEST_F(FsPathsTest, PackageEntriesAreExtractedWhenADiskPathIsNeeded)
{
    const std::string copy = work + "package/images/a.png";
    EXPECT_EQ(toDiskPath("images/a.png"), copy);
    EXPECT_EQ(std::string(readFileBytes(copy).view()), "PNG!");
    // Written again on every call.
    writeFileBytes(copy, "old", 3);
    EXPECT_EQ(diskPathForFile("images/a.png"), copy);
    EXPECT_EQ(std::string(readFileBytes(copy).view()), "PNG!");
    EXPECT_EQ(diskPathForFile("user://user/x.png"), "");
    EXPECT_EQ(toDiskPath("missing.png"), "");

    // An absolute path comes back only when it lies in the sandbox.
    EXPECT_EQ(toDiskPath(copy), copy);
    EXPECT_EQ(toDiskPath(outside + "/secret.txt"), "");
    EXPECT_EQ(toDiskPath(work + "user/../../outside/secret.txt"), "");
    EXPECT_EQ(toDiskPath("/etc/passwd"), "");

    std::string out;
    EXPECT_FALSE(staticUnzipFile("missing.png", out));
    EXPECT_THAT(log.all(), HasSubstr("ERROR:staticUnzipFile fileExist fail: [missing.png]"));
    // A folder where the copy's parent should be.
    writeFileBytes(work + "package/data", "x", 1);
    EXPECT_FALSE(staticUnzipFile("data/text.txt", out));
    EXPECT_THAT(log.all(), HasSubstr("ERROR:staticUnzipFile makeParentDir fail: [data/text.txt]"));
    EXPECT_THAT(log.all(), HasSubstr("ERROR:mkdir [" + work + "package/data] failed"));
}

struct ArchiveRow {
    std::string path;
    bool opens;
};

TEST_F(FsPathsTest, OnlySubpackagesOpenAsPackages)
{
    buildZip(work + "subpacks/stage2.zip", {{"stage2/game.js", "var s = 2;"}});
    buildZip(outside + "/other.zip", {{"other/game.js", "var o = 1;"}});
    const ArchiveRow rows[] = {
        {work + "subpacks/stage2.zip", true},
        // Another archive on disk, also through the subpacks root, is not the game's to open.
        {outside + "/other.zip", false},
        {work + "subpacks/../../outside/other.zip", false},
        {"user://user/other.zip", false},
        {"missing.zip", false},
        {"", false},
    };
    for (const ArchiveRow& row : rows)
        EXPECT_EQ(loadSubpackArchive(row.path), row.opens) << row.path;
    EXPECT_TRUE(FileTool::packageContains("stage2/game.js"));
    EXPECT_FALSE(FileTool::packageContains("other/game.js"));
    EXPECT_THAT(log.all(), HasSubstr("ERROR:loadArchive refused: " + outside + "/other.zip"));
}

} // namespace
} // namespace tolvan::test
