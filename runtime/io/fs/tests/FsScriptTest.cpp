// The `fs` functions as a mini-game's scripts call them, against files in a temporary home:
// each operation's answers and codes, in the synchronous and the asynchronous form, paths
// and archives that try to leave the sandbox, and the function set itself.

#include "runtime/io/fs/tests/support/FsTesting.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tolvan::test {
namespace {

using testing::HasSubstr;

struct FsCase {
    const char* call;     // "CB" is the callback object, "ASYNC" the async flag
    const char* expected; // what the callback heard, as JSON; or a predicate over r when it begins with "?"
};

// In order: later rows use the files earlier rows made.
const FsCase kOperations[] = {
    {"fs.writeFileString('user://user/a.txt', 'hello', CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/a.txt', CB, 0, ASYNC)", R"([["ok","hello"]])"},
    {"fs.appendFileString('user://user/a.txt', ' world', CB, ASYNC)", R"([["ok"]])"},
    {"fs.appendFileString('user://user/a.txt', '', CB, ASYNC)", R"([["ok"]])"},
    {"fs.appendFileBin('user://user/a.txt', new Uint8Array(0), CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/a.txt', CB, 1, ASYNC)", R"([["ok","AB:hello world"]])"},
    {"fs.appendFileString('user://user/missing.txt', 'x', CB, ASYNC)", R"([["err",1]])"},
    {"fs.appendFileBin('user://user/a.txt', 'not bytes', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://user/new/a.txt', 'x', CB, ASYNC)", R"([["err",1]])"},
    {"fs.writeFileString('/tmp/a.txt', 'x', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://user/empty.txt', '', CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/empty.txt', CB, 0, ASYNC)", R"([["ok",""]])"},
    {"fs.writeFileBin('user://user/bin.dat', new Uint8Array([65, 0, 66]), CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/bin.dat', CB, 1, ASYNC)", R"([["ok","AB:A\u0000B"]])"},
    {"fs.readFile('user://user/bin.dat', CB, 0, ASYNC)", R"([["ok","A"]])"},
    {"fs.writeFileBin('user://user/bin2.dat', 'text', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://user', 'x', CB, ASYNC)", R"([["err",5]])"},
    {"fs.appendFileString('user://user', 'x', CB, ASYNC)", R"([["err",5]])"},
    // Folders.
    {"fs.mkdir('user://user/d/e', false, CB, ASYNC)", R"([["err",1]])"},
    {"fs.mkdir('user://user/d/e', true, CB, ASYNC)", R"([["ok"]])"},
    {"fs.mkdir('user://user/d', false, CB, ASYNC)", R"([["err",7]])"},
    {"fs.mkdir('user://cache/x', true, CB, ASYNC)", R"([["err",6]])"},
    {"fs.mkdir('user://tmp/x', true, CB, ASYNC)", R"([["err",6]])"},
    {"fs.readDir('user://user/d', CB, ASYNC)", R"([["ok","[\"e\"]"]])"},
    {"fs.readDir('user://user/d/e', CB, ASYNC)", R"([["ok","[]"]])"},
    {"fs.readDir('user://user/a.txt', CB, ASYNC)", R"([["err",3]])"},
    {"fs.readDir('user://user/nothing', CB, ASYNC)", R"([["err",1]])"},
    {"fs.readDir('user://cache', CB, ASYNC)", R"([["err",6]])"},
    {"fs.rmdir('user://user/d', false, CB, ASYNC)", R"([["err",4]])"},
    {"fs.rmdir('user://user/d', true, CB, ASYNC)", R"([["ok"]])"},
    {"fs.access('user://user/d', CB, ASYNC)", R"([["err",1]])"},
    {"fs.rmdir('user://user', true, CB, ASYNC)", R"([["err",6]])"},
    {"fs.rmdir('user://cache', true, CB, ASYNC)", R"([["err",6]])"},
    {"fs.access('user://user', CB, ASYNC)", R"([["ok"]])"},
    // Removal.
    {"fs.unlink('user://user/bin.dat', CB, ASYNC)", R"([["ok"]])"},
    {"fs.unlink('user://user/bin.dat', CB, ASYNC)", R"([["err",1]])"},
    {"fs.mkdir('user://user/k', false, CB, ASYNC)", R"([["ok"]])"},
    {"fs.unlink('user://user/k', CB, ASYNC)", R"([["err",8]])"},
    {"fs.unlink('images/a.png', CB, ASYNC)", R"([["err",6]])"},
    // Records: a script file has none; a listing holds each entry with a record, then "/".
    {"fs.writeFileString('user://user/x.js', 'var x;', CB, ASYNC)", R"([["ok"]])"},
    {"fs.statFile('user://user/x.js', false, CB, ASYNC)", R"([["err",1]])"},
    {"fs.statFile('user://user/a.txt', false, CB, ASYNC)",
     "?var s = JSON.parse(r[0][1]); r[0][0] === 'ok' && r[0][2] === false && s.size === 11 && s.isDir === 0 && (s.mode & 0xF000) === 0x8000 && s.lastModifiedTime > 1e9"},
    {"fs.statFile('user://user/k', false, CB, ASYNC)", "?JSON.parse(r[0][1]).isDir === 1"},
    {"fs.statFile('user://user', true, CB, ASYNC)",
     "?var l = JSON.parse(r[0][1]); r[0][2] === true && l.indexOf('x.js') < 0 && l.indexOf('a.txt') >= 0 && l[l.indexOf('a.txt') + 1].size === 11 && l[l.length - 2] === '/' && l[l.length - 1].isDir === 1"},
    {"fs.statFile('user://user/a.txt', true, CB, ASYNC)", R"([["err",1]])"},
    {"fs.statFile('user://tmp', true, CB, ASYNC)", "?r[0][2] === false && JSON.parse(r[0][1]).isDir === 1"},
    {"fs.statFile('images/a.png', false, CB, ASYNC)", "?var s = JSON.parse(r[0][1]); s.mode === 33152 && s.size === 4 && s.isDir === 0"},
    {"fs.statFile('game.js', false, CB, ASYNC)", R"([["err",1]])"},
    // Package entries; the package root is the game's code, which scripts cannot change.
    {"fs.readFile('images/a.png', CB, 0, ASYNC)", R"([["ok","PNG!"]])"},
    {"fs.readFile('images/a.png', CB, 1, ASYNC)", R"([["ok","AB:PNG!"]])"},
    {"fs.access('images/a.png', CB, ASYNC)", R"([["ok"]])"},
    {"fs.access('images', CB, ASYNC)", R"([["err",1]])"},
    {"fs.writeFileString('images/a.png', 'x', CB, ASYNC)", R"([["err",6]])"},
    {"fs.appendFileString('images/a.png', 'x', CB, ASYNC)", R"([["err",6]])"},
    {"fs.readFile('images/a.png', CB, 0, ASYNC)", R"([["ok","PNG!"]])"},
    {"fs.writeFileString('save.dat', 's1', CB, ASYNC)", R"([["err",6]])"},
    {"fs.readFile('save.dat', CB, 0, ASYNC)", R"([["err",1]])"},
    {"fs.renameFile('images/a.png', 'user://user/moved.png', CB, ASYNC)", R"([["err",6]])"},
    // Renames and copies write into the user root only.
    {"fs.renameFile('user://user/a.txt', 'user://user/b.txt', CB, ASYNC)", R"([["ok"]])"},
    {"fs.renameFile('user://user/b.txt', 'user://cache/b.txt', CB, ASYNC)", R"([["err",6]])"},
    {"fs.renameFile('user://user/nope', 'user://user/z', CB, ASYNC)", R"([["err",1]])"},
    {"fs.copyFile('images/a.png', 'user://user/copy.png', CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/copy.png', CB, 0, ASYNC)", R"([["ok","PNG!"]])"},
    {"fs.copyFile('user://user/empty.txt', 'user://user/empty2.txt', CB, ASYNC)", R"([["ok"]])"},
    {"fs.access('user://user/empty2.txt', CB, ASYNC)", R"([["ok"]])"},
    {"fs.copyFile('user://user/b.txt', 'user://user/dir/x', CB, ASYNC)", R"([["err",1]])"},
    {"fs.copyFile('user://user/b.txt', 'user://cache/x', CB, ASYNC)", R"([["err",6]])"},
    {"fs.copyFile('user://user/none', 'user://user/x', CB, ASYNC)", R"([["err",1]])"},
    // Saving: from the tmp root only, under the name asked for; a failed move keeps the file.
    {"fs.writeFileString('user://tmp/tmp_1x.png', 't1', CB, ASYNC)", R"([["ok"]])"},
    {"fs.writeFileString('user://tmp/t2.png', 't2', CB, ASYNC)", R"([["ok"]])"},
    {"fs.writeFileString('user://tmp/t3.png', 't3', CB, ASYNC)", R"([["ok"]])"},
    {"fs.writeFileString('user://tmp/t4.png', 't4', CB, ASYNC)", R"([["ok"]])"},
    {"fs.saveFile('user://tmp/tmp_1x.png', '', CB, ASYNC)", R"([["ok","user://cache/tmp_1x.png"]])"},
    {"fs.readFile('user://cache/tmp_1x.png', CB, 0, ASYNC)", R"([["ok","t1"]])"},
    {"fs.access('user://tmp/tmp_1x.png', CB, ASYNC)", R"([["err",1]])"},
    {"fs.saveFile('user://tmp/t2.png', 'user://cache/other.png', CB, ASYNC)", R"([["ok","user://cache/other.png"]])"},
    {"fs.saveFile('user://tmp/t3.png', 'user://user/keep.png', CB, ASYNC)", R"([["ok","user://user/keep.png"]])"},
    {"fs.readFile('user://user/keep.png', CB, 0, ASYNC)", R"([["ok","t3"]])"},
    {"fs.saveFile('user://user/keep.png', '', CB, ASYNC)", R"([["err",6]])"},
    {"fs.saveFile('user://tmp/missing.png', '', CB, ASYNC)", R"([["err",2]])"},
    {"fs.saveFile('user://tmp/t4.png', 'user://user/nodir/x.png', CB, ASYNC)", R"([["err",6]])"},
    {"fs.saveFile('user://tmp/t4.png', 'images/t4.png', CB, ASYNC)", R"([["err",6]])"},
    {"fs.readFile('user://tmp/t4.png', CB, 0, ASYNC)", R"([["ok","t4"]])"},
    // Saved files: always answered in a later frame.
    {"fs.getSavedFileList(CB)",
     "?var l = JSON.parse(r[0][1]).map(function (f) { return f.filePath + ':' + f.size + ':' + (f.createTime > 1e9); }).sort(); r[0][0] === 'ok' && l.join() === 'user://cache/other.png:2:true,user://cache/tmp_1x.png:2:true'"},
    {"fs.removeSavedFile('user://user/keep.png', CB)", R"([["err",2]])"},
    {"fs.removeSavedFile('user://cache/other.png', CB)", R"([["ok"]])"},
    {"fs.unlink('user://cache/tmp_1x.png', CB, ASYNC)", R"([["ok"]])"},
    {"fs.getSavedFileList(CB)", R"([["ok","[]"]])"},
    // Paths that try to leave the sandbox: ".." stops at the root, the rest are refused.
    {"fs.writeFileString('user://user/a/../../evil.txt', 'e', CB, ASYNC)", R"([["ok"]])"},
    {"fs.readFile('user://user/evil.txt', CB, 0, ASYNC)", R"([["ok","e"]])"},
    {"fs.writeFileString('../evil.txt', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://other/evil.txt', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user:///evil.txt', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://user/nul\\u0000.txt', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.writeFileString('user://user/out/evil.txt', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.readFile('user://user/out/secret.txt', CB, 0, ASYNC)", R"([["err",1]])"},
    {"fs.writeFileString('user://user/dangling', 'e', CB, ASYNC)", R"([["err",6]])"},
    {"fs.copyFile('user://user/b.txt', 'user://user/out/evil.txt', CB, ASYNC)", R"([["err",6]])"},
    {"fs.renameFile('user://user/b.txt', 'user://user/out/evil.txt', CB, ASYNC)", R"([["err",6]])"},
    {"fs.rmdir('user://user/tree', true, CB, ASYNC)", R"([["ok"]])"},
};

class FsOperationsTest : public FsSandboxTest, public testing::WithParamInterface<bool> {};

TEST_P(FsOperationsTest, EveryOperationAnswersAsScriptsExpect)
{
    const bool async = GetParam();
    // Links the scripts did not make: out of the sandbox, dangling, and inside a tree.
    ASSERT_EQ(symlink(outside.c_str(), (work + "user/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/created.txt").c_str(), (work + "user/dangling").c_str()), 0);
    makeDirectories(work + "user/tree");
    ASSERT_EQ(symlink(outside.c_str(), (work + "user/tree/link").c_str()), 0);

    for (const FsCase& row : kOperations) {
        std::string call = row.call;
        const size_t flag = call.find("ASYNC");
        if (flag != std::string::npos)
            call.replace(flag, 5, async ? "true" : "false");
        // The synchronous form has answered when it returns; the asynchronous one never has.
        const bool alwaysAsync = call.find("getSavedFileList") != std::string::npos || call.find("removeSavedFile") != std::string::npos;
        const std::string heard = answer(call, async || alwaysAsync);
        if (row.expected[0] == '?') {
            run("var r = " + heard + ";");
            EXPECT_TRUE(runBool(row.expected + 1)) << call << "\n" << heard;
        } else {
            EXPECT_EQ(heard, row.expected) << call;
        }
    }
    // Nothing was written outside the sandbox, and what lay there is intact.
    EXPECT_FALSE(isRegularFile(log.home().file("evil.txt")));
    EXPECT_FALSE(isRegularFile(log.home().file("minigame/evil.txt")));
    EXPECT_FALSE(isRegularFile(outside + "/evil.txt"));
    EXPECT_FALSE(isRegularFile(outside + "/created.txt"));
    EXPECT_TRUE(isRegularFile(outside + "/secret.txt"));
    EXPECT_TRUE(isDirectory(work + "user"));
    EXPECT_FALSE(isRegularFile(work + "package/save.dat"));
}

INSTANTIATE_TEST_SUITE_P(SyncAndAsync, FsOperationsTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Async" : "Sync"; });

using FsScriptTest = FsSandboxTest;

TEST_F(FsScriptTest, AsynchronousCallsAnswerInALaterFrame)
{
    run("fs.writeFileString('user://user/f.txt', 'f', cb('w'), false);");
    EXPECT_EQ(runString("result('w')"), R"([["ok"]])");
    EXPECT_TRUE(runBool("fs.access('user://user/f.txt', cb('a'), true) === undefined"));
    EXPECT_EQ(runString("result('a')"), "[]");
    ASSERT_TRUE(waitFor("calls('a').length === 1"));
    EXPECT_EQ(runString("result('a')"), R"([["ok"]])");
    // The async flag left out is a synchronous run.
    run("fs.access('user://user/f.txt', cb('b'));");
    EXPECT_EQ(runString("result('b')"), R"([["ok"]])");
}

TEST_F(FsScriptTest, ArgumentsConvertAsTheBindingsSay)
{
    const std::string names = "access,appendFileString,appendFileBin,writeFileString,writeFileBin,readFile,renameFile,"
                              "saveFile,statFile,unlink,mkdir,rmdir,readDir,getSavedFileList,removeSavedFile,unzipFile,"
                              "copyFile,downloadFile,downloadSubpack,uploadFile,loadFileWithSrc,toDiskPath";
    EXPECT_EQ(runString("Object.keys(fs).join()"), names);
    EXPECT_TRUE(runBool("Object.keys(fs).every(function (k) { return typeof fs[k] === 'function'; })"));
    // The recursive argument left out: the object lands in its place and nothing happens.
    run("fs.mkdir('user://user/m', cb('m'), true);");
    EXPECT_EQ(runString("result('m')"), "[]");
    EXPECT_FALSE(isDirectory(work + "user/m"));
    EXPECT_TRUE(runBool("fs.readFile() === undefined"));
    // An undefined text converts like a missing one.
    run("fs.writeFileString('user://user/u.txt', undefined, cb('u'), false);");
    EXPECT_EQ(runString("result('u')"), R"([["ok"]])");
    EXPECT_EQ(std::string(readFileBytes(work + "user/u.txt").view()), "undefined");
    // A plain function is a callback object as well.
    run("var heard = 0; var f = function () {}; f.onSuccess = function () { heard++; }; fs.access('user://user/u.txt', f, false);");
    EXPECT_EQ(runNumber("heard"), 1);
    EXPECT_EQ(runNumber("fs.downloadFile('https://example.invalid/a.png', '', '', null)"), -1);
    EXPECT_EQ(runNumber("fs.uploadFile('https://example.invalid/', 'user://user/u.txt', 'f', '', '', 7)"), -1);
    EXPECT_EQ(runString("fs.toDiskPath('user://user/missing.png')"), "");
    EXPECT_EQ(runString("fs.toDiskPath('user://user/u.txt')"), work + "user/u.txt");
    EXPECT_EQ(runString("fs.toDiskPath('user://user')"), "");
}

TEST_F(FsScriptTest, ArchivesExtractInsideTheirFolderOnly)
{
    makeDirectories(work + "user/out");
    makeDirectories(work + "user/linked");
    ASSERT_EQ(symlink(outside.c_str(), (work + "user/linked/link").c_str()), 0);
    buildZip(work + "user/good.zip", {{"a.txt", "A"}, {"sub/deep/b.txt", "B"}, {"stored.txt", "S", false}});
    buildZip(work + "user/hostile.zip", {{"../escape.txt", "E"},
                                         {"/abs.txt", "E"},
                                         {"sub/../../up.txt", "E"},
                                         {"link/evil.txt", "E"},
                                         {"huge.txt", std::string(64, 'h'), true, uint64_t(1) << 40},
                                         {"short.txt", std::string(4096, 's'), true, 16},
                                         {"fine.txt", "F"}});
    writeFileBytes(work + "user/notzip.zip", "not a zip", 9);

    EXPECT_EQ(answer("fs.unzipFile('user://user/good.zip', 'user://user/out', CB)", true), R"([["ok"]])");
    EXPECT_EQ(std::string(readFileBytes(work + "user/out/a.txt").view()), "A");
    EXPECT_EQ(std::string(readFileBytes(work + "user/out/sub/deep/b.txt").view()), "B");
    EXPECT_EQ(std::string(readFileBytes(work + "user/out/stored.txt").view()), "S");

    // Climbing names, absolute names, links out and forged sizes are passed over; the rest
    // is extracted and the call succeeds.
    EXPECT_EQ(answer("fs.unzipFile('user://user/hostile.zip', 'user://user/linked/', CB)", true), R"([["ok"]])");
    EXPECT_EQ(std::string(readFileBytes(work + "user/linked/fine.txt").view()), "F");
    for (const std::string& path : {work + "user/escape.txt", work + "escape.txt", work + "user/up.txt", std::string("/abs.txt"),
                                    outside + "/evil.txt", work + "user/linked/huge.txt", work + "user/linked/short.txt",
                                    work + "user/linked/abs.txt"})
        EXPECT_FALSE(isRegularFile(path)) << path;

    EXPECT_EQ(answer("fs.unzipFile('user://user/notzip.zip', 'user://user/out', CB)", true), R"([["ok"]])");
    EXPECT_EQ(answer("fs.unzipFile('user://user/none.zip', 'user://user/out', CB)", true), R"([["err",1]])");
    EXPECT_EQ(answer("fs.unzipFile('user://user/good.zip', 'user://cache/', CB)", true), R"([["err",6]])");
    EXPECT_EQ(answer("fs.unzipFile('user://user/good.zip', 'user://user/missing', CB)", true), R"([["err",1]])");
    // A package archive extracts as well.
    EXPECT_EQ(answer("fs.unzipFile('user://user/good.zip', 'user://user/out/sub', CB)", true), R"([["ok"]])");
    EXPECT_TRUE(isRegularFile(work + "user/out/sub/a.txt"));
}

TEST_F(FsScriptTest, WithoutRootsNoPathNamesAFile)
{
    // Browser mode, or before the player's start: nothing resolves against the process's
    // working directory.
    FileSystemRoots::clear();
    const TempHome cwd;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    EXPECT_EQ(answer("fs.writeFileString('save.dat', 'x', CB, false)", false), R"([["err",6]])");
    EXPECT_EQ(answer("fs.writeFileString('user://user/a.txt', 'x', CB, false)", false), R"([["err",6]])");
    EXPECT_EQ(answer("fs.mkdir('user://user/d', true, CB, false)", false), R"([["err",6]])");
    EXPECT_EQ(answer("fs.access('images/a.png', CB, false)", false), R"([["err",1]])");
    EXPECT_EQ(answer("fs.readFile('images/a.png', CB, 0, false)", false), R"([["err",1]])");
    EXPECT_EQ(answer("fs.getSavedFileList(CB)", true), R"([["err"]])");
    EXPECT_EQ(runString("fs.toDiskPath('images/a.png')"), "");
    EXPECT_EQ(runString("fs.toDiskPath('" + work + "user')"), "");
    EXPECT_EQ(answer("fs.downloadFile('https://example.invalid/a.png', '', '', CB)", false), R"([["err","no such file or directory"]])");
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_FALSE(isRegularFile(cwd.file("save.dat")));
    EXPECT_FALSE(isDirectory(cwd.file("user")));
    EXPECT_FALSE(isDirectory(cwd.file("package")));
}

} // namespace
} // namespace tolvan::test
