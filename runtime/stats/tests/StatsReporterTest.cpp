#include "platform/AdvertisingIdentifier.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"
#include "platform/PlistValue.h"
#include "platform/SystemInfo.h"
#include "platform/VendorIdentifier.h"
#include "runtime/stats/GameDataCache.h"
#include "runtime/stats/StatisticsSettings.h"
#include "runtime/stats/VersionController.h"
#include "support/StatsTestSupport.h"
#include "tools/testing/LocalServer.h"
#include "tools/testing/ShellCommand.h"
#include "tools/testing/TempHome.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>

using namespace tolvan;
using namespace tolvan::test;
using namespace std::chrono_literals;

namespace {

class StatsReporterTest : public ::testing::Test {
protected:
    TempHome home;
    StatsKeyPair keys {home.path()};
    LocalServer server {{"python3", LocalServer::sourcePath("tools/statsserver/server.py"), "--key", keys.keyPath}};
    ScopedEnvironment environment;

    void SetUp() override
    {
        environment.set("TOLVAN_STATISTICS_HOST", address());
        environment.set("TOLVAN_STATISTICS_RESOLVER", address());
        environment.set("TOLVAN_STATISTICS_CERTIFICATE", keys.certificateHex());
        environment.set("TOLVAN_STATISTICS_CACHE_KEY", statsCacheKey);
        environment.set("TOLVAN_ALLOW_PLAIN_HTTP", "1");
        environment.set("TOLVAN_RESOURCES", home.file("resources"));
        std::filesystem::create_directories(home.file("resources"));
        PlistValue::Dict info {{"CFBundleName", "Tolvan"}, {"CFBundleIdentifier", "org.tolvan.app"}, {"CFBundleVersion", "42"}};
        ASSERT_TRUE(PlistValue(std::move(info)).writeFile(home.file("resources/Info.plist")));
    }

    void TearDown() override { VersionController::destroyInstanceForTesting(); }

    std::string address() const { return "127.0.0.1:" + std::to_string(server.port()); }

    static bool start(const std::string& type = "app", const std::string& data = "",
                      std::chrono::milliseconds sendDelay = 200ms)
    {
        return VersionController::initInstanceWithType(type, data, {sendDelay, 60s});
    }

    static GameDataCache cache() { return {GameDataCache::defaultPath(), *CacheCipher::fromKeyText(statsCacheKey)}; }

    rapidjson::Document received()
    {
        HttpRequest request;
        request.url = server.url("/_received");
        rapidjson::Document document;
        document.Parse(HttpClient::sendBlocking(request).body.c_str());
        EXPECT_TRUE(document.IsObject());
        return document;
    }
    size_t reportCount() { return received()["reports"].Size(); }
    size_t lookupCount() { return received()["lookups"].Size(); }

    // A fresh reporter and server state, as in a new process.
    void restart()
    {
        VersionController::destroyInstanceForTesting();
        HttpRequest reset;
        reset.method = "POST";
        reset.url = server.url("/_reset");
        EXPECT_FALSE(HttpClient::sendBlocking(reset).transportFailed());
    }

    void configure(const std::string& json)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = server.url("/_config");
        request.body = json;
        EXPECT_FALSE(HttpClient::sendBlocking(request).transportFailed());
    }

    static bool waitFor(const std::function<bool()>& done) { return MainThread::runUntil(done, 10s); }
    static void settle(std::chrono::milliseconds time = 500ms) { MainThread::runUntil([] { return false; }, time); }
};

std::string text(const rapidjson::Value& object, const char* name)
{
    return object.HasMember(name) && object[name].IsString() ? object[name].GetString() : "<missing>";
}

// A port on which nothing listens: the first connection attempt fails at once.
std::string closedAddress() { return "127.0.0.1:1"; }

} // namespace

TEST_F(StatsReporterTest, FirstRunReportArrivesAfterTheDelayWithEveryField)
{
    ASSERT_TRUE(start("app", R"(,"channel":"demo","level":3)", 600ms));
    EXPECT_TRUE(std::filesystem::exists(GameDataCache::defaultPath())) << "the cache is written at start";
    settle(200ms);
    EXPECT_EQ(reportCount(), 0u) << "nothing goes out before the delay";
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));

    const rapidjson::Document all = received();
    const rapidjson::Value& entry = all["reports"][0];
    EXPECT_TRUE(entry["error"].IsNull()) << text(entry, "error");
    EXPECT_EQ(text(entry, "host"), address());
    EXPECT_EQ(text(entry, "body").rfind("runtime=", 0), 0u);
    ASSERT_TRUE(entry["report"].IsObject());
    ASSERT_EQ(entry["report"].MemberCount(), 1u);
    const rapidjson::Value& device = entry["report"]["device"];
    const std::pair<const char*, std::string> expected[] = {
        {"id", VendorIdentifier::uuidString()},
        {"idfa", "00000000-0000-0000-0000-000000000000"},
        {"brand", "Linux"},
        {"model", "Linux"},
        {"machine", SystemInfo::machineArch()},
        {"iOS", SystemInfo::osVersion()},
        {"label", "Tolvan"},
        {"package", "org.tolvan.app"},
        {"version", "42"},
        {"phone_time", VersionController::instance()->startTime()},
        {"lastStartTime", "null"},
        {"lastEndTime", "null"},
        {"exIntfc", ""},
        {"type", "app"},
        {"data_version", "1.0.0"},
        {"channel", "demo"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(text(device, name), value) << name;
    ASSERT_TRUE(device.HasMember("level") && device["level"].IsInt());
    EXPECT_EQ(device["level"].GetInt(), 3);
    EXPECT_EQ(device.MemberCount(), std::size(expected) + 1);
    EXPECT_TRUE(GameDataCache::isTimeText(VersionController::instance()->startTime()));
    EXPECT_NE(VendorIdentifier::uuidString(), AdvertisingIdentifier::uuidString());

    settle();
    EXPECT_EQ(reportCount(), 1u);
    EXPECT_EQ(lookupCount(), 0u);
}

// The build's own resources name the app: the server decrypts a report that carries the
// bundle's name, identifier and version as the build wrote them.
TEST_F(StatsReporterTest, TheBuildsInformationListNamesTheAppInTheReport)
{
    environment.set("TOLVAN_RESOURCES", TOLVAN_BUILT_RESOURCES);
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    const rapidjson::Document all = received();
    const rapidjson::Value& device = all["reports"][0]["report"]["device"];
    EXPECT_EQ(text(device, "label"), TOLVAN_BUNDLE_NAME);
    EXPECT_EQ(text(device, "package"), TOLVAN_BUNDLE_IDENTIFIER);
    EXPECT_EQ(text(device, "version"), TOLVAN_PROJECT_VERSION);
    EXPECT_FALSE(std::string(TOLVAN_PROJECT_VERSION).empty());
}

// The previous run's cache gives its times; text with quotes and bars reaches the server as
// it was, escaped by the report's JSON.
TEST_F(StatsReporterTest, PreviousRunTimesComeFromTheCache)
{
    ASSERT_TRUE(cache().write("2026.01.02-03:04:05|2026.01.02-03:09:05|fn \"q\"|more"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    const rapidjson::Document all = received();
    const rapidjson::Value& device = all["reports"][0]["report"]["device"];
    EXPECT_EQ(text(device, "lastStartTime"), "2026.01.02-03:04:05");
    EXPECT_EQ(text(device, "lastEndTime"), "2026.01.02-03:09:05");
    EXPECT_EQ(text(device, "exIntfc"), "|fn \"q\"|more");
}

// The cache is rewritten at start and then by the timer, which picks up the function
// information set since; a second start changes nothing.
TEST_F(StatsReporterTest, CacheIsWrittenAndRefreshedOncePerProcess)
{
    ASSERT_TRUE(VersionController::initInstanceWithType("app", "", {200ms, 100ms}));
    VersionController* first = VersionController::instance();
    const std::string startTime = first->startTime();
    std::optional<std::string> written = cache().read();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->substr(0, startTime.size() + 1), startTime + "|");
    EXPECT_EQ(written->substr(written->rfind('|')), "|(null)");

    VersionController::setFuncInfo("webgl|audio");
    ASSERT_TRUE(waitFor([&] {
        const auto now = cache().read();
        return now && now->size() >= 40 && now->substr(40) == "webgl|audio";
    }));
    EXPECT_EQ(cache().read()->substr(0, 20), startTime + "|");

    EXPECT_TRUE(start("other", ""));
    EXPECT_EQ(VersionController::instance(), first);
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    settle();
    const rapidjson::Document all = received();
    ASSERT_EQ(all["reports"].Size(), 1u);
    EXPECT_EQ(text(all["reports"][0]["report"]["device"], "type"), "app");
}

// Unreachable host: the resolver is asked for the host's name and the report goes to the
// first address of its answer, with the statistics host in the Host header.
TEST_F(StatsReporterTest, UnreachableHostFallsBackToTheResolversFirstAddress)
{
    environment.set("TOLVAN_STATISTICS_HOST", closedAddress());
    configure(R"({"resolver_reply": ")" + address() + R"(;10.255.255.1;10.255.255.2\n"})");
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    const rapidjson::Document all = received();
    ASSERT_EQ(all["lookups"].Size(), 1u);
    EXPECT_EQ(text(all["lookups"][0], "dn"), "127.0.0.1");
    const rapidjson::Value& entry = all["reports"][0];
    EXPECT_EQ(text(entry, "host"), closedAddress());
    EXPECT_TRUE(entry["report"].IsObject()) << text(entry, "error");
    settle();
    EXPECT_EQ(reportCount(), 1u);
}

// Over https the fallback reaches the resolved address while the request keeps the host's
// name: the certificate names the statistics host, which no name lookup finds, and not the
// address, so a post to the bare address would fail its check.
TEST_F(StatsReporterTest, FallbackOverHttpsChecksTheHostsCertificateAtTheResolvedAddress)
{
    const std::string host = "stats.tolvan.invalid";
    const std::string certificate = home.file("tls-cert.pem"), key = home.file("tls-key.pem");
    ASSERT_EQ(ShellCommand::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout '" + key
                                + "' -out '" + certificate + "' -days 2 -subj /CN=" + host
                                + " -addext subjectAltName=DNS:" + host + ",DNS:localhost 2>/dev/null")
                  .status,
              0);
    LocalServer tls {{"python3", LocalServer::sourcePath("tools/statsserver/server.py"), "--key", keys.keyPath,
                      "--tls-cert", certificate, "--tls-key", key}};
    const std::string port = std::to_string(tls.port());
    environment.set("TOLVAN_ALLOW_PLAIN_HTTP", "0");
    environment.set("TOLVAN_TRUSTED_CERTIFICATES", certificate);
    environment.set("TOLVAN_STATISTICS_HOST", host + ":" + port);
    // The resolver is reached by a name its certificate carries and answers the bare address.
    environment.set("TOLVAN_STATISTICS_RESOLVER", "localhost:" + port);
    auto received = [&] {
        HttpRequest request;
        request.url = "https://localhost:" + port + "/_received";
        rapidjson::Document document;
        document.Parse(HttpClient::sendBlocking(request).body.c_str());
        return document;
    };

    ASSERT_TRUE(start("app", "", 10ms));
    ASSERT_TRUE(waitFor([&] {
        const rapidjson::Document all = received();
        return all.IsObject() && all["reports"].Size() == 1;
    })) << "the fallback post reached the statistics host";
    const rapidjson::Document all = received();
    EXPECT_EQ(text(all["lookups"][0], "dn"), host);
    EXPECT_EQ(text(all["reports"][0], "host"), host + ":" + port);
    EXPECT_TRUE(all["reports"][0]["report"].IsObject());
}

// Answers the fallback must not follow, a fallback that fails too, and a resolver that
// cannot be reached: at most one lookup, and nothing more is tried.
TEST_F(StatsReporterTest, ResolverAnswersThatAreNotPlainAddressesAreDropped)
{
    environment.set("TOLVAN_STATISTICS_HOST", closedAddress());
    const std::string port = std::to_string(server.port());
    struct Row {
        std::string reply;
        int status;
    };
    const Row rows[] = {
        {"http://127.0.0.1:" + port, 200},
        {"127.0.0.1:" + port + "/x?", 200},
        {"user@127.0.0.1:" + port, 200},
        {"127.0.0.1:" + port + " #", 200},
        {"", 200},
        {";127.0.0.1:" + port, 200},
        {"127.0.0.1:" + port, 500},
        {closedAddress(), 200},
    };
    for (const Row& row : rows) {
        restart();
        configure(R"({"resolver_reply": ")" + row.reply + R"(", "resolver_status": )" + std::to_string(row.status) + "}");
        ASSERT_TRUE(start("app", "", 10ms));
        ASSERT_TRUE(waitFor([&] { return lookupCount() == 1; })) << row.reply;
        settle(300ms);
        EXPECT_EQ(lookupCount(), 1u) << row.reply;
        EXPECT_EQ(reportCount(), 0u) << row.reply;
    }

    // No network at all: the resolver cannot be reached either, and nothing more happens.
    restart();
    environment.set("TOLVAN_STATISTICS_RESOLVER", closedAddress());
    ASSERT_TRUE(start("app", "", 10ms));
    settle(500ms);
    EXPECT_NE(VersionController::instance(), nullptr);
    EXPECT_EQ(lookupCount(), 0u);
    EXPECT_EQ(reportCount(), 0u);
}

// Without AllowPlainHttp the report and the lookup go over https, which this plain server
// cannot answer: nothing reaches it.
TEST_F(StatsReporterTest, PlainHttpOnlyWhenTheDeploymentAllowsIt)
{
    environment.set("TOLVAN_ALLOW_PLAIN_HTTP", "0");
    EXPECT_EQ(StatisticsSettings::statisticsUrl("example.org"), "https://example.org/runtimeStat.php");
    ASSERT_TRUE(start("app", "", 10ms));
    settle(1500ms);
    EXPECT_EQ(reportCount(), 0u);
    EXPECT_EQ(lookupCount(), 0u);
}

// Without a usable certificate the request still goes out, carrying no report; extra data
// that is not JSON members is left out rather than breaking the report.
TEST_F(StatsReporterTest, MissingCertificateSendsNoReport)
{
    environment.set("TOLVAN_STATISTICS_CERTIFICATE", "00ff");
    ASSERT_TRUE(start("app", R"("a":1}, {"b")"));
    ASSERT_TRUE(waitFor([&] { return reportCount() == 1; }));
    const rapidjson::Document all = received();
    EXPECT_EQ(text(all["reports"][0], "body"), "runtime=(null)");
    EXPECT_TRUE(all["reports"][0]["report"].IsNull());
}

TEST_F(StatsReporterTest, UnusableSettingsStartNothing)
{
    struct Row {
        const char* name;
        const char* value;
    };
    for (const Row& row : {Row {"TOLVAN_STATISTICS_HOST", ""}, Row {"TOLVAN_STATISTICS_HOST", "http://127.0.0.1"},
                           Row {"TOLVAN_STATISTICS_HOST", "127.0.0.1/runtimeStat.php"},
                           Row {"TOLVAN_STATISTICS_CACHE_KEY", "short"}}) {
        ScopedEnvironment local;
        local.set(row.name, row.value);
        EXPECT_FALSE(start()) << row.name << "=" << row.value;
        EXPECT_EQ(VersionController::instance(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(GameDataCache::defaultPath()));
    }
}

TEST(StatisticsSettings, PlainHostPort)
{
    struct Row {
        const char* text;
        bool plain;
    };
    const Row rows[] = {
        {"stats.example.com", true}, {"10.1.2.3", true}, {"10.1.2.3:8080", true}, {"[::1]", true}, {"[::1]:443", true},
        {"", false}, {":80", false}, {"host:", false}, {"host:0", false}, {"host:65536", false}, {"host:8o", false},
        {"http://host", false}, {"host/path", false}, {"user@host", false}, {"host?x", false}, {"host#x", false},
        {"ho st", false}, {"host\r\nX: y", false}, {".host", false}, {"-host", false}, {"[::1", false}, {"[zz]", false},
        {"[::1]x", false}, {"host:80:80", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StatisticsSettings::isPlainHostPort(row.text), row.plain) << row.text;
}

// A cache file that is not what this program wrote reads as missing, and the report then
// says "null" for the previous run.
TEST(GameDataCache, ShortForeignOrDamagedFilesReadAsMissing)
{
    TempHome home;
    const CacheCipher cipher = *CacheCipher::fromKeyText(statsCacheKey);
    const GameDataCache file(home.file("Documents/GameDataCache"), cipher);
    EXPECT_FALSE(file.read()) << "missing";
    const std::string plain = "2026.01.02-03:04:05|2026.01.02-03:09:05|fn";
    ASSERT_TRUE(file.write(plain));
    ASSERT_EQ(file.read(), plain);
    const std::string good = cipher.easyEncodeString(plain);

    std::string flipped = good;
    flipped[2] = flipped[2] == 'a' ? 'b' : 'a';
    const std::string otherKey = CacheCipher::fromKeyText("zzzzzzzzzzzzzzzzzzzzzzzzzz")->easyEncodeString(plain);
    const std::string rows[] = {
        "",
        "abc",
        good.substr(0, good.size() - 1),
        good.substr(0, 32),
        std::string(64, 'z'),
        flipped,
        otherKey,
        cipher.easyEncodeString("no separators"),
        cipher.easyEncodeString("yesterday|today|fn"),
        cipher.easyEncodeString(std::string("2026.01.02-03:04:05|2026.01.02-03:09:05|\xff\xfe")),
        std::string(70 * 1024, 'a'),
    };
    for (const std::string& content : rows) {
        std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << content;
        EXPECT_FALSE(file.read()) << content.substr(0, 80);
    }
    std::filesystem::remove(file.path());
    std::filesystem::create_directories(file.path());
    EXPECT_FALSE(file.read()) << "a folder";
}
