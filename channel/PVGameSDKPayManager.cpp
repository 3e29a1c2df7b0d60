/*
 * Orders a purchase from the channel API with command 1003 and returns its order number and
 * message. asyncPay builds the request from the payment and the stored player, sends it on the
 * background queue and lets handleReply unpack the answer for the completion.
 */
#include "channel/PVGameSDKPayManager.h"

#include "channel/ChannelWorkQueue.h"
#include "channel/PVConfigureManager.h"

namespace tolvan {

PVGameSDKPayManager& PVGameSDKPayManager::defaultManager()
{
    static PVGameSDKPayManager manager;
    return manager;
}

PlistValue PVGameSDKPayManager::payRequestBlock(const PVGameSDKPayment& payment)
{
    PlistValue::Dict block;
    // Without a stored player the five role keys are left out; with one, a value it lacks is sent
    // as an empty string.
    if (const auto& player = PVConfigureManager::defaultManager().playerDict()) {
        auto role = [&](const char* key) {
            auto it = player->find(key);
            return it == player->end() ? std::string() : it->second;
        };
        block["role_id"] = role("player_id");
        block["role_name"] = role("player_nickname");
        block["role_level"] = role("player_level");
        block["server_id"] = role("server_id");
        block["server_name"] = role("server_name");
    }
    block["order_no"] = payment.serialNumber;
    // Whole hundredths: the price was rounded to cents before the order.
    block["order_amount"] = payment.itemSumCents();
    block["goods_id"] = payment.itemID;
    block["goods_name"] = payment.itemName;
    if (!payment.reserved.empty())
        block["game_ext"] = payment.reserved;
    return block;
}

void PVGameSDKPayManager::asyncPay(const PVGameSDKPayment& payment, Completion completion)
{
    // The block is built before queueing, so the player is read on the caller's thread and the
    // payment need not outlive this call.
    PlistValue::Dict function {{"cmd", 1003}, {"third_pay_req", payRequestBlock(payment)}};
    sendOnQueue(ChannelWorkQueue::background(), prepare("pay/parnter_order", function, 30),
                [completion = std::move(completion)](std::optional<PlistValue> reply) { handleReply(reply, completion); });
}

void PVGameSDKPayManager::handleReply(const std::optional<PlistValue>& reply, const Completion& completion)
{
    ChannelReply read = readReply(reply, "function_res", 1003);
    const PlistValue* pay = read.block ? read.block->find("third_pay_res") : nullptr;
    if (pay && !pay->isDict())
        pay = nullptr;
    // The message is passed on for failures too, so the caller can show it; without a usable
    // "third_pay_res" replyText gets a null pointer.
    completion(read.result, replyText(pay, "msg"), replyText(pay, "third_order_no"));
}

} // namespace tolvan
