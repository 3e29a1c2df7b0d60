// Script files run through the engine: the game's folders only, missing and empty files
// logged, and whether a file ran.

#include "runtime/core/tests/support/ScriptTesting.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/ScriptFiles.h"
#include "runtime/io/ScriptHost.h"

namespace tolvan::test {
namespace {

using testing::HasSubstr;

using ScriptFilesTest = ScriptTest;

TEST_F(ScriptFilesTest, RequireScriptRunsFilesAndLogsMissingAndEmptyOnes)
{
    FileTool::setWorkDirectory(log.home().path());
    std::string good = log.home().file("good.js");
    std::string empty = log.home().file("empty.js");
    writeFileBytes(good, "var required = 'yes';", 21);
    writeFileBytes(empty, "", 0);
    ScriptHost scripts(*engine);
    scripts.runScriptFile(good);
    EXPECT_EQ(runString("required"), "yes");
    // Outside the game's folders nothing runs, even a file that exists.
    const TempHome elsewhere;
    const std::string outside = elsewhere.file("outside.js");
    writeFileBytes(outside, "var outside = true;", 19);
    scripts.runScriptFile(outside);
    EXPECT_TRUE(runBool("typeof outside === 'undefined'"));
    scripts.runScriptFile(empty);
    scripts.runScriptFile(log.home().file("missing.js"));
    std::string text = log.all();
    EXPECT_THAT(text, HasSubstr("ERROR:" + empty + " is empty."));
    EXPECT_THAT(text, HasSubstr("ERROR:" + log.home().file("missing.js") + " does not exist."));
    EXPECT_THAT(text, HasSubstr("ERROR:require: " + outside + " is outside the game's folders"));
    // Whether the file ran, which decides a script element's "load" or "error": a script that
    // throws still ran.
    std::string throwing = log.home().file("throwing.js");
    writeFileBytes(throwing, "throw 1;", 8);
    EXPECT_TRUE(requireScript(*engine, throwing));
    EXPECT_FALSE(requireScript(*engine, empty));
    EXPECT_FALSE(requireScript(*engine, log.home().file("missing.js")));

    run("var loaded = false; tolvan_native.onHtmlLoaded = function () { loaded = true; };");
    scripts.runInlineScript("var inline = 4;", "index.html", 10);
    scripts.pageLoaded();
    EXPECT_EQ(runNumber("inline"), 4);
    EXPECT_TRUE(runBool("loaded"));
}

} // namespace
} // namespace tolvan::test
