#include "channel/PVGameSDK_Pay.h"

#include "channel/Aggregator.h"
#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/PVConfigureManager.h"
#include "channel/PVGameSDK.h"
#include "channel/PVGameSDKPayManager.h"
#include "channel/TMRProgressHUD.h"

#include <algorithm>

namespace tolvan {
namespace {

// Characters, not bytes: an order number of 64 Chinese characters is as long as one of 64
// digits.
size_t characterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

} // namespace

PVGameSDK_Pay& PVGameSDK_Pay::defaultKDGamePay()
{
    static PVGameSDK_Pay front;
    return front;
}

PVGameSDK_Pay::PVGameSDK_Pay()
{
    rechargeObserver_ = NotificationCenter::defaultCenter().addObserver(
        kAggregatorRechargeNotification, [this](const Notification& notice) { rechargeResult(notice); });
}

void PVGameSDK_Pay::resetForTesting()
{
    ++generation_;
    aGamePayment_.reset();
    openOrders_.clear();
}

int PVGameSDK_Pay::asyncPay(const PVGameSDKPayment& payment, const std::string&, const std::string&,
                            const std::string&)
{
    if (!PVGameSDK::defaultKDGame().isLogined())
        return -1;
    // Prices are in whole cents already (rounded half away from zero where the game's text
    // had more decimals), so a price that rounds to nothing is refused instead of being
    // ordered for 0.
    if (payment.serialNumber.empty() || characterCount(payment.serialNumber) > 64 || payment.itemID.empty()
        || payment.itemPriceCents <= 0 || payment.itemCount == 0 || payment.itemName.empty())
        return -2;
    aGamePayment_ = payment;
    uint64_t generation = generation_;
    // The order goes on with its own payment, whatever the game buys meanwhile.
    PVGameSDKPayManager::defaultManager().asyncPay(
        payment, [this, generation, payment](int result, const std::string& msg, const std::string& thirdOrderNo) {
            if (generation == generation_)
                orderFinished(payment, result, msg, thirdOrderNo);
        });
    return 0;
}

void PVGameSDK_Pay::orderFinished(const PVGameSDKPayment& payment, int result, const std::string& msg,
                                  const std::string& thirdOrderNo)
{
    if (result != 0 || thirdOrderNo.empty()) {
        TMRProgressHUD::showFailWithTitle("", msg.empty() ? "请求支付失败" : msg);
        // The game hears of the failure too, or it would wait for its purchase forever.
        postResult(payment, PVGameSDKPaymentResult::Failed);
        return;
    }
    // Kept before the checkout opens: opening it may answer an order it gives way to.
    openOrders_.emplace_back(thirdOrderNo, payment);
    AggregatorOrderInfo order;
    order.goodsID = payment.itemID;
    order.productName = payment.itemName;
    order.productOrderID = thirdOrderNo;
    order.count = payment.itemCount;
    order.amountCents = payment.itemSumCents();
    order.extrasParams = payment.reserved;

    AggregatorRoleInfo role;
    if (const auto& player = PVConfigureManager::defaultManager().playerDict()) {
        auto value = [&](const char* key) {
            auto it = player->find(key);
            return it == player->end() ? std::string() : it->second;
        };
        role.serverId = value("server_id");
        role.serverName = value("server_name");
        role.gameRoleName = value("player_nickname");
        role.gameRoleID = value("player_id");
    }
    role.roleCreatTime = "0";
    channelLog("extrasParams: %s", order.extrasParams.c_str());
    Aggregator::shared().pay(order, role);
}

void PVGameSDK_Pay::rechargeResult(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    int64_t code = error ? error->toInteger(-400) : -400;
    const PlistValue* open = notice.userInfo.find("orderOpen");
    bool orderOpen = open && open->toBool();
    const PlistValue* unconfirmedValue = notice.userInfo.find("unconfirmed");
    bool unconfirmed = unconfirmedValue && unconfirmedValue->toBool();
    // The outcome of the order it names; one that names no order we handed over is taken as
    // the latest purchase's.
    const PlistValue* cpOrderId = notice.userInfo.find("cpOrderId");
    std::string number = cpOrderId ? cpOrderId->toString() : std::string();
    auto order = std::find_if(openOrders_.begin(), openOrders_.end(),
                              [&](const auto& entry) { return !number.empty() && entry.first == number; });
    PVGameSDKPayment payment;
    if (order != openOrders_.end())
        payment = order->second;
    else if (aGamePayment_)
        payment = *aGamePayment_;
    if (order != openOrders_.end() && !orderOpen)
        openOrders_.erase(order);
    postResult(payment,
               code == 0 ? PVGameSDKPaymentResult::Paid
               : code == -401 ? PVGameSDKPaymentResult::Cancelled
                              : PVGameSDKPaymentResult::Failed,
               orderOpen, unconfirmed);
}

void PVGameSDK_Pay::postResult(const PVGameSDKPayment& payment, int resultCode, bool orderOpen, bool unconfirmed)
{
    PVGameSDKPaymentResult result;
    result.resultCode = resultCode;
    result.orderOpen = orderOpen;
    result.unconfirmed = unconfirmed;
    result.payment = payment;
    NotificationCenter::defaultCenter().post(kPVGameNotification_Pay_Result, result.toPlist());
}

} // namespace tolvan
