#pragma once
// The payment requests: an order of the game for each pay way of the checkout, buying
// platform coins, and the start-up information. Each takes its common fields from
// ShareVale, sends over the encoded channel and calls exactly one callback on the main
// thread (the start-up request calls none when the service says no). Status 11 of an app or
// web order means the service settled it without a payment: it goes to `settled` when one
// is given (a message of the service can never pass for it), else to the failure as "11".

#include "platform/PlistValue.h"
#include "platformsdk/core/AlipayInfo.h"
#include "platformsdk/core/DiscountPayWay.h"
#include "platformsdk/core/NBRequestCallbacks.h"
#include "platformsdk/core/NotifyServer.h"
#include "platformsdk/core/PtbPay.h"

#include <functional>
#include <optional>
#include <string>

namespace tolvan {

// The order as the checkout gives it; a missing value (no coupon: no `cid`) is left out of
// the request.
struct NBOrderInfo {
    std::optional<std::string> money;
    std::optional<std::string> realMoney;
    std::optional<std::string> cid;
    std::optional<std::string> sb;
    std::optional<std::string> orderNumber;
    std::optional<std::string> discount;
    std::optional<std::string> roleId;
    std::optional<std::string> serverId;
    std::optional<std::string> productName;
    std::optional<std::string> productDesc;
    std::optional<std::string> cpExtend;
};

class NBPayRequests {
public:
    // Pay ways 5 and 31: `url` is "AlipayappBillion/apppay" or "AlipayappotherBillion/apppay".
    static void doAlipayAppPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                        std::function<void(const AlipayInfo&)> success, NBMessageFailure failed,
                                        std::function<void()> settled = nullptr);
    // Pay ways 6 and 32: `url` is "Wxh5Billion/h5pay" or "Wxh5otherBillion/h5pay".
    static void doWxPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                 std::function<void(const NotifyServer&)> success, NBMessageFailure failed,
                                 std::function<void()> settled = nullptr);
    // The balance payments take the money as the request comes. `unknown`, when given, hears a
    // request that may have reached the service but got no answer (a time-out, a connection
    // dropped after sending): it may have been charged. Without it, and for a request that
    // never went out, a transport failure is the failure ("服务器错误", "501").
    // Pay way 1 (platform coins); the order number is not sent.
    static void doPtbPayWithMoney(const NBOrderInfo& order, std::function<void(const PtbPay&)> success,
                                  NBMessageCodeFailure failed, std::function<void()> unknown = nullptr);
    // Pay way 4 (voucher balance).
    static void doDjqPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                  NBMessageCodeFailure failed, std::function<void()> unknown = nullptr);
    // Pay way 10 (star coins).
    static void doStarsPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                    NBMessageCodeFailure failed, std::function<void()> unknown = nullptr);
    static void doBuyPtbByAlipayWithMoney(const std::string& money, std::function<void(const AlipayInfo&)> success,
                                          NBMessageFailure failed);
    static void doBuyPtbByWxWithMoney(const std::string& money, std::function<void(const NotifyServer&)> success,
                                      NBMessageFailure failed);
    // Success gets the reply's "data".
    static void doGetSdkInfo(std::function<void(const PlistValue& data)> success, NBMessageFailure failed);
};

} // namespace tolvan
