#include "channel/PVConfigureManager.h"

#include "channel/Aggregator.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/PVGameSDKLoginManager.h"
#include "channel/PVGameSDKOnlineReportManager.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <mutex>

namespace tolvan {
namespace {

// Four exchanges in all before the user is told.
constexpr int64_t maximumTries = 4;

std::unique_ptr<PVConfigureManager>& instance()
{
    static std::unique_ptr<PVConfigureManager> manager;
    return manager;
}

} // namespace

PVConfigureManager& PVConfigureManager::defaultManager()
{
    // Created on the main thread before any request leaves it; the lock-free first use is
    // guarded by the function-local static below.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!instance())
            instance().reset(new PVConfigureManager());
    });
    return *instance();
}

void PVConfigureManager::resetForTesting()
{
    defaultManager();
    instance().reset(new PVConfigureManager());
}

void PVConfigureManager::clearData()
{
    ++session_;
    fuid_ = 0;
    tryCount_ = 0;
    waitingLogins_.clear();
    loginToken_.reset();
    loginUin_.reset();
    accountName_.reset();
    playerDict_.reset();
}

std::string PVConfigureManager::thirdLoginUin() const { return Aggregator::shared().userId(); }
std::string PVConfigureManager::thirdLoginToken() const { return Aggregator::shared().userToken(); }
std::string PVConfigureManager::thirdLoginAccountName() const { return Aggregator::shared().userNick(); }

void PVConfigureManager::kdsdkLoginInit()
{
    // The exchange runs beside the main thread, so a second notice can come while one is
    // under way: it gets its own exchange afterwards, for the account it announced.
    if (tryCount_ != 0) {
        waitingLogins_.push_back(currentLogin());
        return;
    }
    exchangeLogin_ = currentLogin();
    kdsdkLogin();
}

PVConfigureManager::LoginRequest PVConfigureManager::currentLogin() const
{
    return {thirdLoginUin(), thirdLoginToken(), thirdLoginAccountName()};
}

void PVConfigureManager::startWaitingLogin()
{
    if (waitingLogins_.empty() || tryCount_ != 0)
        return;
    exchangeLogin_ = std::move(waitingLogins_.front());
    waitingLogins_.pop_front();
    kdsdkLogin();
}

void PVConfigureManager::kdsdkLogin()
{
    std::string uid = exchangeLogin_.uid;
    if (uid.empty())
        uid = accountName_.value_or("");
    std::string token = exchangeLogin_.token;
    std::string userName = exchangeLogin_.userName;
    if (userName.empty())
        userName = uid;
    ++tryCount_;
    uint64_t session = session_;
    PVGameSDKLoginManager::defaultManager().asyncLogin(
        uid, token, userName,
        [session](int result, const std::string& replyUid, const std::string& replyToken, const std::string& replyName,
                  int64_t replyFuid) {
            defaultManager().loginFinished(session, result, replyUid, replyToken, replyName, replyFuid);
        });
}

void PVConfigureManager::loginFinished(uint64_t session, int result, const std::string& uid, const std::string& token,
                                       const std::string& userName, int64_t fuid)
{
    // The exchange now runs beside the main thread, so a logout can come first: its
    // reply then belongs to a session that has ended.
    if (session != session_)
        return;
    if (result == 0) {
        auto valueOrNone = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
        loginUin_ = valueOrNone(uid);
        loginToken_ = valueOrNone(token);
        accountName_ = valueOrNone(userName);
        fuid_ = fuid;
        NotificationCenter::defaultCenter().post(kPVGameNotification_Login_Succeed);
        auto& report = PVGameSDKOnlineReportManager::defaultManager();
        // The first ping goes out at once; the timed ones start when it is done, whatever
        // its result.
        report.asyncOnlineReport([session](int, float) {
            if (defaultManager().session_ == session)
                PVGameSDKOnlineReportManager::defaultManager().startOnlineReportTimer();
        });
        tryCount_ = 0;
        startWaitingLogin();
        return;
    }
    if (tryCount_ >= maximumTries) {
        channelLog("******** kdsdkLogin 登录失败了，退出重试");
        // The user may log in again straight away: the next login notice starts a fresh
        // exchange instead of being refused until a logout.
        tryCount_ = 0;
        MainThread::post([] { ChannelAlerts::show("登录失败，点击确定退出重试", "", "确定"); });
        startWaitingLogin();
        return;
    }
    channelLog("******** kdsdkLogin 登录失败了，重试");
    kdsdkLogin();
}

} // namespace tolvan
