// The file system in the assembled runtime: a mini-game's player makes the roots and its
// scripts find `fs` on tolvan_native; a browser game's player makes none, and its `fs`
// refuses every path.

#include "base/FileHelpers.h"
#include "base/RuntimeOptions.h"
#include "runtime/bootstrap/Player.h"
#include "runtime/bootstrap/tests/support/PlayerTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/fs/FileSystemRoots.h"

#include <gtest/gtest.h>

namespace tolvan::test {
namespace {

constexpr const char* kWriteThenRead = R"JS(
var heard = [];
var answers = {onSuccess: function (t) { heard.push('ok:' + t); }, onError: function (c) { heard.push('err:' + c); }};
tolvan_native.fs.writeFileString('user://user/a.txt', 'hi', answers, false);
tolvan_native.fs.readFile('user://user/a.txt', answers, 0, true);
heard.join();
)JS";

using FsPlayerTest = PlayerTest;

TEST_F(FsPlayerTest, MiniGamesGetTheRootsAndBrowserGamesNone)
{
    startPlayer({{"runtime.mode", "1"}});
    const std::string work = FileTool::getWorkDirectory();
    ASSERT_NE(FileSystemRoots::current(), nullptr);
    EXPECT_EQ(FileSystemRoots::current()->user, work + "user/");
    EXPECT_EQ(evaluate("Object.keys(tolvan_native.fs).length"), "22");
    // The write answers before it returns, the read in a later frame.
    EXPECT_EQ(evaluate(kWriteThenRead), "ok:undefined");
    for (int i = 0; i < 200 && evaluate("heard.length") != "2"; ++i)
        frame();
    EXPECT_EQ(evaluate("heard.join()"), "ok:undefined,ok:hi");
    EXPECT_TRUE(isRegularFile(work + "user/a.txt"));
    player().destroy();
    RuntimeOptions::clear();

    startPlayer();
    EXPECT_EQ(FileSystemRoots::current(), nullptr);
    EXPECT_EQ(evaluate(kWriteThenRead), "err:6");
    EXPECT_FALSE(isRegularFile(FileTool::getWorkDirectory() + "user/a.txt"));
}

} // namespace
} // namespace tolvan::test
