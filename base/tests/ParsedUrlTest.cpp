/*
 * Drives URL text through parsing, resolving against a base and writing back, and compares each
 * result with a table of expected texts. The parts come back as C strings that are null when
 * absent, so a missing part and an empty one are told apart. Text that does not parse has no parts
 * at all and is written as "/".
 */
#include "base/ParsedUrl.h"

#include <gtest/gtest.h>

using namespace tolvan;

namespace {
// A std::string must not be built from a null pointer, so an absent part gets a text that the
// table can name.
std::string orNull(const char* part) { return part ? part : "(null)"; }
} // namespace

TEST(ParsedUrl, SplitsAndNormalises)
{
    struct Case {
        const char* text;
        // The host keeps user and port, and only the host name is lowered: "User@Host:8080" gives
        // "User@host:8080". The path is held without its leading slash, which writing puts back,
        // even for a null path. The fragment is parsed but never written.
        const char *scheme, *host, *path, *query, *fragment, *written;
    } cases[] = {
        {" HTTP://H/a/./b/../c?x=1#top", "http", "h", "a/c", "x=1", "top", "http://h/a/c?x=1"},
        {"https://User@Host:8080/P", "https", "User@host:8080", "P", "(null)", "(null)", "https://User@host:8080/P"},
        {"http://h", "http", "h", "(null)", "(null)", "(null)", "http://h/"},
        {"http://h/a/b/..", "http", "h", "a/", "(null)", "(null)", "http://h/a/"},
        {"http://h/a/b/.", "http", "h", "a/b/", "(null)", "(null)", "http://h/a/b/"},
        {"http://h/../x", "http", "h", "x", "(null)", "(null)", "http://h/x"},
        {"file:///tmp/x", "file", "", "tmp/x", "(null)", "(null)", "file:///tmp/x"},
        {"wss://h/?a#b", "wss", "h", "", "a", "b", "wss://h/?a"},
        // Before the query a backslash is a slash, as browsers read it: the host is not "b".
        {"HTTP://a\\@b/c\\d?e\\f", "http", "a", "@b/c/d", "e\\f", "(null)", "http://a/@b/c/d?e\\f"},
        // Only these characters may follow the scheme's first letter: a to d and most digits may not.
        {"data:image/png;base64,AAAA", "(null)", "(null)", "(null)", "(null)", "(null)", "/"},
        {"blob:x", "(null)", "(null)", "(null)", "(null)", "(null)", "/"},
        {"no-colon", "(null)", "(null)", "(null)", "(null)", "(null)", "/"},
        {"1http://h", "(null)", "(null)", "(null)", "(null)", "(null)", "/"},
    };
    for (const auto& c : cases) {
        ParsedUrl url = parseUrl(c.text);
        EXPECT_EQ(orNull(url.scheme()), c.scheme) << c.text;
        EXPECT_EQ(orNull(url.host()), c.host) << c.text;
        EXPECT_EQ(orNull(url.path()), c.path) << c.text;
        EXPECT_EQ(orNull(url.query()), c.query) << c.text;
        EXPECT_EQ(orNull(url.fragment()), c.fragment) << c.text;
        EXPECT_EQ(urlToString(url), c.written) << c.text;
    }
    EXPECT_FALSE(parseUrl(std::string_view("http://a\0b/x", 12)).valid());
    EXPECT_EQ(urlToString(resolveUrl("http://h/", std::string_view("//a\0b/x", 7))), "/");
}

TEST(ParsedUrl, ResolvesReferences)
{
    // A relative path replaces what follows the base's last slash: "game/res/" plus "../img/p.png"
    // gives "game/img/p.png". A lone query or fragment also drops the file name, so "?v=2" on
    // "/a/b.html" gives "/a/?v=2".
    struct Case {
        const char *base, *reference, *resolved;
    } cases[] = {
        {"http://h/game/res/index.html", "../img/p.png", "http://h/game/img/p.png"},
        {"http://h/game/res/index.html", "/x.js", "http://h/x.js"},
        {"http://h/game/res/index.html", "//cdn/x.js", "http://cdn/x.js"},
        {"http://h/a/b.html", "?v=2", "http://h/a/?v=2"},
        {"http://h/a/b.html?q=1#f", "#top", "http://h/a/"},
        {"http://h/a/b.html", "  c.js", "http://h/a/c.js"},
        {"http://h", "c.js", "http://h/c.js"},
        {"http://h/a/b.html", "HTTPS://Other/x", "https://other/x"},
        {"not a url", "c.js", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlToString(resolveUrl(c.base, c.reference)), c.resolved) << c.base << " + " << c.reference;
}

TEST(ParsedUrl, CopiesKeepTheirOwnText)
{
    ParsedUrl a = parseUrl("http://h/p?q");
    ParsedUrl b = a;
    // Overwriting the source after the copy shows that b does not point into a's text.
    setUrl(a, "ws://other/");
    EXPECT_STREQ(b.host(), "h");
    EXPECT_STREQ(a.host(), "other");
    EXPECT_FALSE(clearUrl().valid());
}
