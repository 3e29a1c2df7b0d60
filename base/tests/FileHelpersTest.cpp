/*
 * Runs the file and platform helpers against the real file system and process environment. The
 * file tests work under a test::TempHome; writeRaw and permissionsOf go through the standard
 * library, so a helper's result is checked by other means than the helper itself. Tests that
 * depend on an environment variable set it before calling the helper, since the helper's answer
 * follows from it.
 */
#include "base/FileHelpers.h"
#include "base/PlatformHelpers.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace tolvan;
namespace fs = std::filesystem;

namespace {

void writeRaw(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes can be read back at
    // once; binary mode keeps them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The mask keeps the nine read, write and execute bits, so a set-group-ID or sticky bit can't
// upset a comparison.
fs::perms permissionsOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

} // namespace

TEST(FileHelpers, TextAndByteReads)
{
    test::TempHome home;
    // Text mode drops a leading byte-order mark and adds a NUL: the five bytes EF BB BF 68 69
    // become "hi" and a NUL, three in all. The expected strings carry explicit lengths because a
    // plain literal would end at that NUL.
    struct Case {
        std::string content;
        ReadMode mode;
        std::string expected; // the whole buffer, NUL included in text mode
    } cases[] = {
        {"ab", ReadMode::Bytes, "ab"},
        {"ab", ReadMode::Text, std::string("ab\0", 3)},
        {"\xEF\xBB\xBF", ReadMode::Text, std::string("\0", 1)},
        {"\xEF\xBB\xBFhi", ReadMode::Text, std::string("hi\0", 3)},
        {"\xEF\xBB\xBFhi", ReadMode::Bytes, "\xEF\xBB\xBFhi"},
        {"hello", ReadMode::Text, std::string("hello\0", 6)},
    };
    for (const auto& c : cases) {
        std::string path = home.file("f");
        writeRaw(path, c.content);
        ByteBuffer buffer = readFileBytes(path, c.mode);
        EXPECT_EQ(std::string(buffer.view()), c.expected) << c.content;
    }
    EXPECT_TRUE(readFileBytes(home.file("missing")).empty());
    EXPECT_TRUE(readFileBytes(home.path()).empty()) << "a folder is not a file";
}

TEST(FileHelpers, WritesAreWholeAndPrivate)
{
    test::TempHome home;
    std::string path = home.file("out.bin");
    ASSERT_TRUE(writeFileBytes(path, "first version", 13));
    // Shorter than the first write, so any leftover of the 13 old bytes would show in the read
    // below.
    ASSERT_TRUE(writeFileBytes(path, "v2", 2));
    EXPECT_EQ(std::string(readFileBytes(path).view()), "v2");
    EXPECT_EQ(permissionsOf(path), fs::perms::owner_read | fs::perms::owner_write);
    // A null pointer is accepted with length 0 and leaves an empty file, not a missing one.
    ASSERT_TRUE(writeFileBytes(path, nullptr, 0));
    EXPECT_TRUE(isRegularFile(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_FALSE(writeFileBytes(home.file("no/such/dir/x"), "x", 1));
    // Must come before append.txt is created: out.bin is the one entry expected here, even after
    // the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1) << "no temporary left";

    EXPECT_FALSE(appendFileBytes("relative/path", "x", 1));
    EXPECT_FALSE(fs::exists("relative"));
    std::string log = home.file("append.txt");
    ASSERT_TRUE(appendFileBytes(log, "a", 1));
    ASSERT_TRUE(appendFileBytes(log, "b", 1));
    EXPECT_EQ(std::string(readFileBytes(log).view()), "ab");
}

TEST(FileHelpers, DirectoriesRemovalAndTimes)
{
    test::TempHome home;
    std::string deep = home.file("a/b/c");
    ASSERT_TRUE(makeDirectories(deep + "/"));
    EXPECT_TRUE(isDirectory(deep));
    EXPECT_TRUE(makeDirectories(deep));
    // The folders made on the way get mode 0700 too, not just the last one.
    EXPECT_EQ(permissionsOf(home.file("a/b")), fs::perms::owner_all);
    EXPECT_FALSE(makeDirectories("nowhere-relative"));

    // Fails because "a" still holds b/c; the empty folder c can be removed.
    EXPECT_FALSE(removeFile(home.file("a")));
    EXPECT_TRUE(removeFile(deep));
    ASSERT_TRUE(writeFileBytes(home.file("x"), "1", 1));
    EXPECT_TRUE(renameFile(home.file("x"), home.file("y")));
    EXPECT_GT(fileModificationTime(home.file("y")), 1600000000);
    EXPECT_EQ(fileModificationTime(home.file("missing")), 0);
    EXPECT_TRUE(isAbsolutePath("/a"));
    EXPECT_FALSE(isAbsolutePath("a"));
}

TEST(FileHelpers, BundleFilesComeFromTheResourcesFolder)
{
    test::TempHome home;
    setenv("TOLVAN_RESOURCES", home.path().c_str(), 1);
    makeDirectories(home.file("sub"));
    writeRaw(home.file("sub/x.txt"), "res");
    EXPECT_EQ(getResourcePath(), home.path());
    EXPECT_TRUE(bundleFileExists("sub/x.txt"));
    EXPECT_TRUE(bundleDirExists("sub"));
    EXPECT_FALSE(bundleFileExists("sub"));
    EXPECT_EQ(std::string(readBundleFile("sub/x.txt").view()), "res");
    unsetenv("TOLVAN_RESOURCES");
}

TEST(FileHelpers, SavedImagesLandInPicturesUnderOurOwnName)
{
    test::TempHome home;
    setenv("XDG_PICTURES_DIR", home.file("Pictures").c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    const char png[] = "\x89PNG\r\n\x1a\n rest of image";
    saveImageToPhotosAlbum(png, sizeof png);
    saveImageToPhotosAlbum("not an image", 12);
    int files = 0;
    // Searches the whole home, so the test does not depend on the folder or file name chosen. One
    // file means the bytes without a PNG signature were not saved.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file()) {
            ++files;
            EXPECT_EQ(entry.path().extension(), ".png");
        }
    EXPECT_EQ(files, 1);
}

TEST(PlatformHelpers, VersionCodesAndDevelopmentBuild)
{
    // Major goes in from bit 24, minor from bit 16, patch in the lowest bits: "15.2" gives
    // 0x0F020000 and "16.0.1" gives 0x10000001. Absent parts count as 0.
    EXPECT_EQ(parseVersionCode("15.2"), (15u << 24) | (2u << 16));
    EXPECT_EQ(parseVersionCode("16.0.1"), (16u << 24) | 1u);
    EXPECT_EQ(parseVersionCode("12"), 12u << 24);
    EXPECT_EQ(parseVersionCode(""), 0u);
    EXPECT_EQ(cpuArchName().empty(), false);
    // The value counts, not mere presence, and it is read again on the second call.
    setenv("TOLVAN_DEVELOPMENT_BUILD", "0", 1);
    EXPECT_FALSE(isDevelopmentBuild());
    setenv("TOLVAN_DEVELOPMENT_BUILD", "1", 1);
    EXPECT_TRUE(isDevelopmentBuild());
    unsetenv("TOLVAN_DEVELOPMENT_BUILD");
}
