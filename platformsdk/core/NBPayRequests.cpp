#include "platformsdk/core/NBPayRequests.h"

#include "platform/AdvertisingIdentifier.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/ShareVale.h"

namespace tolvan {
namespace {

const PlistValue kServerError("服务器错误");

void send(const std::string& path, const NBParameters& parameters, std::function<void(const PlistValue&)> onReply,
          std::function<void()> onTransportFailure)
{
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        path, parameters, std::move(onReply), [onTransportFailure = std::move(onTransportFailure)](const NBRequestError&) {
            if (onTransportFailure)
                onTransportFailure();
        });
}

int64_t status(const PlistValue& reply, const char* key) { return NBValue::integerValue(NBValue::get(reply, key)); }

void fail(const NBMessageFailure& failed, const PlistValue& message)
{
    if (failed)
        failed(message);
}

void fail(const NBMessageCodeFailure& failed, const PlistValue& message, const PlistValue& code)
{
    if (failed)
        failed(message, code);
}

enum class Balance { Coins, Vouchers, StarCoins };

// The three balance orders set the same keys in three different orders.
NBParameters balanceOrder(Balance balance, const NBOrderInfo& order)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", balance == Balance::Coins ? "ptb" : balance == Balance::Vouchers ? "djq" : "xb");
    p.set("p", order.money);
    if (balance == Balance::Coins) {
        p.set("xx", order.discount);
        p.set("b", order.realMoney);
        p.set("cid", order.cid);
    } else {
        p.set("b", order.realMoney);
        p.set("cid", order.cid);
        p.set("xx", order.discount);
    }
    p.set("sb", order.sb);
    p.set("c", share.idfaStr());
    p.set("d", share.appID());
    p.set("e", share.chanelid());
    p.set("f", share.userName());
    p.set("x", order.roleId);
    switch (balance) {
    case Balance::Coins:
        p.set("y", order.cpExtend);
        p.set("j", share.gameID());
        p.set("k", order.productName);
        p.set("tr", share.subUserName());
        p.set("h", order.serverId);
        p.set("l", order.productDesc);
        break;
    case Balance::Vouchers:
        p.set("h", order.serverId);
        p.set("j", share.gameID());
        p.set("tr", share.subUserName());
        p.set("k", order.productName);
        p.set("l", order.productDesc);
        p.set("y", order.cpExtend);
        break;
    case Balance::StarCoins:
        p.set("h", order.serverId);
        p.set("j", share.gameID());
        p.set("k", order.productName);
        p.set("l", order.productDesc);
        p.set("y", order.cpExtend);
        p.set("tr", share.subUserName());
        break;
    }
    p.set("os", "ios");
    return p;
}

template<typename Model>
void sendBalanceOrder(Balance balance, const NBOrderInfo& order, std::function<void(const Model&)> success,
                      NBMessageCodeFailure failed)
{
    NBEndpoint endpoint = balance == Balance::Coins ? NBEndpoint::CoinPay
        : balance == Balance::Vouchers              ? NBEndpoint::VoucherPay
                                                    : NBEndpoint::StarCoinPay;
    send(
        NBEndpointTable::value(endpoint), balanceOrder(balance, order),
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(Model::responseWithDic(reply));
            } else {
                fail(failed, NBValue::get(reply, "c"), NBValue::get(reply, "z"));
            }
        },
        [failed] { fail(failed, kServerError, PlistValue("501")); });
}

// App and WeChat orders differ only in "z", the order of "sb" and "p", and where "h" comes from.
NBParameters appOrWeChatOrder(bool app, const NBOrderInfo& order)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", app ? "zfb" : "wx");
    if (app) {
        p.set("sb", order.sb);
        p.set("p", order.money);
    } else {
        p.set("p", order.money);
        p.set("sb", order.sb);
    }
    p.set("xx", order.discount);
    p.set("b", order.realMoney);
    p.set("cid", order.cid);
    p.set("c", share.userName());
    p.set("d", order.roleId);
    p.set("e", order.serverId);
    p.set("f", share.gameID());
    p.set("x", order.orderNumber);
    p.set("y", order.productDesc);
    p.set("j", share.appID());
    p.set("k", share.chanelid());
    p.set("tr", share.subUserName());
    if (app)
        p.set("h", share.idfaStr());
    else
        p.set("h", AdvertisingIdentifier::uuidString());
    p.set("l", order.productName);
    p.set("n", order.cpExtend);
    p.set("os", "ios");
    return p;
}

NBParameters topUp(bool app, const std::string& money)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", app ? "zfb" : "wx");
    p.set("b", money);
    p.set("c", share.userName());
    p.set("os", "ios");
    p.set("h", AdvertisingIdentifier::uuidString());
    p.set("j", share.gameID());
    p.set("k", share.chanelid());
    return p;
}

} // namespace

void NBPayRequests::doAlipayAppPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                            std::function<void(const AlipayInfo&)> success, NBMessageFailure failed)
{
    send(
        url, appOrWeChatOrder(true, order),
        [success, failed](const PlistValue& reply) {
            int64_t z = status(reply, "z");
            if (z == 1) {
                if (success)
                    success(AlipayInfo::responseWithDic(reply));
            } else if (z == 11) {
                fail(failed, PlistValue("11"));
            } else {
                fail(failed, NBValue::get(reply, "b"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

void NBPayRequests::doWxPayWithMoney(const NBOrderInfo& order, const std::string& url,
                                     std::function<void(const NotifyServer&)> success, NBMessageFailure failed)
{
    send(
        url, appOrWeChatOrder(false, order),
        [success, failed](const PlistValue& reply) {
            if (reply.isNull()) {
                fail(failed, kServerError);
                return;
            }
            int64_t code = status(reply, "code");
            if (code == 1) {
                NotifyServer response;
                response.url = NBValue::get(reply, "data");
                if (success)
                    success(response);
            } else if (code == 11) {
                fail(failed, PlistValue("11"));
            } else {
                fail(failed, NBValue::get(reply, "msg"));
            }
        },
        [failed] { fail(failed, kServerError); });
}

void NBPayRequests::doPtbPayWithMoney(const NBOrderInfo& order, std::function<void(const PtbPay&)> success,
                                      NBMessageCodeFailure failed)
{
    sendBalanceOrder<PtbPay>(Balance::Coins, order, std::move(success), std::move(failed));
}

void NBPayRequests::doDjqPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                      NBMessageCodeFailure failed)
{
    sendBalanceOrder<DiscountPayWay>(Balance::Vouchers, order, std::move(success), std::move(failed));
}

void NBPayRequests::doStarsPayWithMoney(const NBOrderInfo& order, std::function<void(const DiscountPayWay&)> success,
                                        NBMessageCodeFailure failed)
{
    sendBalanceOrder<DiscountPayWay>(Balance::StarCoins, order, std::move(success), std::move(failed));
}

void NBPayRequests::doBuyPtbByAlipayWithMoney(const std::string& money, std::function<void(const AlipayInfo&)> success,
                                              NBMessageFailure failed)
{
    send(
        NBEndpointTable::value(NBEndpoint::CoinTopUpApp), topUp(true, money),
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

void NBPayRequests::doBuyPtbByWxWithMoney(const std::string& money, std::function<void(const NotifyServer&)> success,
                                          NBMessageFailure failed)
{
    send(
        NBEndpointTable::value(NBEndpoint::CoinTopUpWeb), topUp(false, money),
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                NotifyServer response;
                response.url = NBValue::get(reply, "c");
                response.messge = NBValue::get(reply, "b");
                if (success)
                    success(response);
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
