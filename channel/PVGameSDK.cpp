/*
 * Takes a game through start-up and login and passes its role reports on. Start-up is one chain:
 * the app id and key go into the session store, the network is awaited if need be, command 1001
 * fetches the aggregator's parameters, and the aggregator's own notice finally answers the caller.
 * Login needs the aggregator app id which that chain stored, and a successful login hands over to
 * the session store for the token exchange. The asynchronous start-up steps remember the
 * generation they began in and do nothing once it has changed.
 */
#include "channel/PVGameSDK.h"

#include "channel/Aggregator.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/PLNetworkManager.h"
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDKInitManager.h"
#include "channel/PVGameSDKOnlineReportManager.h"
#include "channel/PVGameSDKUploadPlayerInfoManager.h"
#include "channel/TMRProgressHUD.h"
#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "platform/MainThread.h"

#include <array>
#include <utility>

namespace tolvan {
namespace {

// Read afresh at each attempt, so a change also reaches a check that is already running: the
// timeout applies from the next request, the pause and the limit from the next failure.
PVGameSDK::NetworkCheck networkCheck;

constexpr const char* networkHelp =
    "请按以下方法检查网络连接\r"
    "1.打开「设置」并把“Wi-Fi”开关保持开启状态。\r"
    "2.打开「设置-蜂窝移动网络」，并把“蜂窝移动数据”开关保持开启状态。\r"
    "3.在「设置-蜂窝移动网络(无线局域网)-使用无线局域网与蜂窝移动的应用」中更改该应用的联网权限设置。";

// A missing value and an empty one both become "", so the stored record no longer tells them
// apart.
std::string storedText(const std::optional<std::string>& value) { return value.value_or(""); }

} // namespace

PVGameSDK& PVGameSDK::defaultKDGame()
{
    static PVGameSDK sdk;
    return sdk;
}

void PVGameSDK::setNetworkCheck(NetworkCheck check) { networkCheck = check; }

void PVGameSDK::resetForTesting()
{
    // Start-up callbacks still in flight hold the old number, so they return before they touch the
    // members cleared below. One begun at generation 0 finds 1 and stops.
    ++generation_;
    completion_ = nullptr;
    realAuthCompletion_ = nullptr;
    initObserver_.reset();
    loginObservers_.clear();
    realAuthObservers_.clear();
    if (networkHud_)
        networkHud_->hide(false);
    networkHud_.reset();
}

void PVGameSDK::initWithAppID(const std::string& appID, const std::string& secretKey, Completion completion)
{
    initWithAppID(appID, secretKey, {}, std::move(completion));
}

// The game version is accepted but not used, so both overloads start the same init.
void PVGameSDK::initWithAppID(const std::string& appID, const std::string& secretKey, const std::string&,
                              Completion completion)
{
    auto& store = PVConfigureManager::defaultManager();
    // Both values must be stored before the init command is prepared, because its URL and envelope
    // are built from the store.
    store.setAppID(appID);
    store.setAppKey(secretKey);
    // Kept as a member because the outcome arrives much later, either from a failed init reply or
    // in the aggregator's notice.
    completion_ = std::move(completion);

    // The wait needs a window to show its message in. Without one the init goes ahead even when
    // offline, and its own failure is then reported.
    if (!PLNetworkManager::isExistenceNetwork() && TMRProgressHUD::showWindow()) {
        networkHud_ = TMRProgressHUD::create(TMRProgressHUD::showWindow());
        networkHud_->setRemoveFromSuperViewOnHide(true);
        networkHud_->setMode(TMRProgressHUD::Mode::Indeterminate);
        networkHud_->setLabelText("正在检测网络");
        networkHud_->setDetailsText(networkHelp, TMRProgressHUD::DetailsStyle {0, false, true});
        networkHud_->show(true);
        uint64_t generation = generation_;
        checkNetWithCompletetion([this, generation] {
            if (generation != generation_)
                return;
            if (networkHud_)
                networkHud_->hide(true);
            networkHud_.reset();
            handleSDKInit();
        });
        return;
    }
    handleSDKInit();
}

// Each attempt is a new request that schedules its successor. With a limit of 3, attempts 1 and 2
// pause and repeat when they fail, and the third calls the completion although it failed too. With
// 0 the limit test is skipped and only a reply ends the loop.
void PVGameSDK::checkNetWithCompletetion(std::function<void()> completion, int attempt)
{
    HttpRequest request;
    request.url = BuildSettings::get("ConnectivityCheckUrl");
    request.timeout = networkCheck.timeout;
    uint64_t generation = generation_;
    // The lambda is mutable so that the completion can be moved on from attempt to attempt instead
    // of being copied.
    HttpClient::shared().send(request, [this, completion = std::move(completion), attempt, generation](HttpResponse response) mutable {
        if (generation != generation_)
            return;
        // A reply of any status shows that the network carries traffic. Failed attempts are
        // repeated after a pause (and, when a limit is set, only so often: the init then goes
        // ahead and tells the user when it fails too).
        if (!response.transportFailed() || (networkCheck.attempts > 0 && attempt >= networkCheck.attempts)) {
            completion();
            return;
        }
        MainThread::postDelayed(networkCheck.pause, [this, completion = std::move(completion), attempt, generation]() mutable {
            // Checked again because a reset may fall within the pause.
            if (generation == generation_)
                checkNetWithCompletetion(std::move(completion), attempt + 1);
        });
    });
}

// Sends command 1001 and, on success, configures the aggregator from the reply. Failure shows an
// alert and answers the caller with 1; success answers nothing yet, since aggregatorInitResult
// does that.
void PVGameSDK::handleSDKInit()
{
    uint64_t generation = generation_;
    PVGameSDKInitManager::defaultManager().asyncInit(
        [this, generation](int code, const std::string& msg, const std::optional<TMRKDSDKInitResultData>& data) {
            if (generation != generation_)
                return;
            if (code != 0) {
                ChannelAlerts::show("提示", msg.empty() ? "初始化错误" : msg, "确定");
                if (completion_)
                    completion_(1);
                return;
            }
            auto& store = PVConfigureManager::defaultManager();
            // Points into the reply data, which is only borrowed for this callback, so the values
            // are copied into the store as text here.
            const PlistValue* params = data && data->channelParams ? &*data->channelParams : nullptr;
            auto param = [params](const char* key) {
                const PlistValue* value = params ? params->find(key) : nullptr;
                return value ? value->toString() : std::string();
            };
            // A parameter that did not come is stored as an empty string. An empty app id then
            // makes loginInView return -1.
            store.setThirdAppID(param("appid"));
            store.setThirdAppKey(param("appkey"));
            // Observed before the aggregator is started, so a notice posted during initWithConfig
            // is heard as well.
            initObserver_ = NotificationCenter::defaultCenter().addObserver(
                kAggregatorInitDidFinishNotification, [this](const Notification& notice) { aggregatorInitResult(notice); });
            Aggregator::shared().initWithConfig({store.thirdAppID(), store.thirdAppKey()});
        });
}

void PVGameSDK::aggregatorInitResult(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    // The aggregator's error code is passed through, with 0 for success. A notice without an
    // "error" entry counts as a failure and gives -1.
    if (completion_)
        completion_(error ? int(error->toInteger(-1)) : -1);
}

// A return of 0 says only that the login was started; its outcome comes through loginCallback. The
// observers are in place before the aggregator is called, so an immediate notice is not missed.
int PVGameSDK::loginInView(void*)
{
    const auto& store = PVConfigureManager::defaultManager();
    if (store.appID().empty() || store.thirdAppID().empty())
        return -1;
    // Observed afresh at each login, so a repeated login never observes twice.
    loginObservers_.clear();
    loginObservers_.add(kAggregatorLoginNotification, [this](const Notification& n) { loginCallback(n); });
    loginObservers_.add(kAggregatorLogoutNotification, [this](const Notification&) { logoutCallback(); });
    loginObservers_.add(kKDGameNotification_Switch_Account, [this](const Notification&) { switchAccountCallback(); });
    channelLog("**** loginInView");
    Aggregator::shared().login();
    return 0;
}

// Only an "error" that is present and 0 goes on to the token exchange. The aggregator's success is
// therefore half of the login: isLogined answers from the token and uin in the session store.
void PVGameSDK::loginCallback(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    if (!error || error->toInteger(-1) != 0) {
        ChannelAlerts::show("提示", "登录失败", "确定");
        return;
    }
    channelLog("**** kdsdkLoginInit");
    PVConfigureManager::defaultManager().kdsdkLoginInit();
}

void PVGameSDK::logout()
{
    // The local session ends before the aggregator is told, so code reacting to the aggregator's
    // logout notice meets a store that has already been cleared.
    PVConfigureManager::defaultManager().clearData();
    PVGameSDKOnlineReportManager::defaultManager().logoutReset();
    Aggregator::shared().logout();
}

// Reposts the aggregator's notice under the SDK's own name, so a game need not observe the
// aggregator itself.
void PVGameSDK::logoutCallback() { NotificationCenter::defaultCenter().post(kPVGameNotification_Logout_Succeed); }

void PVGameSDK::switchAccountCallback() { NotificationCenter::defaultCenter().post(kPVGameNotification_Switch_Account); }

void PVGameSDK::uploadGamePlayerInfo(const GamePlayerInfo& info)
{
    auto& store = PVConfigureManager::defaultManager();
    // These keys serve both the comparison and the stored record, so a field added here takes part
    // in both. The pointers refer to the caller's info and are used only during this call.
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 13> fields {{
        {"type", &info.type},
        {"player_id", &info.playerID},
        {"player_nickname", &info.playerNickName},
        {"server_name", &info.severName},
        {"server_id", &info.severID},
        {"player_level", &info.gameLevel},
        {"gender", &info.gender},
        {"vipLevel", &info.vipLevel},
        {"balance", &info.balance},
        {"fightvalue", &info.fightvalue},
        {"profession", &info.profession},
        {"partyname", &info.partyname},
        {"oldname", &info.oldname},
    }};

    // The same role reported again, value for value, is not sent twice. A value that is
    // missing never counts as unchanged.
    if (const auto& cached = store.playerDict()) {
        // All 13 fields must be present and equal. "type" is among them, so the same role reported
        // under another type is sent again, and a report lacking, say, "partyname" is sent each
        // time.
        bool unchanged = true;
        for (const auto& [key, value] : fields) {
            auto it = cached->find(key);
            if (!*value || it == cached->end() || it->second != **value) {
                unchanged = false;
                break;
            }
        }
        if (unchanged)
            return;
    }

    PVConfigureManager::PlayerDict record;
    for (const auto& [key, value] : fields)
        record[key] = storedText(*value);
    // Stored before the upload is started, because baseReqDict takes "server_id" from this record
    // for the envelopes it builds.
    store.setPlayerDict(record);

    PVGameSDKUploadPlayerInfoManager::defaultManager().asyncUpload(info, [](int) {});

    AggregatorRoleInfo role;
    role.serverId = storedText(info.severID);
    role.serverName = storedText(info.severName);
    role.gameRoleName = storedText(info.playerNickName);
    role.gameRoleID = storedText(info.playerID);
    role.gameUserBalance = storedText(info.balance);
    role.vipLevel = storedText(info.vipLevel);
    role.gameUserLevel = storedText(info.gameLevel);
    role.partyName = storedText(info.partyname);
    role.roleCreatTime = "0";
    role.fightPower = storedText(info.fightvalue);
    // The flag is true only for the exact type "CreateRole"; a missing type or another spelling
    // gives false.
    Aggregator::shared().updateRoleInfo(role, info.type && *info.type == "CreateRole");
}

bool PVGameSDK::isLogined() const
{
    const auto& store = PVConfigureManager::defaultManager();
    // Both values are needed; a token without a uin does not count as logged in.
    return store.loginToken() && store.loginUin();
}

std::optional<std::string> PVGameSDK::loginToken() const { return PVConfigureManager::defaultManager().loginToken(); }
std::optional<std::string> PVGameSDK::loginUin() const { return PVConfigureManager::defaultManager().loginUin(); }
std::optional<std::string> PVGameSDK::accountName() const { return PVConfigureManager::defaultManager().accountName(); }

// Answers before it returns, with code 0. An age that does not read as a number is given as -1.
void PVGameSDK::queryRealNameStatus(RealNameCompletion completion)
{
    PlistValue info = Aggregator::shared().realNameInfo();
    if (completion)
        completion(0, info.find("realName")->toBool(), info.find("age")->toInteger(-1));
}

void PVGameSDK::openRealNameWindowInView(void*, Completion completion)
{
    // A second request replaces the first one's completion, so a later answer goes to the latest
    // caller.
    realAuthCompletion_ = std::move(completion);
    // One observation however often the window is asked for, so each answer is given once.
    realAuthObservers_.clear();
    realAuthObservers_.add(kAggregatorRealAuthNotification,
                           [this](const Notification& notice) { aggregatorRealAuthResult(notice); });
    Aggregator::shared().showRealNameVerification();
}

void PVGameSDK::aggregatorRealAuthResult(const Notification& notice)
{
    if (!realAuthCompletion_)
        return;
    const PlistValue* realName = notice.userInfo.find("realName");
    // Gives 0 when the notice confirms the real name and 1 otherwise, including when the
    // "realName" entry is missing.
    realAuthCompletion_(realName && realName->toBool() ? 0 : 1);
}

} // namespace tolvan
