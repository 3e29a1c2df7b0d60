#pragma once
// The channel SDK client's configuration and session store: the channel app id and secret
// key, the aggregator's product code and key, what the channel API's init reply hands out,
// the logged-in channel user and the last role the game reported. Nothing is written to
// disk. It also carries the login exchange with the channel API (command 1002).
// Main thread only: requests take what they need of it before they leave the main thread.

#include "platform/PlistValue.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class AlertDialog;

class PVConfigureManager {
public:
    using PlayerDict = std::map<std::string, std::string>;

    static PVConfigureManager& defaultManager();

    const std::optional<PlistValue>& paid() const { return paid_; }
    void setPaid(std::optional<PlistValue> value) { paid_ = std::move(value); }
    const std::optional<std::string>& fdid() const { return fdid_; }
    void setFdid(std::optional<std::string> value) { fdid_ = std::move(value); }
    const std::string& appID() const { return appID_; }
    void setAppID(std::string value) { appID_ = std::move(value); }
    const std::string& appKey() const { return appKey_; }
    void setAppKey(std::string value) { appKey_ = std::move(value); }
    int64_t fuid() const { return fuid_; }
    void setFuid(int64_t value) { fuid_ = value; }
    const std::optional<std::string>& loginToken() const { return loginToken_; }
    void setLoginToken(std::optional<std::string> value) { loginToken_ = std::move(value); }
    const std::optional<std::string>& loginUin() const { return loginUin_; }
    void setLoginUin(std::optional<std::string> value) { loginUin_ = std::move(value); }
    const std::optional<std::string>& accountName() const { return accountName_; }
    void setAccountName(std::optional<std::string> value) { accountName_ = std::move(value); }
    int64_t tryCount() const { return tryCount_; }
    void setTryCount(int64_t value) { tryCount_ = value; }
    const std::optional<PlayerDict>& playerDict() const { return playerDict_; }
    void setPlayerDict(std::optional<PlayerDict> value) { playerDict_ = std::move(value); }
    const std::string& thirdAppKey() const { return thirdAppKey_; }
    void setThirdAppKey(std::string value) { thirdAppKey_ = std::move(value); }
    const std::string& thirdAppID() const { return thirdAppID_; }
    void setThirdAppID(std::string value) { thirdAppID_ = std::move(value); }

    // Ends the login session; the configuration and init values stay.
    void clearData();

    // The channel aggregator's current user.
    std::string thirdLoginUin() const;
    std::string thirdLoginToken() const;
    std::string thirdLoginAccountName() const;

    // Starts a login exchange for the aggregator's current user; while one is under way the
    // user is remembered and exchanged next, each in the order the notices came.
    void kdsdkLoginInit();
    // One exchange; a failure runs the next one, up to four in all.
    void kdsdkLogin();

    // A fresh store, as at launch (tests).
    static void resetForTesting();

private:
    // The aggregator's user as a login notice announced it.
    struct LoginRequest {
        std::string uid;
        std::string token;
        std::string userName;
    };

    PVConfigureManager() = default;
    LoginRequest currentLogin() const;
    void startWaitingLogin();
    void loginFinished(uint64_t session, int result, const std::string& uid, const std::string& token,
                       const std::string& userName, int64_t fuid);

    std::optional<PlistValue> paid_;
    std::optional<std::string> fdid_;
    std::string appID_;
    std::string appKey_;
    int64_t fuid_ = 0;
    std::optional<std::string> loginToken_;
    std::optional<std::string> loginUin_;
    std::optional<std::string> accountName_;
    int64_t tryCount_ = 0;
    std::optional<PlayerDict> playerDict_;
    std::string thirdAppKey_;
    std::string thirdAppID_;
    // Counts login sessions: replies of an exchange that a logout overtook are dropped.
    uint64_t session_ = 0;
    LoginRequest exchangeLogin_;
    std::deque<LoginRequest> waitingLogins_;
};

} // namespace tolvan
