#include "platformsdk/checkout/NBPayPlug.h"

#include "base/RuntimeLog.h"
#include "platform/MainThread.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NorbSDK.h"

#include <chrono>

namespace tolvan {

NBPayPlug& NBPayPlug::sharedInstance()
{
    // A function-local static is made once, even with racing first callers.
    static NBPayPlug instance;
    return instance;
}

NBPayPlug::NBPayPlug()
{
    // Addresses of our return scheme with the host "safepay" reach us through the facade.
    NorbSDK::setPaymentReturnHandler([](const std::string& url) {
        NBPayClient::defaultService().processOrderWithPaymentResult(
            url, [](const PlistValue& result) { NBPayPlug::sharedInstance().setAlipayResultDic(result); });
    });
}

std::string NBPayPlug::returnScheme()
{
    return "NorbelAliPayScheme" + ShareVale::sharedInstance().gameID().value_or("");
}

std::string NBPayPlug::orderNumberOf(const std::string& signStr)
{
    // The signed order string is form fields joined by "&".
    size_t start = 0;
    while (start <= signStr.size()) {
        size_t end = signStr.find('&', start);
        std::string_view field = std::string_view(signStr).substr(start, end == std::string::npos ? end : end - start);
        constexpr std::string_view key = "out_trade_no=";
        if (field.substr(0, key.size()) == key)
            return std::string(field.substr(key.size()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

void NBPayPlug::doPay(ResultBlock block, ConfirmingBlock confirming)
{
    block_ = std::move(block);
    confirming_ = std::move(confirming);
    // A confirmation still under way belongs to the previous payment.
    ++generation_;
    if (payWay_ == kAppPayment)
        Alipay();
}

void NBPayPlug::Alipay()
{
    NBPayClient::defaultService().payOrder(
        NBValue::textValue(alipayInfo_.signStr), returnScheme(), [](const PlistValue& result) {
            // The status only: the rest of a result carries the client's signature.
            runtimeLog(LogLevel::Info, "回调 = resultStatus %s",
                       NBValue::textValue(NBValue::get(result, "resultStatus")).c_str());
        });
}

void NBPayPlug::setAlipayResultDic(const PlistValue& dic)
{
    alipayResultDic_ = dic;
    uint64_t generation = ++generation_;
    std::string status = NBValue::textValue(NBValue::get(dic, "resultStatus"));
    if (status == kStatusPaid) {
        if (confirming_)
            confirming_();
        confirm(orderNumberOf(NBValue::textValue(alipayInfo_.signStr)), kConfirmTries, generation);
        return;
    }
    bool cancelled = status == kStatusCancelled;
    NBPayError error{cancelled ? kCancelledDomain : kFailedDomain, NBValue::leadingInteger(status),
                     NBValue::textValue(NBValue::get(dic, "memo"))};
    deliver(cancelled ? kCancelledText : kFailedText, error);
}

void NBPayPlug::confirm(const std::string& orderNumber, int triesLeft, uint64_t generation)
{
    auto unconfirmed = [this] {
        runtimeLog(LogLevel::Warning, "payment reported as paid but not confirmed by the service");
        deliver(kFailedText, NBPayError{kFailedDomain, NBValue::leadingInteger(kStatusPaid),
                                        NBValue::textValue(NBValue::get(alipayResultDic_, "memo"))});
    };
    if (orderNumber.empty()) {
        unconfirmed();
        return;
    }
    auto retry = [this, orderNumber, triesLeft, generation, unconfirmed] {
        if (generation != generation_)
            return;
        if (triesLeft <= 1) {
            unconfirmed();
            return;
        }
        MainThread::postDelayed(std::chrono::milliseconds(kConfirmIntervalMs),
                                [this, orderNumber, triesLeft, generation] {
                                    if (generation == generation_)
                                        confirm(orderNumber, triesLeft - 1, generation);
                                });
    };
    NBParameters p;
    p.set("z", ShareVale::sharedInstance().userName());
    p.set("x", orderNumber);
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(NBEndpoint::PayResult), p,
        [this, generation, retry](const PlistValue& reply) {
            if (generation != generation_)
                return;
            if (NBValue::integerValue(NBValue::get(reply, "z")) == 1)
                deliver(kPaidText, std::nullopt);
            else
                retry();
        },
        [retry](const NBRequestError&) { retry(); });
}

void NBPayPlug::deliver(const std::string& message, const std::optional<NBPayError>& error)
{
    // Without a callback the result is kept in alipayResultDic and goes no further.
    if (block_)
        block_(payWay_, message, error);
}

} // namespace tolvan
