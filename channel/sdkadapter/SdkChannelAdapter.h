#pragma once
// The channel adapter over the game-platform SDK: login through the SDK's login window, the
// role report to the platform, logout; the platform's answers become the kAdapter* notices
// the aggregator observes. Main thread only.

#include "channel/ChannelAdapterInterface.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class SdkChannelAdapter : public ChannelAdapterInterface,
                          public std::enable_shared_from_this<SdkChannelAdapter> {
public:
    static constexpr const char* kChannelName = "Orvanta-cn_iOS";
    static constexpr const char* kChannelVersion = "3.0";
    static constexpr const char* kFrameworkVersion = "v1";
    static constexpr const char* kDefaultChannelCode = "977";

    int initWithDictionary(const PlistValue& channelConfig) override;
    int login() override;
    int logout() override;
    std::string userId() const override { return userId_; }
    std::string userNick() const override { return userNick_; }
    std::string sessionId() const override { return sessionId_; }
    PlistValue realNameInfo() const override;
    void updateUserId(const PlistValue& value) override { adoptUserText(userId_, value); }
    void updateUserNick(const PlistValue& value) override { adoptUserText(userNick_, value); }
    void updateUserDict(const PlistValue& dict) override { userDict_ = dict; }
    void updatePayDict(const PlistValue& dict) override { payDict_ = dict; }
    int updateRoleInfoWith(const AdapterRoleInfo& role, bool isCreate) override;
    // Opens the SDK's checkout; its outcomes are posted as paid, cancelled (the player gave
    // up) or failed. An amount that is no payable one is answered as failed at once.
    int buyOrderId(const std::string& orderId, const AdapterProductInfo& product, const AdapterRoleInfo& role) override;

    // The channel type: the aggregator's configuration, else the channel file, else "977";
    // none when the channel file has entries but no type.
    std::optional<std::string> channelCode() const;
    bool isLogin() const { return isLogin_; }
    bool loginWindowOpen() const { return hasShowLogin_; }

    // "%.2f" of an amount in hundredths; none when it is no payable amount.
    static std::optional<std::string> moneyText(int64_t amountCents);

private:
    void loginStateChange(bool loggedIn, std::string uid, std::string sessionId);
    void loggedOutOnPlatform();
    // `orderOpen`: a failed attempt on a checkout that stays open; another answer follows.
    // `unconfirmed`: the failure is no failure but a payment the service had not confirmed.
    static void postRecharge(int error, const std::string& message, const std::string& orderId,
                             const std::string& cpOrderId, bool orderOpen = false, bool unconfirmed = false);

    PlistValue channelConfig_;
    bool isLogin_ = false;
    bool hasShowLogin_ = false;
    std::optional<std::string> rzStatus_;
    std::string userId_;
    std::string userNick_;
    std::string sessionId_;
    PlistValue userDict_;
    PlistValue payDict_;
};

} // namespace tolvan
