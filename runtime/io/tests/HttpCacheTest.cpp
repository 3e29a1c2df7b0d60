/*
 * Checks how a URL becomes a cache path, how response headers are parsed, merged and recorded, and
 * how a record decides whether a cached file is still fresh. The record lies beside the cached
 * file under the same name plus "#header". Headers flow from response lines into an
 * HttpResponseHeader, from there into the record, and ResourceResolver reads the record back
 * against a given time. The freshness tests give their resolver a base URL before they ask, and
 * pass the time in so that results do not depend on the clock.
 */
#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"
#include "runtime/io/ResourceResolver.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

using namespace tolvan;

namespace {

CachePaths pathsOf(const std::string& url) { return urlToCachePath(parseUrl(url)); }

std::string readAll(const std::string& path) { return std::string(readFileBytes(path).view()); }

} // namespace

TEST(HttpCacheTest, CachePathsOfUrls)
{
    struct Case {
        const char* url;
        const char* full;
        const char* queryLess;
    };
    const std::string longQuery(32, 'q');
    // A character that cannot stand in a file name becomes # and its two hexadecimal digits, so
    // the slash in x=1/2 gives x=1#2F2. A query goes into a folder named after the path plus #, an
    // empty query is called #null, and a path that ends in a slash gets #index. The fragment is
    // dropped and the host is lower-cased. The second path leaves the query out.
    const Case cases[] = {
        {"http://h:8080/a/b.png", "http/h#3A8080/a/b.png", "http/h#3A8080/a/b.png"},
        {"https://H/dir/", "https/h/dir/#index", "https/h/dir/#index"},
        {"https://h", "https/h/#index", "https/h/#index"},
        {"https://h/a?", "https/h/a#/#null", "https/h/a"},
        {"https://h/a?v=1#frag", "https/h/a#/v=1", "https/h/a"},
        {"https://h/a?x=1/2", "https/h/a#/x=1#2F2", "https/h/a"},
        {"https://h/.hidden/end./ x", "https/h/#2Ehidden/end#2E/#20x", "https/h/#2Ehidden/end#2E/#20x"},
        {"https://h/a//b", "https/h/a/#/b", "https/h/a/#/b"},
        {"https://h/a:b*c", "https/h/a#3Ab#2Ac", "https/h/a#3Ab#2Ac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CachePaths paths = pathsOf(c.url);
        EXPECT_EQ(paths.full, c.full);
        EXPECT_EQ(paths.queryLess, c.queryLess);
    }
    // A query of 31 characters is still used as it is, one of 32 is replaced by its MD5 digest. A
    // digest has 32 digits, so a query short enough to be kept can never look like one.
    std::string query31(31, 'q');
    EXPECT_EQ(pathsOf("https://h/a?" + query31).full, "https/h/a#/" + query31);
    EXPECT_EQ(pathsOf("https://h/a?" + longQuery).full, "https/h/a#/" + md5HexDigest(longQuery.data(), longQuery.size()));
}

TEST(HttpCacheTest, DistinctUrlsNeverShareACacheFile)
{
    // Characters whose low four bits agree used to meet in one name.
    const char* urls[] = {"https://h/a:b", "https://h/a*b", "https://h/a?b", "https://h/a/b", "https://h/a?x=1/2",
                          "https://h/a?x=1?2", "https://h/a?x=1:2", "https://h/a?x=1*2"};
    // A colon is 0x3A and an asterisk 0x2A, which share the low digit A; slash and question mark
    // share F in the same way. The set refuses a name it already holds, which turns a collision
    // into a failure.
    std::set<std::string> names;
    for (const char* url : urls)
        EXPECT_TRUE(names.insert(pathsOf(url).full).second) << url;
}

TEST(HttpCacheTest, HeaderListsParseMergeAndPrint)
{
    HttpResponseHeader headers;
    // The two lines without a colon are skipped, blanks around values are trimmed and the repeated
    // X-Twice is joined, so six lines leave three fields.
    headers.parseText("Content-Type:  text/html \r\nETag: \"a\"\r\nbroken line\r\nX-Twice: 1\r\nX-Twice: 2\r\ntrailing");
    ASSERT_EQ(headers.pairs().size(), 3u);
    EXPECT_EQ(headers.getValue("content-type"), "text/html");
    EXPECT_EQ(headers.getValue("x-twice"), "1, 2");
    EXPECT_EQ(headers.getValue("CONTENT-TYPE", true), "text/html");
    // Without a recorded response code the answer is 200.
    EXPECT_EQ(headers.responseCode(), 200);

    HttpResponseHeader update;
    update.parseLine("content-type: text/plain");
    update.parseLine("Tolvan-Response-Code: 301");
    // A merged field replaces the value where it stands and keeps the first spelling of its name;
    // a field not seen before goes to the end. The printed order below depends on this.
    headers.merge(update);
    EXPECT_EQ(headers.toText(), "Content-Type: text/plain\r\nETag: \"a\"\r\nX-Twice: 1, 2\r\nTolvan-Response-Code: 301\r\n");
    EXPECT_EQ(headers.responseCode(), 301);
    // Setting no value removes the field, and the name matches whatever its case.
    headers.set("x-twice", std::nullopt);
    EXPECT_FALSE(headers.has("X-Twice"));
    // Quotes within a value are escaped, so an entity tag stays valid JSON.
    EXPECT_EQ(headers.toJson(), R"({"Content-Type":"text/plain","ETag":"\"a\"","Tolvan-Response-Code":"301"})");

    int64_t seconds = 0;
    headers.set("Date", std::string_view("Sun, 06 Nov 1994 08:49:37 GMT"));
    ASSERT_TRUE(headers.date(seconds));
    EXPECT_EQ(seconds, 784111777);
    headers.set("Expires", std::string_view("not a date"));
    // A date that cannot be parsed gives false, just as a caller must expect for a field of
    // unknown content.
    EXPECT_FALSE(headers.expires(seconds));
}

TEST(HttpCacheTest, CacheControlDirectives)
{
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t maxAge;
    };
    // A negative age becomes 0 and one beyond 32 bits is held at INT32_MAX, so 99999999999 does
    // not wrap round. A max-age without a number sets no flag at all, which keeps it apart from an
    // age of 0. Case and blanks do not matter, and a value given to no-store is ignored.
    const Case cases[] = {
        {"max-age=60", CacheControl::MaxAge, 60},
        {" public , MAX-AGE = 5, must-revalidate", CacheControl::MaxAge | CacheControl::MustRevalidate, 5},
        {"max-age=-3", CacheControl::MaxAge, 0},
        {"max-age=99999999999", CacheControl::MaxAge, INT32_MAX},
        {"max-age", 0, 0},
        {"no-cache, no-store=x", CacheControl::NoCache | CacheControl::NoStore, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CacheControl control;
        parseCacheControl(c.text, control);
        EXPECT_EQ(control.flags, c.flags);
        EXPECT_EQ(control.maxAge, c.maxAge);
    }
}

TEST(HttpCacheTest, HeaderRecordsBesideCachedFiles)
{
    test::TempHome home;
    const std::string file = home.file("cached.js");
    std::ofstream(file) << "body";
    HttpResponseHeader first;
    first.parseText("ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    writeHeaderRecord(file, first, 200);
    EXPECT_EQ(readAll(file + "#header"), "ETag: \"v1\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");

    CacheValidators validators = readCacheValidators(file);
    // The validators keep the blank that follows the colon in the record, so comparing them with a
    // trimmed header value would fail.
    EXPECT_EQ(validators.etag, " \"v1\"");
    EXPECT_EQ(validators.lastModified, " Sun, 06 Nov 1994 08:49:37 GMT");
    // A relative path names no cached file, so its validators are empty.
    EXPECT_TRUE(readCacheValidators("relative.js").etag.empty());

    // The file is dated far back so that a later change of its time is certain to show.
    utimbuf old {1000, 1000};
    utime(file.c_str(), &old);
    HttpResponseHeader notModified;
    notModified.parseText("etag: \"v2\"\r\nX-New: 1\r\n");
    // A 304 says the body is unchanged: its fields are merged into the stored record, where
    // Last-Modified survives, and the cached file gets a new modification time.
    writeHeaderRecord(file, notModified, 304);
    EXPECT_EQ(readAll(file + "#header"), "ETag: \"v2\"\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nX-New: 1\r\n");
    EXPECT_GT(fileModificationTime(file), 1000);

    HttpResponseHeader missing;
    missing.parseText("ETag: \"gone\"\r\n");
    // An error response must not overwrite the record of the good copy that is still on disk.
    writeHeaderRecord(file, missing, 404);
    EXPECT_NE(readAll(file + "#header").find("v2"), std::string::npos);
}

TEST(HttpCacheTest, FreshnessRule)
{
    test::TempHome home;
    const std::string file = home.file("r.js");
    std::ofstream(file) << "x";
    // This moment is Wed, 18 May 2033 03:33:20 GMT, the same as the Date field in the heuristic
    // rows.
    const int64_t now = 2000000000;
    ResourceResolver resolver;
    resolver.setBaseUrl("https://h/index.html");
    struct Case {
        const char* name;
        std::string record;
        bool fresh;
        const char* redirect;
    };
    auto saved = [](int64_t at) { return "Tolvan-Save-Time: " + std::to_string(at) + "\r\n"; };
    // Ten days lie between the two dates, and a tenth of that, one day or 86400 seconds, is how
    // long the copy counts as fresh. So 3600 seconds after saving it is fresh and after 86401 it
    // is not.
    const std::string tenDaysBeforeDate = "Date: Wed, 18 May 2033 03:33:20 GMT\r\nLast-Modified: Sun, 08 May 2033 03:33:20 GMT\r\n";
    // A permanent redirect is remembered in spite of no-store and hands its target back. The last
    // row was saved this very second but has no entity tag, so the heuristic does not apply to it.
    const Case cases[] = {
        {"max-age, saved 30 s ago", "Cache-Control: max-age=60\r\n" + saved(now - 30), true, ""},
        {"max-age, saved 61 s ago", "Cache-Control: max-age=60\r\n" + saved(now - 61), false, ""},
        {"date and later expires", "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nExpires: Sun, 06 Nov 1994 09:49:37 GMT\r\n", true, ""},
        {"no-store", "Cache-Control: no-store\r\nETag: x\r\n", false, ""},
        {"no-store, permanent redirect", "Cache-Control: no-store\r\nTolvan-Response-Code: 301\r\nLocation: /next\r\n", true, "/next"},
        {"pragma", "Pragma: No-Cache\r\nETag: x\r\n", false, ""},
        {"last-modified heuristic within a day", tenDaysBeforeDate + saved(now - 3600) + "ETag: x\r\n", true, ""},
        {"last-modified heuristic after a day", tenDaysBeforeDate + saved(now - 86401) + "ETag: x\r\n", false, ""},
        {"no entity tag", tenDaysBeforeDate + saved(now), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileBytes(file + "#header", c.record.data(), c.record.size()));
        // Starting from a non-empty text shows that the redirect is cleared when there is none,
        // also when the copy is not fresh.
        std::string redirect = "stale";
        EXPECT_EQ(resolver.isCacheFreshAt(file, &redirect, now), c.fresh);
        EXPECT_EQ(redirect, c.redirect);
    }
    // Without a record nothing is known about the copy, so it is not fresh; the redirect pointer
    // may be null.
    removeFile(file + "#header");
    EXPECT_FALSE(resolver.isCacheFreshAt(file, nullptr, now));
    ResourceResolver noDocument;
    EXPECT_FALSE(noDocument.isCacheFreshAt(file, nullptr, now));
}

TEST(HttpCacheTest, RepeatedFieldsAreOneList)
{
    // Response lines as the transfer hands them over, then recorded and judged for freshness.
    test::TempHome home;
    const std::string file = home.file("repeated.js");
    std::ofstream(file) << "x";
    const int64_t now = int64_t(time(nullptr));
    ResourceResolver resolver;
    resolver.setBaseUrl("https://h/index.html");
    struct Case {
        std::vector<const char*> lines;
        const char* recorded; // the Cache-Control line of the record
        bool fresh;
    };
    // The stricter directive wins whether it comes first or last, which works only if the second
    // line is added to the first and does not replace it. The joined field keeps the first
    // spelling of its name, and an empty repeat adds no comma.
    const Case cases[] = {
        {{"Cache-Control: no-store", "Cache-Control: max-age=600"}, "Cache-Control: no-store, max-age=600", false},
        {{"Cache-Control: max-age=600", "cache-control: no-cache"}, "Cache-Control: max-age=600, no-cache", false},
        {{"Cache-Control: max-age=600", "Cache-Control: public"}, "Cache-Control: max-age=600, public", true},
        {{"Cache-Control: max-age=600", "Cache-Control:"}, "Cache-Control: max-age=600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        // Each row starts without a record, so nothing of the previous row can take part.
        removeFile(file + "#header");
        HttpResponseHeader response;
        for (const char* line : c.lines)
            response.parseLine(line);
        // Saved and judged at the same second, the copy has age 0, so only the directives decide.
        response.set("Tolvan-Save-Time", std::string_view(std::to_string(now)));
        writeHeaderRecord(file, response, 200);
        EXPECT_NE(readAll(file + "#header").find(std::string(c.recorded) + "\r\n"), std::string::npos) << readAll(file + "#header");
        EXPECT_EQ(resolver.isCacheFreshAt(file, nullptr, now), c.fresh);
    }

    // Set-Cookie values hold commas of their own (dates): each stays a field.
    HttpResponseHeader cookies;
    cookies.parseLine("Set-Cookie: a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT");
    cookies.parseLine("Set-Cookie: b=2");
    EXPECT_EQ(cookies.pairs().size(), 2u);
}
