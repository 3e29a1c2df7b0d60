/*
 * Sets up real files in a temporary home and checks which source a resource resolver picks for a
 * URL: cache, preload folder, package or download. The fixture points process-wide settings, an
 * environment variable and FileTool's work directory, at that home before a test runs. Within a
 * test, files and the base URL come first and lookups follow, because the resolver remembers its
 * answers.
 */
#include "base/FileHelpers.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/ResourceResolver.h"
#include "support/ZipBuilder.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace tolvan;

namespace {

class ResourceResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = home.file("resources");
        makeDirectories(resources + "/game/img");
        std::ofstream(resources + "/game/img/a.png") << "bundled";
        setenv("TOLVAN_RESOURCES", resources.c_str(), 1);
        // The trailing slash matters, since cache paths are appended to this string without a
        // separator.
        work = home.file("work/games/");
        makeDirectories(work);
        FileTool::setWorkDirectory(work);
        // Open packages are shared through FileTool, so one left open could answer lookups in the
        // next test.
        FileTool::closePackages();
    }
    void TearDown() override
    {
        FileTool::closePackages();
        unsetenv("TOLVAN_RESOURCES");
    }

    // Writes a cached body plus its header record in a sibling file with "#header" appended. The
    // path needs a folder part: rfind('/') cuts off the file name to get the directory to create.
    // The temporary streams close at the end of their statements, so the contents are on disk
    // before a lookup.
    void cache(const std::string& cachePath, const std::string& record)
    {
        makeDirectories((work + cachePath).substr(0, (work + cachePath).rfind('/')));
        std::ofstream(work + cachePath) << "cached";
        std::ofstream(work + cachePath + "#header") << record;
    }

    ResolvedResource lookup(const std::string& url)
    {
        ResolvedResource resolved;
        // A failed expectation does not stop the test, so callers still compare whatever the
        // resolver left in the result.
        EXPECT_TRUE(resolver.resolve(url, &resolved));
        return resolved;
    }

    test::TempHome home;
    std::string resources;
    std::string work;
    ResourceResolver resolver;
};

} // namespace

TEST_F(ResourceResolverTest, UrlsResolveAgainstTheDocument)
{
    EXPECT_EQ(resolver.resolveUrl("img/a.png"), "");
    resolver.setBaseUrl("https://Game.Example/app/index.html?v=2#top");
    // The host is lowercased and the fragment dropped, while the query stays.
    EXPECT_EQ(resolver.documentUrl(), "https://game.example/app/index.html?v=2");
    EXPECT_EQ(resolver.baseCacheDirectory(), "https/game.example/app/index.html#/");
    EXPECT_EQ(resolver.resolveUrl("img/../b.png"), "https://game.example/app/b.png");
    EXPECT_EQ(resolver.resolveUrl("/root.js"), "https://game.example/root.js");
    EXPECT_EQ(resolver.resolveUrl("//cdn.example/x.js"), "https://cdn.example/x.js");
}

TEST_F(ResourceResolverTest, KindsOfResolution)
{
    resolver.setBaseUrl("https://h/app/index.html");
    EXPECT_EQ(resolver.baseCacheDirectory(), "https/h/app/");
    cache("https/h/app/fresh.js", "Cache-Control: max-age=3600\r\nTolvan-Save-Time: 4000000000\r\n");
    // The no-cache record makes this copy unusable although the file exists. The preloaded copy
    // written below does not replace it either: the expected kind is Download.
    cache("https/h/app/stale.js", "Cache-Control: no-cache\r\n");
    const std::string preload = home.file("preload/");
    makeDirectories(preload + "https/h/app");
    std::ofstream(preload + "https/h/app/pre.js") << "preloaded";
    std::ofstream(preload + "https/h/app/stale.js") << "preloaded";
    resolver.setSearchDirectory(preload.c_str());
    // A relative directory leaves the earlier setting in place.
    resolver.setSearchDirectory("relative/ignored");
    EXPECT_EQ(resolver.searchDirectory(), preload);

    struct Case {
        const char* url;
        int kind;
        std::string path;
    };
    // For a download, the path is the cache location under the work directory, whether or not a
    // file is there.
    const Case cases[] = {
        {"fresh.js", ResolvedResource::Cached, work + "https/h/app/fresh.js"},
        {"stale.js", ResolvedResource::Download, work + "https/h/app/stale.js"},
        {"pre.js", ResolvedResource::Preloaded, preload + "https/h/app/pre.js"},
        {"img/a.png", ResolvedResource::Packaged, "game/img/a.png"},
        {"missing.js", ResolvedResource::Download, work + "https/h/app/missing.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ResolvedResource resolved = lookup(c.url);
        EXPECT_EQ(resolved.kind, c.kind);
        EXPECT_EQ(resolved.path, c.path);
    }

    // Remembered: a changed cache file does not change the answer within the run.
    removeFile(work + "https/h/app/fresh.js");
    EXPECT_EQ(lookup("fresh.js").kind, ResolvedResource::Cached);
    // Takes the absolute URL, yet the relative lookup below sees the change because both resolve
    // to the same address. It overrides the remembered Download without a file being written.
    resolver.markCached("https://h/app/missing.js");
    EXPECT_EQ(lookup("missing.js").kind, ResolvedResource::Cached);
}

TEST_F(ResourceResolverTest, PackagesAndDocumentsWithQueries)
{
    const std::string zip = home.file("game.zip");
    test::buildZip(zip, {{"js/main.js", "packaged"}});
    ASSERT_TRUE(FileTool::packages().addPackage(zip));
    resolver.setBaseUrl("https://h/app/index.html");
    ResolvedResource packaged = lookup("js/main.js");
    EXPECT_EQ(packaged.kind, ResolvedResource::Packaged);
    EXPECT_EQ(packaged.path, "js/main.js");

    // With a query in the document URL the base folder ends in "#/", so resources are
    // looked up under their whole cache path.
    ResourceResolver withQuery;
    withQuery.setBaseUrl("https://h/app/index.html?x=1");
    EXPECT_EQ(withQuery.relativeToBaseCacheDir("https/h/app/js/main.js"), "https/h/app/js/main.js");
    ResourceResolver noDocument;
    // With no document set, just the last path segment remains.
    EXPECT_EQ(noDocument.relativeToBaseCacheDir("https/h/app/js/main.js"), "main.js");

    resolver.reset();
    EXPECT_EQ(resolver.documentUrl(), "");
    // Resetting the resolver also drops the package that was added through FileTool.
    EXPECT_FALSE(FileTool::packageContains("js/main.js"));
}

TEST(ResourceResolverJsonTest, ResultTextsStayValidJson)
{
    EXPECT_EQ(ResourceResolver::successJson("https://h/a", "/w/a", 0), R"({"url":"https://h/a","path":"/w/a","redirect":0})");
    // In the raw string the backslash is literal, so a bare quote in the URL must come out
    // escaped.
    EXPECT_EQ(ResourceResolver::errorJson("https://h/a\"b", "", 404), R"({"url":"https://h/a\"b","path":"","code":404})");
}
