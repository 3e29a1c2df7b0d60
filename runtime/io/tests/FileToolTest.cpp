/*
 * Checks how files are found, read and written through FileTool and how zip packages are opened
 * through PackageList. A relative path is looked up in the open packages first and then in the
 * bundle's resources, while an absolute path goes to the disk. The open packages, the work
 * directory and the resource variable belong to the whole process, so the fixture resets packages
 * and variable around each test. Tests that need a package build one in the temporary home; those
 * about PackageList alone use a list of their own and leave the shared one untouched.
 */
#include "base/FileHelpers.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/PackageList.h"
#include "support/ZipBuilder.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace tolvan;

namespace {

std::string text(const ByteBuffer& buffer) { return std::string(buffer.view()); }

void writeText(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bundle's resources live in the temporary home too.
        resources = home.file("resources");
        // The folder has to exist before tests write bundle files into it, and it also serves as
        // the bundle folder that isDirectoryExist finds by its relative name.
        makeDirectories(resources + "/game");
        setenv("TOLVAN_RESOURCES", resources.c_str(), 1);
        FileTool::closePackages();
    }
    void TearDown() override
    {
        // Packages are closed while the home that holds their zip files still exists, since
        // members are destroyed only after this method.
        FileTool::closePackages();
        unsetenv("TOLVAN_RESOURCES");
    }

    test::TempHome home;
    std::string resources;
};

} // namespace

TEST_F(FileToolTest, WorkDirectoryAlwaysEndsWithSlash)
{
    FileTool::setWorkDirectory("/x/games");
    EXPECT_EQ(FileTool::getWorkDirectory(), "/x/games/");
    // A path that already ends with a slash must not gain a second one.
    FileTool::setWorkDirectory("/x/games/");
    EXPECT_EQ(FileTool::getWorkDirectory(), "/x/games/");
    FileTool::reset();
    EXPECT_EQ(FileTool::getWorkDirectory(), "");
}

TEST_F(FileToolTest, TextReadsDropTheByteOrderMarkOnDiskOnly)
{
    const std::string disk = home.file("bom.txt");
    // The escape stops before the x because x is no hexadecimal digit, so the file holds the three
    // bytes of the mark and one letter.
    writeText(disk, "\xEF\xBB\xBFx");
    ByteBuffer fromDisk = FileTool::readFileText(disk);
    EXPECT_STREQ(reinterpret_cast<const char*>(fromDisk.data()), "x");

    // Two bytes are fewer than the mark's three, so the check for a mark must cope with a file
    // shorter than the mark itself.
    writeText(home.file("two.txt"), "ab");
    EXPECT_STREQ(reinterpret_cast<const char*>(FileTool::readFileText(home.file("two.txt")).data()), "ab");

    const std::string zip = home.file("bom.zip");
    test::buildZip(zip, {{"bom.txt", "\xEF\xBB\xBFx"}});
    ASSERT_TRUE(FileTool::packages().addPackage(zip));
    // The same bytes read from a package keep their mark, even through the text call.
    ByteBuffer fromPackage = FileTool::readFileText("bom.txt");
    EXPECT_STREQ(reinterpret_cast<const char*>(fromPackage.data()), "\xEF\xBB\xBFx");
    EXPECT_EQ(text(FileTool::readFileData("bom.txt")), "\xEF\xBB\xBFx");
}

TEST_F(FileToolTest, RelativePathsLookInPackagesThenTheBundle)
{
    writeText(resources + "/game/a.js", "bundle a");
    writeText(resources + "/empty.js", "bundle empty");
    const std::string zip = home.file("p.zip");
    // The entries cover a folder, a name that occurs twice, an empty file and a name the bundle
    // has too. Of the two a/b.js entries the first one wins.
    test::buildZip(zip, {{"a/", ""}, {"a/b.js", "first"}, {"a/b.js", "second"}, {"empty.js", ""}, {"game/a.js", "packaged a"}});
    ASSERT_TRUE(FileTool::packages().addPackage(zip));

    EXPECT_EQ(text(FileTool::readFileData("a/b.js")), "first");
    EXPECT_EQ(text(FileTool::readFileData("game/a.js")), "packaged a");
    // An empty entry falls through to the bundle.
    EXPECT_EQ(text(FileTool::readFileData("empty.js")), "bundle empty");
    EXPECT_TRUE(FileTool::isFileExist("a/b.js"));
    // A folder entry is listed in the zip but does not count as a file.
    EXPECT_FALSE(FileTool::isFileExist("a/"));
    EXPECT_FALSE(FileTool::isFileExist(""));
    EXPECT_TRUE(FileTool::readFileData("").empty());
    // The size is that of "first", 5 bytes, so the entry info follows the same duplicate as the
    // read. A missing entry gives size 0.
    EXPECT_EQ(FileTool::getPackageEntryInfo("a/b.js").size, 5u);
    EXPECT_EQ(FileTool::getPackageEntryInfo("missing").size, 0u);

    // With the package gone the bundle's own game/a.js shows again, and a/b.js, which only the
    // package had, is no longer found.
    FileTool::closePackages();
    EXPECT_EQ(text(FileTool::readFileData("game/a.js")), "bundle a");
    EXPECT_FALSE(FileTool::isFileExist("a/b.js"));
}

TEST_F(FileToolTest, ForgedSizesAndEscapingNamesAreRefused)
{
    const std::string zip = home.file("bad.zip");
    const std::string data(100, 'z');
    // Each of the first three entries holds 100 bytes but claims another size: 0xF0000000 is about
    // 4 billion, which no deflate stream of this length can reach, 200 contradicts stored data,
    // and 110 is found out only by inflating.
    test::buildZip(zip, {
        {"huge.bin", data, true, 0xF0000000u},   // far beyond what deflate can give
        {"stored.bin", data, false, 200},         // stored data must match its size
        {"short.bin", data, true, 110},           // plausible, but the data ends early
        {"../evil.js", "x"},
        {"/abs.js", "x"},
        {"a/../../up.js", "x"},
        {"win\\evil.js", "x"},
        {"ok/fine.js", "fine"},
    });
    PackageList list;
    ASSERT_TRUE(list.addPackage(zip));
    size_t size = 0;
    // A false size does not hide the entry: it is still listed, and the refusal comes when it is
    // read.
    for (const char* name : {"huge.bin", "stored.bin", "short.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(list.contains(name));
        EXPECT_EQ(list.readEntry(name, size), nullptr);
    }
    // Names that climb out of the folder, start at the root or use backslashes are left out of the
    // list, yet the package still opens and its good entry stays readable.
    for (const char* name : {"../evil.js", "/abs.js", "a/../../up.js", "win\\evil.js"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(list.contains(name));
    }
    uint8_t* fine = list.readEntry("ok/fine.js", size);
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fine), size), "fine");
    // One zero byte follows the data and is not counted in size, so text can be used as a C
    // string. The caller owns the buffer and releases it with free.
    EXPECT_EQ(fine[size], 0);
    free(fine);
}

TEST_F(FileToolTest, PackagesOpenFromEncipheredCopies)
{
    const std::string zip = home.file("plain.zip");
    test::buildZip(zip, {{"plugin.js", "secret plugin"}});
    ByteBuffer bytes = readFileBytes(zip);
    // RC4 combines the data with a key stream by exclusive or, so running the decipher step over
    // plain bytes enciphers them, in place.
    PackageList::rc4Decipher(bytes.data(), bytes.size(), "key");
    const std::string enciphered = home.file("enc.zip");
    ASSERT_TRUE(writeFileBytes(enciphered, bytes.data(), bytes.size()));

    PackageList list;
    EXPECT_FALSE(list.openPackage(zip, "key")); // not enciphered: garbage after deciphering
    EXPECT_EQ(list.size(), 0u);
    // addPackage expects a plain zip and refuses the enciphered copy; only openPackage with the
    // key can read it.
    EXPECT_FALSE(list.addPackage(enciphered));
    ASSERT_TRUE(list.openPackage(enciphered, "key"));
    size_t size = 0;
    uint8_t* data = list.readEntry("plugin.js", size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "secret plugin");
    free(data);
    EXPECT_FALSE(list.addPackage(home.file("missing.zip")));
    // Failed opens leave nothing behind: just the one package that opened is counted.
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(FileToolTest, DirectoriesWritesAndAppends)
{
    const std::string deep = home.file("a/b/c");
    // Missing levels are created along the way, and a trailing slash is accepted.
    EXPECT_TRUE(FileTool::createDirectory(deep + "/"));
    EXPECT_TRUE(isDirectory(deep));
    EXPECT_FALSE(FileTool::createDirectory("nowhere/at/all"));
    // Only "/" exists above it: no folder is made from the root down.
    const std::string underRoot = "/tolvan-absent-" + std::to_string(getpid());
    EXPECT_FALSE(FileTool::createDirectory(underRoot + "/a/b"));
    EXPECT_FALSE(isDirectory(underRoot));
    // Clears up should the folders have been made after all, deepest first because rmdir removes
    // only empty ones.
    for (const char* level : {"/a/b", "/a", ""})
        rmdir((underRoot + level).c_str());
    EXPECT_TRUE(FileTool::ensureParentDirectory(home.file("x/y/file.txt")));
    EXPECT_TRUE(isDirectory(home.file("x/y")));
    // A bare relative name has no parent folder to create, so the answer is false.
    EXPECT_FALSE(FileTool::ensureParentDirectory("file.txt"));

    const std::string file = home.file("x/y/file.txt");
    // Null data of length zero is refused, not treated as a request for an empty file.
    EXPECT_FALSE(FileTool::writeFile(file, nullptr, 0));
    EXPECT_TRUE(FileTool::writeFile(file, "ab", 2));
    EXPECT_TRUE(FileTool::appendFile(file, "cd", 2));
    EXPECT_FALSE(FileTool::appendFile("relative.txt", "cd", 2));
    EXPECT_EQ(text(FileTool::readFileData(file)), "abcd");
    EXPECT_TRUE(FileTool::renameFile(file, file + ".2"));
    EXPECT_TRUE(FileTool::removeFile(file + ".2"));
    // Removing the same file twice fails the second time, so the result tells whether a file was
    // really removed.
    EXPECT_FALSE(FileTool::removeFile(file + ".2"));
    EXPECT_TRUE(FileTool::isDirectoryExist(home.file("x")));
    EXPECT_TRUE(FileTool::isDirectoryExist("game"));
    EXPECT_FALSE(FileTool::isDirectoryExist(""));
}
