// Malformed pages, written text that writes more, and scripts that pull the tree apart,
// fed to the loader: every page finishes once and nothing breaks (run it under
// AddressSanitizer too).

#include "runtime/io/tests/support/DomTesting.h"

#include <random>

namespace tolvan {
namespace {

// A fixed pseudo-random generator drives both the pages and the download answers, so a failing
// page comes back identically on the next run.
class DomFuzzTest : public test::DomTest {
protected:
    // Answers downloads (some fail) until the page has no more.
    void settle(std::mt19937& random)
    {
        // The limit of 1000 answers ends the loop even when scripts keep asking for more
        // downloads. A remainder of 1 or 2 answers with true and 0 with false, so about one
        // download in three fails.
        for (int i = 0; i < 1000 && !downloads.empty(); ++i)
            answer(random() % 3 != 0);
    }
};

const std::vector<std::string>& fragments()
{
    // Built once on first use and shared by each page. Most pieces are unbalanced on purpose, so
    // joining them at random yields open comments, cut tags and scripts within scripts. The
    // written `<\\/script>` reaches the page as `<\/script>`: the backslash keeps the parser from
    // ending the outer script there, and JavaScript drops it when it reads the string.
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
        // The framework has already set the fixture up for page 0 and tears it down after the last
        // page, so only the pages between need the pair by hand. Without it loadedCount would add
        // up over the pages.
        if (page > 0) {
            TearDown();
            SetUp();
        }
        std::string text;
        // Gives 1 to 40 fragments, so the page text is never empty.
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
            text += fragments()[random() % fragments().size()];
        load(text);
        settle(random);
        // The message is cut to 2000 bytes because a single link fragment alone is longer than
        // 20000.
        ASSERT_EQ(loadedCount, 1) << text.substr(0, 2000);
        // The page's scripts may have moved or removed nodes, so the finished tree is walked once
        // more to touch what they left behind.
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
    // The one extra line comes from the script in the page itself, which was not written by
    // another script and so does not count towards the limit.
    EXPECT_EQ(int(output().size()), DocumentState::kMaxWrittenScripts + 1);
    EXPECT_TRUE(runBool("D.getElementById('end') !== undefined"));
    EXPECT_NE(log.all().find("written scripts, the rest are not run"), std::string::npos);
}

TEST_F(DomFuzzTest, DeeplyNestedPages)
{
    std::string text;
    // The divs are never closed, so the script sits 3000 levels deep and counts all of its open
    // ancestors.
    for (int i = 0; i < 3000; ++i)
        text += "<div>";
    text += "<script>log(D.getElementsByTagName('div').length)</script>";
    load(text);
    EXPECT_THAT(output(), testing::ElementsAre("3000"));
    EXPECT_EQ(loadedCount, 1);
}

} // namespace
} // namespace tolvan
