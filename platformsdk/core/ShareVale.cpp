#include "platformsdk/core/ShareVale.h"

#include "platform/AdvertisingIdentifier.h"
#include "platform/AppPaths.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"
#include "platformsdk/core/NBKeyChain.h"
#include "platformsdk/core/NBValue.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <vector>

namespace tolvan {
namespace {

constexpr const char* kDeviceUuidItem = "com.norbelsdk.app.game";
constexpr const char* kPasswordItem = "NB_pwd";
constexpr const char* kLoginTokenItem = "NB_loginToken";

// The first entry of the channel folder's recursive listing, or nothing. The listing is
// sorted so that a folder holding more than one entry always gives the same channel.
std::optional<std::string> channelFolderEntry()
{
    namespace fs = std::filesystem;
    fs::path folder = fs::path(AppPaths::resourcesDir()) / "NBAppInfo" / "Channel";
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return std::nullopt;
    std::vector<std::string> entries;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path().lexically_relative(folder).string());
    if (entries.empty())
        return std::nullopt;
    std::sort(entries.begin(), entries.end());
    return entries.front();
}

} // namespace

ShareVale& ShareVale::sharedInstance()
{
    static std::once_flag once;
    static ShareVale* instance = nullptr;
    std::call_once(once, [] { instance = new ShareVale(); });
    return *instance;
}

ShareVale::ShareVale() : defaults_(&UserDefaults::standard()) {}

ShareVale::ShareVale(std::shared_ptr<UserDefaults> defaults)
    : defaults_(defaults.get()), ownedDefaults_(std::move(defaults))
{
}

ShareVale::~ShareVale() = default;

PlistValue ShareVale::getNBPlist()
{
    auto file = PlistValue::readFile(AppPaths::resourcesDir() + "/NB.plist");
    if (!file || !file->isDict())
        return {};
    return std::move(*file);
}

std::optional<std::string> ShareVale::configValue(std::optional<std::string>& cache, const char* key)
{
    if (cache)
        return cache;
    PlistValue value = NBValue::get(getNBPlist(), key);
    if (value.isString() || value.isNumber())
        cache = NBValue::textValue(value);
    return cache;
}

std::optional<std::string> ShareVale::appID() { return configValue(appID_, "NORBEL_APPID"); }
std::optional<std::string> ShareVale::gameID() { return configValue(gameID_, "NORBEL_GAMEID"); }
std::optional<std::string> ShareVale::appKey() { return configValue(appKey_, "NORBEL_APPKEY"); }

std::optional<std::string> ShareVale::chanelid()
{
    if (chanelid_)
        return chanelid_;
    std::optional<std::string> entry = channelFolderEntry();
    PlistValue agent = NBValue::get(getNBPlist(), "NORBEL_AGENT");
    if (entry && !entry->empty()) {
        std::string id = *entry;
        std::erase_if(id, [](char c) { return c == ' ' || c == '\n'; });
        chanelid_ = id;
    } else if (agent.isString() || agent.isNumber()) {
        chanelid_ = NBValue::textValue(agent);
    }
    return chanelid_;
}

std::string ShareVale::version()
{
    if (!version_)
        version_ = SystemInfo::osVersion();
    return *version_;
}

std::optional<std::string> ShareVale::idfaStr()
{
    if (!idfaStr_)
        idfaStr_ = AdvertisingIdentifier::isTrackingEnabled() ? AdvertisingIdentifier::uuidString() : createUUID();
    return idfaStr_;
}

std::string ShareVale::createUUID()
{
    std::optional<std::string> stored = NBKeyChain::load(kDeviceUuidItem);
    if (stored && !stored->empty())
        return *stored;
    gchar* random = g_uuid_string_random();
    std::string uuid = random;
    g_free(random);
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    NBKeyChain::save(kDeviceUuidItem, uuid);
    return uuid;
}

PlistValue ShareVale::stored(const char* key) const { return defaults_->object(key); }

void ShareVale::store(const char* key, const PlistValue& value)
{
    if (value.isNull())
        defaults_->remove(key);
    else
        defaults_->set(key, value);
}

std::optional<std::string> ShareVale::storedText(const char* key) const
{
    PlistValue value = stored(key);
    if (value.isString() || value.isNumber())
        return NBValue::textValue(value);
    return std::nullopt;
}

uint64_t ShareVale::loginStyle() const { return uint64_t(NBValue::integerValue(stored("NB_LoginStyle"))); }
void ShareVale::setLoginStyle(uint64_t style) { store("NB_LoginStyle", PlistValue(int64_t(style))); }

std::optional<std::string> ShareVale::userName() const { return storedText("NB_username"); }
void ShareVale::setUserName(const std::optional<std::string>& value)
{
    store("NB_username", value ? PlistValue(*value) : PlistValue());
}

PlistValue ShareVale::sid() const { return stored("NB_sid"); }
void ShareVale::setSid(const PlistValue& value) { store("NB_sid", value); }

PlistValue ShareVale::isRz() const { return stored("NB_isRz"); }
void ShareVale::setIsRz(const PlistValue& value) { store("NB_isRz", value); }

std::optional<std::string> ShareVale::subUserName() const { return storedText("NB_subUserName"); }
void ShareVale::setSubUserName(const std::optional<std::string>& value)
{
    store("NB_subUserName", value ? PlistValue(*value) : PlistValue());
}

PlistValue ShareVale::noticeId() const { return stored("NB_noticeId"); }
void ShareVale::setNoticeId(const PlistValue& value) { store("NB_noticeId", value); }

bool ShareVale::isNotAutoLogin() const { return NBValue::boolValue(stored("NB_isNotAutoLogin")); }
void ShareVale::setIsNotAutoLogin(bool value) { store("NB_isNotAutoLogin", PlistValue(value)); }

std::optional<std::string> ShareVale::passWord() const { return NBKeyChain::load(kPasswordItem); }
void ShareVale::setPassWord(const std::optional<std::string>& value) { NBKeyChain::save(kPasswordItem, value); }

std::optional<std::string> ShareVale::loginToken() const { return NBKeyChain::load(kLoginTokenItem); }
void ShareVale::setLoginToken(const std::optional<std::string>& value) { NBKeyChain::save(kLoginTokenItem, value); }

} // namespace tolvan
