// The entry-page loader on a real script context: script order, downloads, written text.

#include "runtime/dom/tests/support/DomTesting.h"

namespace tolvan {
namespace {

using test::DomTest;
using testing::ElementsAre;

class DomLoaderTest : public DomTest {};

// The lookups of b and of the body inside earlier scripts must come back empty, because each
// script runs before the markup after it is parsed.
TEST_F(DomLoaderTest, ScriptsRunInOrderAndSeeThePageParsedSoFar)
{
    load("<!DOCTYPE html><html><head>\n"
         "<script>log('head', D.getElementsByTagName('body').length, D.getElementById('a'))</script></head>\n"
         "<body><div id=a></div><script>log('a', D.getElementById('a') !== undefined, D.getElementById('b'))</script>\n"
         "<p id=b></p><script></script><script type='text/javascript'>log('end', D.getElementsByTagName('p').length)</script>\n"
         "</body></html>");
    // An undefined argument is logged as empty text, so "head 0 " ends in the space that precedes
    // the missing element a.
    EXPECT_THAT(output(), ElementsAre("head 0 ", "a true ", "end 1"));
    EXPECT_THAT(inlineLines, ElementsAre(2, 3, 4));
    EXPECT_EQ(loadedCount, 1);
}

TEST_F(DomLoaderTest, ExternalScriptsHoldTheParseUntilTheyRan)
{
    files["a.js"] = "log('a.js', D.getElementById('after'))";
    load("<script>log(1)</script><script src='a.js'></script><p id=after></p><script>log(3)</script>");
    EXPECT_THAT(output(), ElementsAre("1"));
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].url, "a.js");
    EXPECT_EQ(loadedCount, 0);
    answer(true);
    EXPECT_THAT(output(), ElementsAre("1", "a.js ", "3"));
    EXPECT_EQ(loadedCount, 1);
}

// A downloaded script is decoded, when its response says nothing, by its element's charset
// attribute, else the page's encoding: the page response's charset, else its first meta.
TEST_F(DomLoaderTest, DownloadedScriptsGetTheCharsetOfTheirElementOrPage)
{
    struct Row {
        const char* page;
        const char* responseCharset;
        const char* charset;
    };
    // The rows cover the order of precedence. An unknown name is passed over, so a page with the
    // metas no-such and latin1 gives latin1, and an unknown charset on the element falls back to
    // the page's. A page that declares utf-16 in a meta counts as utf-8. The response's charset
    // beats the meta but not the element's attribute, and with none of them the charset stays
    // empty.
    const Row rows[] = {
        {"<script src='a.js'></script>", "", ""},
        {"<meta charset='iso-8859-1'><script src='a.js'></script>", "", "iso-8859-1"},
        {"<meta http-equiv='Content-Type' content='text/html; charset=latin1'><script src='a.js'></script>", "", "latin1"},
        {"<meta charset='no-such'><meta charset='latin1'><script src='a.js'></script>", "", "latin1"},
        {"<meta charset='utf-16'><script src='a.js'></script>", "", "utf-8"},
        {"<meta charset='iso-8859-1'><script charset='windows-1252' src='a.js'></script>", "", "windows-1252"},
        {"<meta charset='iso-8859-1'><script charset='no-such' src='a.js'></script>", "", "iso-8859-1"},
        {"<meta charset='iso-8859-1'><script src='a.js'></script>", "utf-8", "utf-8"},
        {"<meta charset='iso-8859-1'><script charset='windows-1252' src='a.js'></script>", "utf-8", "windows-1252"},
    };
    for (const Row& row : rows) {
        // Each row needs a fresh document and empty ranCharsets. SetUp also resets answerAtOnce,
        // so the flag has to be set after it.
        TearDown();
        SetUp();
        answerAtOnce = true;
        parser->run();
        // The page is started on the document directly, because load has no parameter for the
        // response's charset.
        parser->document().start("http://game.test/index.html", row.page, row.responseCharset);
        EXPECT_THAT(ranCharsets, ElementsAre(row.charset)) << row.page << " " << row.responseCharset;
    }
}

// Passing false keeps load from calling run on the parser. The answer then arrives first, and its
// script must be held back, together with the rest of the page, until run is called.
TEST_F(DomLoaderTest, ADownloadBeforeRunWaitsForTheBootstrap)
{
    files["a.js"] = "log('a.js')";
    load("<script src='a.js'></script><script>log('after')</script>", false);
    answer(true);
    EXPECT_TRUE(output().empty());
    EXPECT_EQ(loadedCount, 0);
    parser->run();
    EXPECT_THAT(output(), ElementsAre("a.js", "after"));
    EXPECT_EQ(loadedCount, 1);
}

// A failed script never reaches runScriptFile, yet each failure releases the parse, so the inline
// script at the end still runs and the page reports itself loaded once.
TEST_F(DomLoaderTest, FailedDownloadsAreSkippedAndThePageFinishes)
{
    load("<script src='a.js'></script><script src='b.js'></script><script>log('last')</script>");
    answer(false);
    answer(false);
    EXPECT_TRUE(ranFiles.empty());
    EXPECT_THAT(output(), ElementsAre("last"));
    EXPECT_EQ(loadedCount, 1);
}

TEST_F(DomLoaderTest, OnlyScriptsOfAJavaScriptTypeRun)
{
    struct Case {
        const char* attributes;
        bool runs;
    };
    // A type attribute decides before language does, so text/javascript with language vbscript
    // runs. Case and surrounding spaces in the type don't matter. An empty type counts as
    // JavaScript, but one holding just a space does not.
    const Case cases[] = {
        {"", true},
        {" type=''", true},
        {" type='text/javascript'", true},
        {" type=' Text/JavaScript '", true},
        {" type='application/x-javascript'", true},
        {" language='javascript'", true},
        {" language=''", true},
        {" type='text/javascript' language='vbscript'", true},
        {" type='x-shader/x-vertex'", false},
        {" type='application/json'", false},
        {" type='text/template'", false},
        {" type='module'", false},
        {" type='text/plain' src='a.js'", false},
        {" language='vbscript'", false},
        {" type=' '", false},
    };
    std::string page;
    std::vector<std::string> expected;
    // Each script logs its own index, so the output names exactly the rows that ran, here 0 to 7.
    for (size_t i = 0; i < std::size(cases); ++i) {
        page += "<script" + std::string(cases[i].attributes) + ">log(" + std::to_string(i) + ")</script>";
        if (cases[i].runs)
            expected.push_back(std::to_string(i));
    }
    load(page + "<script type=x-shader/x-vertex id=shader>\nvoid main() { gl_Position = vec4(1); }\n</script>"
                "<script type=application/json id=data>{\"level\": 3}</script>");
    EXPECT_EQ(output(), expected);
    // The text/plain row has a src, so an empty list shows that a script of another type is not
    // even requested.
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(loadedCount, 1);
    // The others stay in the document with their text.
    EXPECT_EQ(runString("D.getElementById('shader').text"), "\nvoid main() { gl_Position = vec4(1); }\n");
    EXPECT_EQ(runString("D.getElementById('shader').innerText"), "\nvoid main() { gl_Position = vec4(1); }\n");
    EXPECT_EQ(runNumber("JSON.parse(D.getElementById('data').text).level"), 3);
    // Shader source or JSON run as JavaScript by mistake would leave an error in the log.
    EXPECT_EQ(log.all().find("ERROR"), std::string::npos) << log.all();
}

// Setting text replaces the content with a single text node, so appending with += still leaves one
// child. Setting it to the empty string leaves no child at all.
TEST_F(DomLoaderTest, ScriptTextCanBeSetOnCreatedScripts)
{
    load("<p></p>");
    EXPECT_EQ(runString("var s = D.createElement('script'); s.text = 'log(1)'; s.text += ';log(2)';"
                        "s.text + '|' + s.childNodes.length + '|' + s.innerText"),
              "log(1);log(2)|1|log(1);log(2)");
    EXPECT_EQ(runString("s.text = ''; s.text + '|' + s.childNodes.length"), "|0");
}

TEST_F(DomLoaderTest, TextWrittenWhileAScriptDownloadsIsParsedWhenLookedUp)
{
    files["a.js"] = "log('a.js', D.getElementById('w') !== undefined, D.getElementById('i2'))";
    load("<script src='a.js'></script><p id=after></p><script>log('after', D.getElementById('i2') !== undefined)</script>");
    // As a timer would, while a.js downloads: the text up to its first script is parsed at
    // once, that script runs after a.js, then the rest of the text and of the page.
    run("D.write('<div id=w></div><script>log(\"written\")<\\/script><i id=i2></i>');"
        "log('lookup', D.getElementById('w') !== undefined, D.getElementById('after'))");
    EXPECT_THAT(output(), ElementsAre("lookup true "));
    answer(true);
    EXPECT_THAT(output(), ElementsAre("lookup true ", "a.js true ", "written", "after true"));
    EXPECT_EQ(loadedCount, 1);
}

// The written script starts only when the script that wrote it has ended, so "outer" comes before
// "inner". The first script stands in the head, and the written paragraph opens the body. The body
// then holds that paragraph, the inner script, the paragraph after and the last script, which
// makes the 4 in the final line.
TEST_F(DomLoaderTest, WrittenMarkupIsParsedWhereTheScriptStands)
{
    load("<script>D.write('<p id=w>written</p><script>log(\"inner\", D.getElementById(\"after\"))<\\/script>');"
         "log('outer')</script><p id=after></p>"
         "<script>log('last', D.getElementById('w').innerText, D.getElementById('w').parentNode.childNodes.length)</script>");
    EXPECT_THAT(output(), ElementsAre("outer", "inner ", "last written 4"));
    EXPECT_EQ(loadedCount, 1);
}

// A lookup inside a running script parses what that script has written so far and stops there. The
// element x is found at once, and later stays undefined until the page's own parse reaches it.
TEST_F(DomLoaderTest, AQueryFlushesWrittenTextButNotThePageAfterIt)
{
    load("<script>D.write('<div id=x></div>'); log(D.getElementById('x') !== undefined, D.getElementById('later'))</script>"
         "<p id=later></p><script>log(D.getElementById('later') !== undefined)</script>");
    EXPECT_THAT(output(), ElementsAre("true ", "true"));
}

TEST_F(DomLoaderTest, ScriptsThatWriteScriptsThatWrite)
{
    files["w.js"] = "log('w.js')";
    // The backslashes are peeled off one level at a time: four in the C++ literal are two in the
    // page and one in the written script. That last one keeps the inner end tag from closing the
    // written script too early.
    load("<script>D.write('<script>D.write(\"<script>log(3)<\\\\/script>\"); log(2)<\\/script>'); log(1)</script>"
         "<script>D.write('<script src=w.js><\\/script>'); log(4)</script><script>log(5)</script>");
    // The script that logs 4 has also written an external script, so the parse stops at w.js and 5
    // is missing until the download is answered.
    EXPECT_THAT(output(), ElementsAre("1", "2", "3", "4"));
    answer(true);
    EXPECT_THAT(output(), ElementsAre("1", "2", "3", "4", "w.js", "5"));
    EXPECT_EQ(loadedCount, 1);
}

TEST_F(DomLoaderTest, WrittenScriptLinesCountFromZero)
{
    load("\n\n<script>D.write('\\n<script>\\nlog(1)<\\/script>')</script>\n<script>log(2)</script>");
    EXPECT_THAT(inlineLines, ElementsAre(3, 1, 4));
}

// A property set by a script must still be there after more of the page is parsed, so a lookup has
// to return the existing wrapper and not a new one.
TEST_F(DomLoaderTest, WrappersStayTheSameWhileThePageGrows)
{
    load("<div id=k></div><script>var k = D.getElementById('k'); k.mark = 7; D.write('<b>w</b>');</script>"
         "<div id=n></div><script>log(D.getElementById('k') === k, D.getElementById('k').mark)</script>");
    EXPECT_THAT(output(), ElementsAre("true 7"));
    EXPECT_TRUE(runBool("D.getElementById('k') === k"));
}

TEST_F(DomLoaderTest, ScriptChangesSurviveTheParseThatFollows)
{
    // The parser keeps appending to the open body after what a script put there.
    load("<body><script>var d = D.createElement('div'); d.setAttribute('id', 'made');"
         "D.getElementsByTagName('body')[0].appendChild(d);</script><p id=p1></p>"
         "<script>log(D.getElementsByTagName('body')[0].childNodes.map(function (n) {"
         " return n ? n.getAttribute('id') : 'null'; }).join())</script></body>");
    // The two script elements have no id and join as empty text, which gives the comma at either
    // end. The created div stands between the first script and the paragraph parsed later.
    EXPECT_THAT(output(), ElementsAre(",made,p1,"));
}

TEST_F(DomLoaderTest, CanvasesOfThePageAreAddedInPageOrderAndScriptsRunOnce)
{
    // The hooks go on the prototypes before the page loads, so that elements made by the parser
    // find them.
    run("HTMLCanvasElement.prototype.onAddToDocument = function () { log('canvas', this.getAttribute('id')); };"
        "HTMLScriptElement.prototype.onAddToDocument = function () { log('script added'); };");
    load("<canvas id=c1></canvas><script id=s>log('script'); D.getElementsByTagName('body')[0].appendChild("
         "D.getElementById('s'));</script><canvas id=c2></canvas>");
    // The script moves itself with appendChild, but it does not run a second time and its own hook
    // is not called. The hook of c1 runs before the script that follows that canvas.
    EXPECT_THAT(output(), ElementsAre("canvas c1", "script", "canvas c2"));
}

TEST_F(DomLoaderTest, PagesThatEndEarly)
{
    struct Case {
        const char* page;
        std::vector<std::string> lines;
    };
    // A script without its end tag is not run. In the table row, the parser moves the stray text
    // in front of the table, so the body holds text, table and script, which makes 3. In the last
    // row, the misnested end tag splits b in two, hence 2.
    const Case cases[] = {
        {"", {}},
        {"<script>log('open')", {}},
        {"</script><script>log(1)</script></script></script>", {"1"}},
        {"<table><script>log('t')</script>foo</table><script>log(D.getElementsByTagName('body')[0].childNodes.length)</script>",
         {"t", "3"}},
        {"<b>1<p>2<script>log('in')</script></b>3</p><script>log(D.getElementsByTagName('b').length)</script>", {"in", "2"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        load(c.page);
        EXPECT_EQ(output(), c.lines) << c.page;
        EXPECT_EQ(loadedCount, 1) << c.page;
        EXPECT_EQ(runNumber("D.getElementsByTagName('body').length"), 1) << c.page;
    }
}

TEST_F(DomLoaderTest, ScriptsSeeTheTreeBeforeTheParserMovesItsNodes)
{
    // The end tag of b, after the first script, moves the paragraph out of b and copies b
    // into it: the first script still finds the paragraph inside b, the second one moved.
    load("<body><b id=b>1<p id=p>2<script>log(D.getElementById('p').parentNode.getAttribute('id'),"
         " D.getElementsByTagName('b').length)</script></b>3</p>"
         "<script>log(D.getElementById('p').parentNode.getAttribute('id') === undefined, D.getElementsByTagName('b').length)</script>");
    EXPECT_THAT(output(), ElementsAre("b 1", "true 2"));
}

TEST_F(DomLoaderTest, TextWrittenAfterThePageIsDropped)
{
    load("<p id=a></p>");
    run("D.write('<p id=late></p>')");
    EXPECT_TRUE(runBool("D.getElementById('late') === undefined"));
}

// The engine keeps running after close, so scripts can still hold k. Its wrapper then answers like
// an empty node instead of reaching into the closed tree. TearDown closes the parser again, so a
// second close has to be harmless.
TEST_F(DomLoaderTest, ClosingLeavesHeldWrappersEmpty)
{
    load("<div id=k class=c>t</div>");
    run("var k = D.getElementById('k');");
    parser->close();
    EXPECT_EQ(runNumber("k.childNodes.length"), 0);
    EXPECT_TRUE(runBool("k.getAttribute('id') === undefined && k.parentNode === undefined && k.contains(k) === false"));
    EXPECT_TRUE(runBool("D.getElementById('k') === undefined && D.getElementsByTagName('div').length === 0"));
}

// Here the callback succeeds inside loadScriptUrl, before that call has returned to the loader.
// The script must still run at its own place, with the markup after it not yet visible.
TEST_F(DomLoaderTest, DownloadsAnsweredAtOnceSeeOnlyThePageBeforeThem)
{
    answerAtOnce = true;
    files["a.js"] = "log('a.js', D.getElementById('before') !== undefined, D.getElementById('after'))";
    files["b.js"] = "log('b.js', D.getElementById('after') !== undefined)";
    load("<p id=before></p><script src='a.js'></script><p id=after></p><script src='b.js'></script>");
    EXPECT_THAT(output(), ElementsAre("a.js true ", "b.js true"));
    EXPECT_EQ(loadedCount, 1);
}

TEST_F(DomLoaderTest, ADownloadThatAnswersAfterCloseIsIgnored)
{
    load("<script src='a.js'></script><script>log('after')</script>");
    parser->close();
    answer(true);
    EXPECT_TRUE(ranFiles.empty());
    EXPECT_EQ(loadedCount, 0);
}

} // namespace
} // namespace tolvan
