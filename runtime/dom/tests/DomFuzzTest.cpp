// Malformed pages, written text that writes more, and scripts that pull the tree apart,
// fed to the loader: every page finishes once and nothing breaks (run it under
// AddressSanitizer too).

#include "runtime/dom/DomNestingLimit.h"
#include "runtime/dom/tests/support/DomTesting.h"

#include <algorithm>
#include <random>

namespace tolvan {
namespace {

class DomFuzzTest : public test::DomTest {
protected:
    // Answers downloads (some fail) until the page has no more.
    void settle(std::mt19937& random)
    {
        for (int i = 0; i < 1000 && !downloads.empty(); ++i)
            answer(random() % 3 != 0);
    }
};

const std::vector<std::string>& fragments()
{
    static const std::vector<std::string> list = {
        "<div>", "</div>", "<p id=x>", "</p>", "<table>", "<tr><td>", "</table>", "<b>", "</i>", "<!--", "-->",
        "<![CDATA[", "]]>", "<svg><script>log('svg')</script></svg>", "</script>", "<script>", "<script src=a.js></script>",
        "<script SRC='b.js'>log('ignored')</script>", "<script>D.write('<p>w</p>')</script>",
        "<script>D.write('<script>D.write(\"<b>\")<\\/script>')</script>", "<script>D.write('<div')</script>",
        "<script>D.write('</script>'); D.getElementById('x')</script>", "<template><script>log('t')</script></template>",
        "<textarea>", "</textarea>", "<title>", "<noscript>", "text", "&amp;", "&", "<canvas id=c>", "<frameset>",
        "</body></html></head>", "<html><html>", "<a href='" + std::string(20000, 'x') + "'>",
        "<script>var e = D.getElementById('x'); if (e) e.appendChild(D.getElementsByTagName('body')[0]);</script>",
        "<script>var d = D.getElementsByTagName('div'); if (d.length && d[0].parentNode) d[0].parentNode.removeChild(d[0]);</script>",
        "<script>var n = D.createElement('script'); D.getElementsByTagName('body').forEach(function (b) { b.appendChild(n); });</script>",
        "<script>D.write('<script>'); D.write('log(1)<\\/scr'); D.write('ipt>'); D.querySelectorAll('.a');</script>",
        "<script>throw new Error('page error')</script>", "<script>D.write(String.fromCharCode(0, 0xd800, 60))</script>",
        "<div", "<script", "</", "<!DOCTYPE", "\xff\xfe\xc3", "<script>",
    };
    return list;
}

TEST_F(DomFuzzTest, MalformedPagesFinishOnce)
{
    files["a.js"] = "D.write('<i>from a.js</i><script>log(\"a\")<\\/script>'); D.getElementById('x');";
    files["b.js"] = "log(D.getElementsByTagName('i').length)";
    std::mt19937 random(20261214);
    for (int page = 0; page < 150; ++page) {
        if (page > 0) {
            TearDown();
            SetUp();
        }
        std::string text;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += fragments()[random() % fragments().size()];
        load(text);
        settle(random);
        ASSERT_EQ(loadedCount, 1) << text.substr(0, 2000);
        run("D.getElementsByTagName('div'); D.getElementById('x'); D.querySelectorAll('.a');"
            "D.getElementsByTagName('body').forEach(function (b) { b.childNodes; });");
    }
}

TEST_F(DomFuzzTest, PagesThatNeverStopWritingAreCut)
{
    // Each written script writes the next one; the loader stops running written scripts
    // after its limit, and the page still finishes.
    load("<script id=q>D.write('<script>' + D.getElementById('q').innerText + '<\\/script>'); log('w')</script><p id=end></p>");
    EXPECT_EQ(loadedCount, 1);
    EXPECT_EQ(int(output().size()), DocumentState::kMaxWrittenScripts + 1);
    EXPECT_TRUE(runBool("D.getElementById('end') !== undefined"));
    EXPECT_NE(log.all().find("written scripts, the rest are not run"), std::string::npos);
}

TEST_F(DomFuzzTest, DeeplyNestedPagesLoadWithTheirDepthCapped)
{
    // The parser's cost grows with the square of the depth: 200,000 open elements never
    // finished. Elements past the limit are dropped and their content is kept, so the
    // script at the bottom runs and sees the paragraph beside it.
    std::string text = "<body>";
    for (int i = 0; i < 200000; ++i)
        text += "<div>\n";
    text += "<p id=deep>bottom</p><script>var p = D.getElementById('deep'), depth = 0;"
            "for (var n = p; n; n = n.parentNode) depth++;"
            "log(D.getElementsByTagName('div').length, p.innerText, depth)</script>";
    load(text);
    // p, the kept divs, body and html.
    const std::string kept = std::to_string(DomNestingLimit::kMaxDepth);
    EXPECT_THAT(output(), testing::ElementsAre(kept + " bottom " + std::to_string(DomNestingLimit::kMaxDepth + 3)));
    EXPECT_EQ(loadedCount, 1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("WARNING:page: elements nested deeper", 0) == 0; }),
              1);
}

TEST_F(DomFuzzTest, DeeplyNestedFramesetsAreCappedToo)
{
    // The parser nests framesets without looking through its stack, but a tree that deep
    // would cost every walk over it.
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<frameset>";
    load(text);
    EXPECT_EQ(loadedCount, 1);
    EXPECT_EQ(runNumber("D.getElementsByTagName('frameset').length"), double(DomNestingLimit::kMaxDepth));
}

TEST_F(DomFuzzTest, ClosedDeepNestingKeepsThePageAfterIt)
{
    // The end tags of dropped elements go with them: what follows the deep part stays
    // where the page puts it.
    std::string text = "<body><section id=top>";
    for (int i = 0; i < 600; ++i)
        text += "<div class=d><span title='a>b'>s</span>";
    for (int i = 0; i < 600; ++i)
        text += "</div>";
    text += "<script>log('<div>')</script></section><p id=after></p>";
    load(text);
    EXPECT_THAT(output(), testing::ElementsAre("<div>"));
    EXPECT_EQ(runString("D.getElementById('after').parentNode.getAttribute('id') === undefined"
                        " && D.getElementById('after').parentNode === D.getElementsByTagName('body')[0]"),
              "true");
    // The section takes one level; the span inside the deepest div kept would be one too deep.
    EXPECT_EQ(runNumber("D.getElementsByClassName('d').length"), double(DomNestingLimit::kMaxDepth - 1));
    EXPECT_EQ(runNumber("D.getElementsByTagName('span').length"), double(DomNestingLimit::kMaxDepth - 2));
}

} // namespace
} // namespace tolvan
