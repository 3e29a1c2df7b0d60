/*
 * Sends one encrypted report per process while a timer keeps the cache file current. The
 * constructor reads the old cache and encrypts the report; only afterwards does gameStart
 * overwrite the file, and that order must stay. After the delay sendData posts the payload; on a
 * transport failure getIPAddress asks the resolver and sendDataUsingHttpDNS posts the same payload
 * again. Requests pass through send, which keeps their ids in requests_ for the destructor to
 * cancel, because the callbacks hold a plain `this`.
 */
#include "runtime/stats/VersionController.h"

#include "base/RuntimeLog.h"
#include "platform/AdvertisingIdentifier.h"
#include "platform/AppPaths.h"
#include "platform/PlistValue.h"
#include "platform/SystemInfo.h"
#include "platform/VendorIdentifier.h"
#include "runtime/stats/CryptoUtil.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace tolvan {
namespace {

// Never freed: the reporter lives as long as the process, and its destructor must not run
// at exit, after the HTTP client it cancels its requests with may be gone.
std::unique_ptr<VersionController>& instanceSlot()
{
    static auto* slot = new std::unique_ptr<VersionController>;
    return *slot;
}

// Kept outside the instance, so the information can be set before the reporter starts. An empty
// optional means never set, and is written differently from an empty string.
std::optional<std::string>& funcInfo()
{
    static std::optional<std::string> info;
    return info;
}

// What the cache keeps for a run that never set its function information.
constexpr const char* absentText = "(null)";

constexpr std::chrono::seconds requestTimeout {5};

// A missing Info.plist, a missing key and a value that is not a string all give empty text, so the
// member still appears in the report.
std::string bundleText(const std::optional<PlistValue>& info, const char* key)
{
    const PlistValue* value = info ? info->find(key) : nullptr;
    return value && value->isString() ? *value->string() : std::string();
}

std::string trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The extra report data as an object: its member text in braces. None (and it is left out
// of the report) when it is not JSON members, so it can never break the report's JSON.
std::optional<rapidjson::Document> extraMembers(const std::string& data)
{
    std::string members = trimmed(data);
    if (members.empty())
        return std::nullopt;
    // One leading comma is dropped, after the trimming, so that ` ,"a":1` becomes `{"a":1}`. A
    // lone comma becomes `{}`, an object that adds no members.
    if (members.front() == ',')
        members.erase(0, 1);
    rapidjson::Document document;
    // Parsing the braced text as one whole document also catches data that closes the brace early:
    // `"a":1},{"b":2` leaves text after the first object, which is a parse error.
    document.Parse(("{" + members + "}").c_str());
    if (document.HasParseError() || !document.IsObject()) {
        runtimeLog(LogLevel::Warning, "VersionController: the extra report data is not JSON members; left out");
        return std::nullopt;
    }
    return document;
}

} // namespace

bool VersionController::initInstanceWithType(const std::string& type, const std::string& data)
{
    return initInstanceWithType(type, data, Timing {});
}

bool VersionController::initInstanceWithType(const std::string& type, const std::string& data, Timing timing)
{
    // The first successful call wins: a later one returns true, but its type, data and timing are
    // ignored.
    if (instanceSlot())
        return true;
    StatisticsSettings settings = StatisticsSettings::fromBuildSettings();
    if (settings.host.empty()) {
        runtimeLog(LogLevel::Info, "VersionController: no statistics host is set; nothing is reported");
        return false;
    }
    if (!StatisticsSettings::isPlainHostPort(settings.host)) {
        runtimeLog(LogLevel::Warning, "VersionController: the statistics host is not a plain host[:port]; nothing is reported");
        return false;
    }
    std::optional<CacheCipher> cipher = CacheCipher::fromKeyText(settings.cacheKey);
    if (!cipher) {
        runtimeLog(LogLevel::Warning, "VersionController: the statistics cache key is shorter than 16 bytes; nothing is reported");
        return false;
    }
    // The constructor finishes before the slot is filled, so instance() is still null while the
    // report is built. gameStart needs the filled slot, since it finds the controller through
    // instance().
    instanceSlot() = std::make_unique<VersionController>(data, type, std::move(settings), *cipher, timing);
    gameStart();
    return true;
}

VersionController* VersionController::instance() { return instanceSlot().get(); }

void VersionController::gameStart()
{
    if (VersionController* controller = instance()) {
        controller->writeCache();
        controller->startTimer();
    }
}

void VersionController::setFuncInfo(const std::string& info) { funcInfo() = info; }

void VersionController::destroyInstanceForTesting()
{
    instanceSlot().reset();
    funcInfo().reset();
}

VersionController::VersionController(std::string data, std::string type, StatisticsSettings settings,
                                     CacheCipher cipher, Timing timing)
    : settings_(std::move(settings))
    , cache_(GameDataCache::defaultPath(), cipher)
    , timing_(timing)
    , exData_(std::move(data))
    , type_(std::move(type))
{
    // The report describes the moment of start, not of sending.
    payload_ = encodeData(getData());
    // Scheduled even when encryption gave no payload; httpPost then sends the absent text in its
    // place. The task holds `this`, so the destructor has to cancel it.
    sendTask_ = MainThread::postDelayed(timing_.sendDelay, [this] { sendData(); });
}

// Delayed tasks and requests under way would otherwise call back into a destroyed object.
VersionController::~VersionController()
{
    sendTask_.cancel();
    cacheTimer_.cancel();
    for (uint64_t id : requests_)
        HttpClient::shared().cancel(id);
}

// Each delayed task fires once and arms the next. The flag keeps a second call, for example
// another gameStart, from running two chains side by side.
void VersionController::startTimer()
{
    if (timerRunning_)
        return;
    timerRunning_ = true;
    cacheTimer_ = MainThread::postDelayed(timing_.cacheInterval, [this] {
        // Must be cleared before startTimer below, which would otherwise return at once and end
        // the cache writes.
        timerRunning_ = false;
        writeCache();
        startTimer();
    });
}

std::string VersionController::getData()
{
    // writeCache puts this same value into each later write, so it has to be set before the first
    // of them.
    startTime_ = getCurrentTime();
    // Read before the first cache write of this run replaces the previous run's times.
    const std::string cache = readCache();
    // Splits "start|end|information" at its first two bars. For the fallback "null|null" `first`
    // is 4 and `second` is npos: the count for lastEnd is then huge, substr clamps it to the rest,
    // "null", and exIntfc stays empty. Otherwise exIntfc begins with the second bar itself.
    const size_t first = cache.find('|');
    const size_t second = first == std::string::npos ? first : cache.find('|', first + 1);
    const std::string lastStart = cache.substr(0, first);
    const std::string lastEnd = first == std::string::npos ? std::string() : cache.substr(first + 1, second - first - 1);
    const std::string exIntfc = second == std::string::npos ? std::string() : cache.substr(second);

    const std::optional<PlistValue> info = PlistValue::readFile(AppPaths::resourcesDir() + "/Info.plist");
    const std::pair<const char*, std::string> members[] = {
        {"id", VendorIdentifier::uuidString()},
        {"idfa", AdvertisingIdentifier::uuidString()},
        {"brand", "Linux"},
        {"model", "Linux"},
        {"machine", SystemInfo::machineArch()},
        {"iOS", SystemInfo::osVersion()},
        {"label", bundleText(info, "CFBundleName")},
        {"package", bundleText(info, "CFBundleIdentifier")},
        {"version", bundleText(info, "CFBundleVersion")},
        {"phone_time", startTime_},
        {"lastStartTime", lastStart},
        {"lastEndTime", lastEnd},
        {"exIntfc", exIntfc},
        {"type", type_},
        {"data_version", "1.0.0"},
    };

    // The writer escapes the values, so quotes or control characters in a bundle name cannot break
    // the JSON.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("device");
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name);
        writer.String(value.c_str(), rapidjson::SizeType(value.size()));
    }
    // Extra members join the same "device" object after the fixed ones. Names are not compared, so
    // the caller must avoid those in the table above.
    if (const std::optional<rapidjson::Document> extra = extraMembers(exData_)) {
        for (const auto& member : extra->GetObject()) {
            writer.Key(member.name.GetString(), member.name.GetStringLength());
            member.value.Accept(writer);
        }
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void VersionController::writeCache()
{
    // The middle field is the time of this write, so the last write before the process ends leaves
    // the approximate end time. A first write looks like
    // "2026.12.14-12:00:00|2026.12.14-12:00:00|(null)".
    const std::optional<std::string>& info = funcInfo();
    // Write errors go unreported: the next minute tries again.
    cache_.write(startTime_ + "|" + getCurrentTime() + "|" + (info ? *info : std::string(absentText)));
}

std::string VersionController::readCache() const { return cache_.read().value_or("null|null"); }

std::string VersionController::getCurrentTime()
{
    const std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct instead of the C library's shared one. The format gives
    // 19 characters, the shape isTimeText demands when the cache is read back, so the two must
    // change together.
    std::tm local {};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y.%m.%d-%H:%M:%S", &local);
    return text;
}

// The encrypted bytes are binary and cannot stand in a form body, hence the Base64 step. An empty
// or unusable certificate gives no value.
std::optional<std::string> VersionController::encodeData(const std::string& report) const
{
    std::optional<std::string> encrypted = CryptoUtil::rsaPublicEncrypt(report, settings_.certificate);
    if (!encrypted)
        return std::nullopt;
    return CryptoUtil::encodeBase64(*encrypted);
}

void VersionController::sendData()
{
    httpPost(StatisticsSettings::statisticsUrl(settings_.host), [this](const HttpResponse& response) {
        // An HTTP error status counts as delivered; only a transport failure tries the resolver.
        if (response.transportFailed())
            getIPAddress();
    });
}

void VersionController::getIPAddress()
{
    // An unset resolver fails this check too, so without one there is no second attempt.
    if (!StatisticsSettings::isPlainHostPort(settings_.resolver))
        return;
    HttpRequest request;
    request.url = settings_.resolverUrl();
    request.timeout = requestTimeout;
    request.requireHttps = true;
    send(std::move(request), [this](const HttpResponse& response) {
        if (!response.ok())
            return;
        // "address;address;...": the first one, and only when it is a plain host[:port], so
        // that the reply cannot steer the report to another scheme, user or path.
        const std::string address = trimmed(std::string_view(response.body).substr(0, response.body.find(';')));
        // The search for ";" gives npos when there is a single answer, and the whole body is
        // taken. An empty body ends here, because empty text is not a plain host.
        if (!StatisticsSettings::isPlainHostPort(address))
            return;
        sendDataUsingHttpDNS(address);
    });
}

// This is the last attempt: its callback does nothing, so a failure here starts no further
// request.
void VersionController::sendDataUsingHttpDNS(const std::string& address)
{
    // The resolved address is where the connection goes; the URL keeps the statistics host,
    // so that its certificate is checked against the host's name, not the bare address.
    httpPost(StatisticsSettings::statisticsUrl(settings_.host), [](const HttpResponse&) {}, address);
}

void VersionController::httpPost(const std::string& url, std::function<void(const HttpResponse&)> callback,
                                 const std::string& connectTo)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.connectTo = connectTo;
    request.headers = {{"HOST", settings_.host}};
    // The payload goes in without form escaping, which the URL-safe alphabet permits: a "+" would
    // be read as a space in a form body. Its "=" padding stays.
    request.body = "runtime=" + payload_.value_or(absentText);
    request.timeout = requestTimeout;
    request.requireHttps = true;
    send(std::move(request), std::move(callback));
}

void VersionController::send(HttpRequest request, std::function<void(const HttpResponse&)> callback)
{
    // The callback needs the request's id, which is known only once HttpClient::send has returned,
    // so both share this cell. This relies on the callback running after the push_back below;
    // earlier it would look for id 0 and remove nothing.
    auto id = std::make_shared<uint64_t>(0);
    *id = HttpClient::shared().send(std::move(request), [this, id, callback = std::move(callback)](HttpResponse response) {
        // Removed before the callback runs, because the callback may itself call send and add to
        // requests_.
        requests_.erase(std::remove(requests_.begin(), requests_.end(), *id), requests_.end());
        callback(response);
    });
    requests_.push_back(*id);
}

} // namespace tolvan
