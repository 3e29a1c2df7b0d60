#include "platformsdk/checkout/NBPayPlug.h"

#include "base/RuntimeLog.h"
#include "platform/MainThread.h"
#include "platformsdk/checkout/NBPayClient.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NorbSDK.h"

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
    // Questions still under way belong to the previous payment.
    confirmation_.pause();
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
            // A payment that ended inside the client (it could not even show its cashier)
            // never comes back through our return address: its result is told here, from the
            // main loop, as a returned one would be. Without it the payer waits for ever.
            MainThread::post([result] { NBPayPlug::sharedInstance().setAlipayResultDic(result); });
        });
}

void NBPayPlug::setAlipayResultDic(const PlistValue& dic)
{
    alipayResultDic_ = dic;
    confirmation_.pause();
    std::string status = NBValue::textValue(NBValue::get(dic, "resultStatus"));
    if (status == kStatusPaid) {
        std::string orderNumber = orderNumberOf(NBValue::textValue(alipayInfo_.signStr));
        if (orderNumber.empty()) {
            // Nothing the service could be asked about.
            unconfirmed();
        } else if (confirming_) {
            // A copy: the owner may start another payment from inside it.
            ConfirmingBlock confirming = confirming_;
            confirming(orderNumber);
        } else {
            confirmation_.start(orderNumber, ShareVale::sharedInstance().userName().value_or(""),
                                [this] { deliver(kPaidText, std::nullopt); }, [this] { unconfirmed(); });
        }
        return;
    }
    bool cancelled = status == kStatusCancelled;
    NBPayError error{cancelled ? kCancelledDomain : kFailedDomain, NBValue::leadingInteger(status),
                     NBValue::textValue(NBValue::get(dic, "memo"))};
    deliver(cancelled ? kCancelledText : kFailedText, error);
}

void NBPayPlug::unconfirmed()
{
    runtimeLog(LogLevel::Warning, "payment reported as paid but not confirmed by the service");
    deliver(kFailedText, NBPayError{kFailedDomain, NBValue::leadingInteger(kStatusPaid),
                                    NBValue::textValue(NBValue::get(alipayResultDic_, "memo"))});
}

void NBPayPlug::deliver(const std::string& message, const std::optional<NBPayError>& error)
{
    // Without a callback the result is kept in alipayResultDic and goes no further.
    if (block_)
        block_(payWay_, message, error);
}

} // namespace tolvan
