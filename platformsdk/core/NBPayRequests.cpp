/*
 * Builds and sends the payment requests and sorts each reply into the caller's callbacks. A table
 * of rows names the keys of an order and where each value comes from; orderParameters turns it
 * into NBParameters, filled from the order, ShareVale and the device. Requests that need no detail
 * of a transport error go out through send, while sendBalanceOrder talks to the channel itself,
 * because a lost answer there may mean that money was taken. Callbacks that are empty are skipped.
 */
#include "platformsdk/core/NBPayRequests.h"

#include "platform/AdvertisingIdentifier.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBReplyField.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/ShareVale.h"

#include <span>
#include <type_traits>
#include <variant>

namespace tolvan {
namespace {

const PlistValue kServerError("服务器错误");

// The NBRequestError is dropped here, so a caller cannot tell a time-out from a connection that
// never opened; a request that must know goes to the channel directly, as sendBalanceOrder does.
void send(const std::string& path, const NBParameters& parameters, std::function<void(const PlistValue&)> onReply,
          std::function<void()> onTransportFailure)
{
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        path, parameters, std::move(onReply), [onTransportFailure = std::move(onTransportFailure)](const NBRequestError&) {
            if (onTransportFailure)
                onTransportFailure();
        });
}

// Number and text forms count alike: 1 and "1" both give 1. A missing key or a text without
// leading digits gives 0, which the handlers do not take for a success.
int64_t status(const PlistValue& reply, const char* key) { return NBValue::integerValue(NBValue::get(reply, key)); }

void fail(const NBMessageFailure& failed, const PlistValue& message)
{
    if (failed)
        failed(message);
}

// Status 11: the order needs no payment.
void settle(const std::function<void()>& settled, const NBMessageFailure& failed)
{
    if (settled)
        settled();
    else
        fail(failed, PlistValue("11"));
}

void fail(const NBMessageCodeFailure& failed, const PlistValue& message, const PlistValue& code)
{
    if (failed)
        failed(message, code);
}

// The store's and the device's values that orders carry.
enum class Common { AppId, GameId, Channel, UserName, SubUserName, Idfa, DeviceId };

// The pay way that the request names (the two top-ups share their rows).
struct PayWay {};

// One order parameter as a row: its key and where its value comes from. A missing value
// leaves the key out. Each request keeps its own row order, which is the order the service
// has always been sent.
struct OrderField {
    const char* key;
    // The type held decides the lookup: a member pointer reads the order, a Common goes to
    // commonValue, PayWay takes the argument given to orderParameters and a const char* is sent as
    // it stands. A new alternative needs its own branch there, as the last branch assumes a member
    // pointer.
    std::variant<std::optional<std::string> NBOrderInfo::*, Common, PayWay, const char*> source;
};

std::optional<std::string> commonValue(Common common)
{
    ShareVale& share = ShareVale::sharedInstance();
    switch (common) {
    case Common::AppId:
        return share.appID();
    case Common::GameId:
        return share.gameID();
    case Common::Channel:
        return share.chanelid();
    case Common::UserName:
        return share.userName();
    case Common::SubUserName:
        return share.subUserName();
    case Common::Idfa:
        return share.idfaStr();
    case Common::DeviceId:
        return AdvertisingIdentifier::uuidString();
    }
    return std::nullopt;
}

// Rows are set from top to bottom, so the table's order becomes the order of the keys. payWay
// matters only to tables with a PayWay row; left null there, it drops that key.
NBParameters orderParameters(std::span<const OrderField> fields, const NBOrderInfo& order, const char* payWay = nullptr)
{
    NBParameters p;
    for (const OrderField& field : fields) {
        std::optional<std::string> value = std::visit(
            [&](auto source) -> std::optional<std::string> {
                using Source = decltype(source);
                // Each alternative compiles its own branch only, since order.*source would not
                // build for a Common or a text; the declared return type brings the branches
                // together.
                if constexpr (std::is_same_v<Source, Common>)
                    return commonValue(source);
                else if constexpr (std::is_same_v<Source, PayWay>)
                    return payWay ? std::optional<std::string>(payWay) : std::nullopt;
                else if constexpr (std::is_same_v<Source, const char*>)
                    return std::string(source);
                else
                    return order.*source;
            },
            field.source);
        // An absent value erases a key that was not set, which changes nothing; an empty text is a
        // value and is sent.
        p.set(field.key, value);
    }
    return p;
}

// The balance orders use the letters differently from the app and WeChat orders: "c" is the
// advertising id here and the user name there, so rows cannot be copied across without checking
// the key. No row here carries orderNumber.
const OrderField kCoinOrder[] = {
    {"z", "ptb"},
    {"p", &NBOrderInfo::money},
    {"xx", &NBOrderInfo::discount},
    {"b", &NBOrderInfo::realMoney},
    {"cid", &NBOrderInfo::cid},
    {"sb", &NBOrderInfo::sb},
    {"c", Common::Idfa},
    {"d", Common::AppId},
    {"e", Common::Channel},
    {"f", Common::UserName},
    {"x", &NBOrderInfo::roleId},
    {"y", &NBOrderInfo::cpExtend},
    {"j", Common::GameId},
    {"k", &NBOrderInfo::productName},
    {"tr", Common::SubUserName},
    {"h", &NBOrderInfo::serverId},
    {"l", &NBOrderInfo::productDesc},
    {"os", "ios"},
};

// The keys and sources of kCoinOrder in another order, with only the text of "z" changed.
const OrderField kVoucherOrder[] = {
    {"z", "djq"},
    {"p", &NBOrderInfo::money},
    {"b", &NBOrderInfo::realMoney},
    {"cid", &NBOrderInfo::cid},
    {"xx", &NBOrderInfo::discount},
    {"sb", &NBOrderInfo::sb},
    {"c", Common::Idfa},
    {"d", Common::AppId},
    {"e", Common::Channel},
    {"f", Common::UserName},
    {"x", &NBOrderInfo::roleId},
    {"h", &NBOrderInfo::serverId},
    {"j", Common::GameId},
    {"tr", Common::SubUserName},
    {"k", &NBOrderInfo::productName},
    {"l", &NBOrderInfo::productDesc},
    {"y", &NBOrderInfo::cpExtend},
    {"os", "ios"},
};

// Matches kVoucherOrder except for the text of "z" and the place of "tr", which comes after "y"
// instead of after "j".
const OrderField kStarCoinOrder[] = {
    {"z", "xb"},
    {"p", &NBOrderInfo::money},
    {"b", &NBOrderInfo::realMoney},
    {"cid", &NBOrderInfo::cid},
    {"xx", &NBOrderInfo::discount},
    {"sb", &NBOrderInfo::sb},
    {"c", Common::Idfa},
    {"d", Common::AppId},
    {"e", Common::Channel},
    {"f", Common::UserName},
    {"x", &NBOrderInfo::roleId},
    {"h", &NBOrderInfo::serverId},
    {"j", Common::GameId},
    {"k", &NBOrderInfo::productName},
    {"l", &NBOrderInfo::productDesc},
    {"y", &NBOrderInfo::cpExtend},
    {"tr", Common::SubUserName},
    {"os", "ios"},
};

// The app order carries the advertising id in "h", the WeChat order the device id.
const OrderField kAppOrder[] = {
    {"z", "zfb"},
    {"sb", &NBOrderInfo::sb},
    {"p", &NBOrderInfo::money},
    {"xx", &NBOrderInfo::discount},
    {"b", &NBOrderInfo::realMoney},
    {"cid", &NBOrderInfo::cid},
    {"c", Common::UserName},
    {"d", &NBOrderInfo::roleId},
    {"e", &NBOrderInfo::serverId},
    {"f", Common::GameId},
    {"x", &NBOrderInfo::orderNumber},
    {"y", &NBOrderInfo::productDesc},
    {"j", Common::AppId},
    {"k", Common::Channel},
    {"tr", Common::SubUserName},
    {"h", Common::Idfa},
    {"l", &NBOrderInfo::productName},
    {"n", &NBOrderInfo::cpExtend},
    {"os", "ios"},
};

// Besides "z" and "h", this differs from kAppOrder in sending "p" before "sb".
const OrderField kWeChatOrder[] = {
    {"z", "wx"},
    {"p", &NBOrderInfo::money},
    {"sb", &NBOrderInfo::sb},
    {"xx", &NBOrderInfo::discount},
    {"b", &NBOrderInfo::realMoney},
    {"cid", &NBOrderInfo::cid},
    {"c", Common::UserName},
    {"d", &NBOrderInfo::roleId},
    {"e", &NBOrderInfo::serverId},
    {"f", Common::GameId},
    {"x", &NBOrderInfo::orderNumber},
    {"y", &NBOrderInfo::productDesc},
    {"j", Common::AppId},
    {"k", Common::Channel},
    {"tr", Common::SubUserName},
    {"h", Common::DeviceId},
    {"l", &NBOrderInfo::productName},
    {"n", &NBOrderInfo::cpExtend},
    {"os", "ios"},
};

// Buying platform coins: the amount travels as the order's money.
const OrderField kTopUp[] = {
    {"z", PayWay {}},
    {"b", &NBOrderInfo::money},
    {"c", Common::UserName},
    {"os", "ios"},
    {"h", Common::DeviceId},
    {"j", Common::GameId},
    {"k", Common::Channel},
};

// The WeChat replies fill the web-payment model from keys of their own: the order's page
// comes in "data", the top-up's page and message without the status.
const NBReplyField<NotifyServer> kWeChatOrderReply[] = {
    {"data", &NotifyServer::url},
};

const NBReplyField<NotifyServer> kWeChatTopUpReply[] = {
    {"c", &NotifyServer::url},
    {"b", &NotifyServer::messge},
};

// Shared by the three payments from a balance. Model needs a static responseWithDic, and a status
// of 1 in "z" is the only success. A reply with another status goes to failed, even when unknown
// is given.
template<typename Model>
void sendBalanceOrder(NBEndpoint endpoint, std::span<const OrderField> fields, const NBOrderInfo& order,
                      std::function<void(const Model&)> success, NBMessageCodeFailure failed,
                      std::function<void()> unknown)
{
    // mayHaveArrived starts out true in NBRequestError, so an error counts as uncertain unless the
    // flag has been cleared. With the flag true and unknown given, a time-out calls unknown; with
    // the flag false, failed gets the code "501".
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(endpoint), orderParameters(fields, order),
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(Model::responseWithDic(reply));
            } else {
                // The message sits in "c" here, where the app order and the top-ups use "b" and
                // the WeChat order "msg"; the code is "z" in the form it came.
                fail(failed, NBValue::get(reply, "c"), NBValue::get(reply, "z"));
            }
        },
        [failed, unknown](const NBRequestError& error) {
            // The service takes the money as the request comes: one that may have come
            // and got no answer was not necessarily refused.
            if (unknown && error.mayHaveArrived)
                unknown();
            else
                fail(failed, kServerError, PlistValue("501"));
        });
}

// With topUp("wx", "10") the parameters begin with "z" = "wx" and "b" = "10". The other order
// fields stay unset, because money is the only one that kTopUp reads.
NBParameters topUp(const char* payWay, const std::string& money)
{
    NBOrderInfo order;
    order.money = money;
    return orderParameters(kTopUp, order, payWay);
}

} // namespace

// The order is read into the parameters before the request goes out and no callback refers to it,
// so the callbacks do not need it to stay alive.
void NBPayRequests::doAlipayAppPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                            std::function<void(const AlipayInfo&)> success, NBMessageFailure failed,
                                            std::function<void()> settled)
{
    send(
        url, orderParameters(kAppOrder, order),
        [success, failed, settled](const PlistValue& reply) {
            // Kept in a variable because two values matter: 1 hands over the payment data, 11
            // means there is nothing to pay, and the rest, including 0 for a missing "z", fail
            // with the service's text in "b".
            int64_t z = status(reply, "z");
            if (z == 1) {
                if (success)
                    success(AlipayInfo::responseWithDic(reply));
            } else if (z == 11) {
                settle(settled, failed);
            } else {
                fail(failed, NBValue::get(reply, "b"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

// Takes the same course as the app order, but reads the status from "code" and the message from
// "msg" instead of "z" and "b".
void NBPayRequests::doWxPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                     std::function<void(const NotifyServer&)> success, NBMessageFailure failed,
                                     std::function<void()> settled)
{
    send(
        url, orderParameters(kWeChatOrder, order),
        [success, failed, settled](const PlistValue& reply) {
            // A null reply would otherwise count as status 0 and fail with a null message; the
            // fixed text gives the caller something to show.
            if (reply.isNull()) {
                fail(failed, kServerError);
                return;
            }
            int64_t code = status(reply, "code");
            if (code == 1) {
                if (success)
                    success(NBReplyField<NotifyServer>::read(reply, kWeChatOrderReply));
            } else if (code == 11) {
                settle(settled, failed);
            } else {
                fail(failed, NBValue::get(reply, "msg"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

void NBPayRequests::doPtbPayWithMoney(const NBOrderInfo& order, std::function<void(const PtbPay&)> success,
                                  NBMessageCodeFailure failed, std::function<void()> unknown)
{
    sendBalanceOrder<PtbPay>(NBEndpoint::CoinPay, kCoinOrder, order, std::move(success), std::move(failed),
                              std::move(unknown));
}

void NBPayRequests::doDjqPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                  NBMessageCodeFailure failed, std::function<void()> unknown)
{
    sendBalanceOrder<DiscountPayWay>(NBEndpoint::VoucherPay, kVoucherOrder, order, std::move(success), std::move(failed),
                              std::move(unknown));
}

void NBPayRequests::doStarsPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                  NBMessageCodeFailure failed, std::function<void()> unknown)
{
    sendBalanceOrder<DiscountPayWay>(NBEndpoint::StarCoinPay, kStarCoinOrder, order, std::move(success), std::move(failed),
                              std::move(unknown));
}

// Unlike an app order, a top-up knows no settled outcome, so a status of 11 fails like the others.
void NBPayRequests::doBuyPtbByAlipayWithMoney(const std::string& money, std::function<void(const AlipayInfo&)> success,
                                              NBMessageFailure failed)
{
    send(
        NBEndpointTable::value(NBEndpoint::CoinTopUpApp), topUp("zfb", money),
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(AlipayInfo::responseWithDic(reply));
            } else {
                fail(failed, NBValue::get(reply, "b"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

// The reply is read by "z" and "b", although the WeChat order uses "code" and "msg"; hence the
// separate reply table, which takes the page from "c".
void NBPayRequests::doBuyPtbByWxWithMoney(const std::string& money, std::function<void(const NotifyServer&)> success,
                                          NBMessageFailure failed)
{
    send(
        NBEndpointTable::value(NBEndpoint::CoinTopUpWeb), topUp("wx", money),
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(NBReplyField<NotifyServer>::read(reply, kWeChatTopUpReply));
            } else {
                fail(failed, NBValue::get(reply, "b"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

void NBPayRequests::doGetSdkInfo(std::function<void(const PlistValue& data)> success, NBMessageFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    // The letters have meanings of their own in this request: "x" holds the fixed "ios", which the
    // orders send as "os", and "f" holds the channel.
    p.set("z", share.appID());
    p.set("x", "ios");
    p.set("v", NBEndpointTable::value(NBEndpoint::SdkVersion));
    p.set("g", share.gameID());
    p.set("f", share.chanelid());
    send(
        NBEndpointTable::value(NBEndpoint::SdkInfo), p,
        [success](const PlistValue& reply) {
            // Any other code: the service has nothing to say at start-up.
            if (status(reply, "code") == 1 && success)
                success(NBValue::get(reply, "data"));
        },
        [failed] { fail(failed, kServerError); });
}

} // namespace tolvan
