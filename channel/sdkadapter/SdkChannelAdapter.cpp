/*
 * Turns the platform SDK's callbacks into notifications and keeps the user state that their
 * observers read back. Login, logout and a payment each start with a call that returns 0 at once;
 * the outcome comes as a notification, so the return value says nothing about success. Login and
 * logout notices are posted directly, after the fields are updated, while payment answers are
 * queued on the main loop. Login callbacks hold the adapter weakly, and payment callbacks do not
 * need it at all.
 */
#include "channel/sdkadapter/SdkChannelAdapter.h"

#include "base/RuntimeLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/sdkadapter/ChannelFile.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platformsdk/ui/NBLoginVC.h"
#include "platformsdk/ui/NorbSDK.h"

#include <cinttypes>
#include <cstdio>

namespace tolvan {

int SdkChannelAdapter::initWithDictionary(const PlistValue& channelConfig)
{
    // Stored before the notice goes out, so an observer that asks for the channel code at once
    // already gets this configuration.
    channelConfig_ = channelConfig;
    NorbSDK::didFinishLaunching();
    NotificationCenter::defaultCenter().post(kAdapterInitDidFinishNotification,
                                             PlistValue::Dict {{"error", 0}, {"msg", "channel init success"}});
    return 0;
}

int SdkChannelAdapter::login()
{
    // A window closed without a login holds the guard no longer.
    if (hasShowLogin_ && NBLoginVC::current())
        return 0;
    hasShowLogin_ = true;
    // True only while the SDK call below is still running. The failure callback shares the flag
    // and so can tell a refusal made inside that call from one that comes later.
    auto opening = std::make_shared<bool>(true);
    // Needs the adapter to be owned by a shared_ptr; otherwise this pointer is empty and both
    // callbacks return without doing anything.
    std::weak_ptr<SdkChannelAdapter> weak = weak_from_this();
    NorbSDK::loadLoginViewResultSuccess(
        [weak](const std::string&, const std::string& userName, const std::string& sign, const std::string& rz) {
            auto self = weak.lock();
            if (!self)
                return;
            // The guard and the real-name status change before the notice is posted, so an
            // observer that calls login or realNameInfo from it sees the new state.
            self->hasShowLogin_ = false;
            self->rzStatus_ = rz;
            self->loginStateChange(true, userName, sign);
        },
        [weak, opening](int64_t code, const std::string& message) {
            auto self = weak.lock();
            if (!self)
                return;
            // This code is handled as a logout, not as a refusal: it clears the user and posts the
            // logout notice, whether or not a window is opening.
            if (code == -9) {
                self->loggedOutOnPlatform();
                return;
            }
            // Refused before any window opened (an update due, no window): nothing holds the
            // guard. Later refusals leave the window open for another attempt.
            if (*opening) {
                runtimeLog(LogLevel::Warning, "platform login refused: %" PRId64 " %s", code, message.c_str());
                self->hasShowLogin_ = false;
            }
        });
    *opening = false;
    return 0;
}

void SdkChannelAdapter::loggedOutOnPlatform()
{
    hasShowLogin_ = false;
    // With "0" realNameInfo reports no real name and age -1, the same as before any login.
    rzStatus_ = "0";
    loginStateChange(false, {}, {});
}

int SdkChannelAdapter::logout()
{
    NorbSDK::LoginOut();
    loggedOutOnPlatform();
    return 0;
}

void SdkChannelAdapter::loginStateChange(bool loggedIn, std::string uid, std::string sessionId)
{
    // The aggregator reads the user from the adapter while it handles the notice.
    isLogin_ = loggedIn;
    userId_ = uid;
    userNick_ = uid;
    sessionId_ = sessionId;
    // The logout notice carries no ids; by now the fields hold the empty strings passed in.
    if (!loggedIn) {
        NotificationCenter::defaultCenter().post(kAdapterLogoutNotification, PlistValue::Dict {{"error", 0}, {"msg", "logout"}});
        return;
    }
    PlistValue::Dict info {{"error", 0}, {"msg", "login success"}};
    // An empty id is left out of the notice, so observers must be ready for a missing key.
    if (!uid.empty())
        info["userId"] = uid;
    if (!sessionId.empty())
        info["sessionId"] = sessionId;
    NotificationCenter::defaultCenter().post(kAdapterLoginNotification, info);
}

// The age is one of three fixed values chosen by the status, not a real age: "2" gives realName
// true and age 10, another nonzero status such as "1" gives true and 20, and zero or no status
// gives false and -1.
PlistValue SdkChannelAdapter::realNameInfo() const
{
    int64_t rz = rzStatus_ ? PlistValue(*rzStatus_).toInteger(0) : 0;
    return PlistValue::Dict {{"realName", rz != 0},
                             {"age", rz == 2 ? 10 : rz != 0 ? 20 : -1},
                             {"realResumeGame", true},
                             {"other", ""}};
}

int SdkChannelAdapter::updateRoleInfoWith(const AdapterRoleInfo& role, bool)
{
    // The report's result is only logged. The caller gets 0 whatever the platform answers.
    NorbSDK::SetUserInfoDataWithRoleId(role.gameRoleID, role.gameRoleName, role.gameUserLevel, role.serverId,
                                       role.serverName, std::string(), [](int result) {
                                           const char* text = result == 0   ? "服务连接失败"
                                                              : result == 1 ? "提交成功"
                                                              : result == 2 ? "信息不全"
                                                                            : nullptr;
                                           // A result outside 0 to 2 is logged as its number.
                                           std::string line = text ? text : std::to_string(result);
                                           runtimeLog(LogLevel::Info, "AGLog:渠道上传角色信息：%s", line.c_str());
                                       });
    return 0;
}

std::optional<std::string> SdkChannelAdapter::moneyText(int64_t amountCents)
{
    if (amountCents <= 0)
        return std::nullopt;
    char text[32];
    // Whole units and hundredths are split with integer arithmetic, so nothing is rounded: 605
    // gives "6.05" and 10 gives "0.10", where %02 keeps the leading zero. The largest int64_t
    // needs 20 characters, which fits the buffer.
    std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64, amountCents / 100, amountCents % 100);
    return std::string(text);
}

int SdkChannelAdapter::buyOrderId(const std::string& orderId, const AdapterProductInfo& product, const AdapterRoleInfo& role)
{
    // Every order gets an answer: the game's buy callback must not wait for nothing.
    std::optional<std::string> money = moneyText(product.amountCents);
    if (!money) {
        postRecharge(-31, "money is not a payable amount", orderId, product.productOrderID);
        return 0;
    }
    NorbSDK::CheckoutOrder order;
    order.roleId = role.gameRoleID;
    order.money = *money;
    order.serverId = role.serverId;
    order.productName = product.productName;
    order.productDesc = product.productDesc;
    order.attach = orderId;
    // Each result carries the ids of its own order, so overlapping payments keep theirs.
    std::string cpOrderId = product.productOrderID;
    // Both callbacks copy the ids and call a static method, so a payment that ends after the
    // adapter is gone is still answered.
    NorbSDK::loadToPayVCWithroleid(
        order,
        [orderId, cpOrderId](const std::string&, const std::string&) {
            postRecharge(0, "recharge message", orderId, cpOrderId);
        },
        [orderId, cpOrderId](const std::string&, int64_t code, const std::string&) {
            // Only the cancel code becomes -32; every other failure is -31, and the two flags tell
            // a checkout still open or a payment not confirmed from a plain failure.
            postRecharge(code == NorbSDK::kPaymentCancelledCode ? -32 : -31, "recharge message", orderId, cpOrderId,
                         NorbSDK::leavesCheckoutOpen(code), code == NorbSDK::kPaymentUnconfirmedCode);
        });
    return 0;
}

// The arguments are copied into the queued task, since the caller's strings may be gone when it
// runs.
void SdkChannelAdapter::postRecharge(int error, const std::string& message, const std::string& orderId,
                                     const std::string& cpOrderId, bool orderOpen, bool unconfirmed)
{
    // Answered from the main loop, as a checkout would, never inside the aggregator's call.
    MainThread::post([=] {
        PlistValue::Dict info {{"error", error}, {"msg", message}, {"sdkOrderId", ""}};
        if (!orderId.empty())
            info["orderId"] = orderId;
        if (!cpOrderId.empty())
            info["cpOrderId"] = cpOrderId;
        // Both flags are added only when true, so an observer can test for the key alone.
        if (orderOpen)
            info["orderOpen"] = true;
        if (unconfirmed)
            info["unconfirmed"] = true;
        NotificationCenter::defaultCenter().post(kAdapterRechargeResultNotification, info);
    });
}

std::optional<std::string> SdkChannelAdapter::channelCode() const
{
    auto typeOf = [](const PlistValue::Dict& dict) -> std::optional<std::string> {
        auto it = dict.find("channel_type");
        if (it == dict.end())
            return std::nullopt;
        return it->second.toString();
    };
    // A configuration without a type falls through to the file. A file that has entries but no
    // type ends the search with none.
    if (const PlistValue::Dict* config = channelConfig_.dict(); config && typeOf(*config))
        return typeOf(*config);
    // A missing file and an unreadable one both come back empty, so both lead to the default code.
    PlistValue::Dict file = ChannelFile::read();
    if (!file.empty())
        return typeOf(file);
    return std::string(kDefaultChannelCode);
}

} // namespace tolvan
