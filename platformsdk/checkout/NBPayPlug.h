#pragma once
// The payment bridge: hands a server-signed order string to the payment client and turns the
// client's result into one result callback with a status text. A "paid" result from the
// client is only a reason to ask: the bridge reports "充值成功" once the service confirms this
// order, never on the strength of a returned address alone. One process-wide instance, main
// thread only.

#include "platform/PlistValue.h"
#include "platformsdk/checkout/NBPayError.h"
#include "platformsdk/core/AlipayInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvan {

class NBPayPlug {
public:
    // The one way the bridge carries out.
    static constexpr unsigned kAppPayment = 0;
    static constexpr const char* kPaidText = "充值成功";
    static constexpr const char* kCancelledText = "取消充值";
    static constexpr const char* kFailedText = "充值失败";
    static constexpr const char* kCancelledDomain = "支付失败,用户取消支付";
    static constexpr const char* kFailedDomain = "支付失败";
    // Result statuses of the payment client.
    static constexpr const char* kStatusPaid = "9000";
    static constexpr const char* kStatusCancelled = "6001";

    // (pay way, status text, the error; none when paid). Runs on the main thread.
    using ResultBlock =
        std::function<void(unsigned payWay, const std::string& message, const std::optional<NBPayError>& error)>;
    // The client said paid and the service is being asked: the result follows through the
    // result callback. An owner that takes the player's money shows it is waiting meanwhile,
    // rather than letting the player leave as though nothing had been paid.
    using ConfirmingBlock = std::function<void()>;

    static NBPayPlug& sharedInstance();

    void setPayWay(unsigned payWay) { payWay_ = payWay; }
    unsigned payWay() const { return payWay_; }
    void setAlipayInfo(const AlipayInfo& info) { alipayInfo_ = info; }
    const AlipayInfo& alipayInfo() const { return alipayInfo_; }

    // Keeps `block` (and `confirming`) for every later result and, for app payment, starts
    // it; any other pay way starts nothing.
    void doPay(ResultBlock block, ConfirmingBlock confirming = nullptr);
    // Hands the order string and our return scheme to the payment client.
    void Alipay();
    // A result dictionary of the payment client ("resultStatus", "memo"). A paid status is
    // checked with the service before the callback hears of it.
    void setAlipayResultDic(const PlistValue& dic);
    const PlistValue& alipayResultDic() const { return alipayResultDic_; }

    // "NorbelAliPayScheme" and the game id: where the payment client sends its result.
    static std::string returnScheme();
    // The service's order number inside a signed order string (its "out_trade_no" field);
    // empty when it has none.
    static std::string orderNumberOf(const std::string& signStr);

    // How often and how far apart the service is asked to confirm a paid result (its record of
    // the payment may lag the client's answer a little).
    static constexpr int kConfirmTries = 3;
    static constexpr int kConfirmIntervalMs = 2000;

private:
    NBPayPlug();
    void deliver(const std::string& message, const std::optional<NBPayError>& error);
    void confirm(const std::string& orderNumber, int triesLeft, uint64_t generation);

    unsigned payWay_ = kAppPayment;
    AlipayInfo alipayInfo_;
    PlistValue alipayResultDic_;
    ResultBlock block_;
    ConfirmingBlock confirming_;
    // Bumped by each payment and each result, so a slow confirmation of an earlier one is
    // dropped.
    uint64_t generation_ = 0;
};

} // namespace tolvan
