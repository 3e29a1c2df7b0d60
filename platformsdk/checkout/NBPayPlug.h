#pragma once
// The payment bridge: hands a server-signed order string to the payment client and turns the
// client's result into one result callback with a status text. A "paid" result from the
// client is only a reason to ask: the order counts as paid once the service confirms it,
// never on the strength of a returned address alone. The service is asked as the checkout
// asks about any payment whose word comes from it (NBPayPolling: at once, then every 2 s, up
// to 31 times), since its record of a payment may come seconds after the client's answer.
// One process-wide instance, main thread only.

#include "platform/PlistValue.h"
#include "platformsdk/checkout/NBPayError.h"
#include "platformsdk/checkout/NBPayPolling.h"
#include "platformsdk/core/AlipayInfo.h"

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
    // The client said paid for this order (its number as the service knows it): the owner
    // asks the service itself, with its own result polling, and the bridge tells it nothing
    // more of this payment. An owner that takes the player's money shows it is waiting
    // meanwhile, rather than letting the player leave as though nothing had been paid.
    using ConfirmingBlock = std::function<void(const std::string& orderNumber)>;

    static NBPayPlug& sharedInstance();

    void setPayWay(unsigned payWay) { payWay_ = payWay; }
    unsigned payWay() const { return payWay_; }
    void setAlipayInfo(const AlipayInfo& info) { alipayInfo_ = info; }
    const AlipayInfo& alipayInfo() const { return alipayInfo_; }

    // Keeps `block` (and `confirming`) for every later result and, for app payment, starts
    // it; any other pay way starts nothing. Without `confirming` the bridge asks the service
    // itself and reports "充值成功" on its confirmation, "充值失败" once it stopped asking.
    void doPay(ResultBlock block, ConfirmingBlock confirming = nullptr);
    // Hands the order string and our return scheme to the payment client. A payment the client
    // ends by itself (it could not show its cashier) is delivered as a result.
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

private:
    NBPayPlug();
    void deliver(const std::string& message, const std::optional<NBPayError>& error);
    void unconfirmed();

    unsigned payWay_ = kAppPayment;
    AlipayInfo alipayInfo_;
    PlistValue alipayResultDic_;
    ResultBlock block_;
    ConfirmingBlock confirming_;
    // The bridge's own questions to the service; each payment and each result stops the
    // questions about an earlier one.
    NBPayPolling confirmation_;
};

} // namespace tolvan
