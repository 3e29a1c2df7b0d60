#pragma once
// A channel adapter that answers at once, in place of a channel's own screens: login gives
// a fixed user, a payment the outcome chosen for it. It serves the demo and the tests until
// a real channel adapter is set on the aggregator.

#include "channel/ChannelAdapterInterface.h"

#include <memory>
#include <string>

namespace tolvan {

class StandInChannelAdapter : public ChannelAdapterInterface,
                              public std::enable_shared_from_this<StandInChannelAdapter> {
public:
    enum class PaymentOutcome { Paid, Cancelled, Failed };

    // The user the next logins report.
    void setLoginUser(std::string userId, std::string userNick, std::string sessionId);
    void setPaymentOutcome(PaymentOutcome outcome) { outcome_ = outcome; }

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
    int buyOrderId(const std::string& orderId, const AdapterProductInfo& product, const AdapterRoleInfo& role) override;

    // What the aggregator handed in last (tests).
    const AdapterRoleInfo& lastRole() const { return lastRole_; }
    const AdapterProductInfo& lastProduct() const { return lastProduct_; }
    const std::string& lastOrderId() const { return lastOrderId_; }
    int loginCount() const { return loginCount_; }

private:
    std::string nextUserId_ = "standin-user";
    std::string nextUserNick_ = "standin-user";
    std::string nextSessionId_ = "standin-sign";
    std::string userId_;
    std::string userNick_;
    std::string sessionId_;
    PlistValue userDict_;
    PlistValue payDict_;
    PaymentOutcome outcome_ = PaymentOutcome::Paid;
    AdapterRoleInfo lastRole_;
    AdapterProductInfo lastProduct_;
    std::string lastOrderId_;
    int loginCount_ = 0;
};

} // namespace tolvan
