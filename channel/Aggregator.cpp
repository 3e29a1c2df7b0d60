/*
 * Stands between the client code and one channel adapter: requests go down as direct calls, and
 * outcomes come back through the notification centre, where the handlers set up in observeAdapter
 * translate them and post the kAggregator* counterpart. initWithConfig has to come before a login
 * can go through, since an init notice counts as ready only after it. The user fields follow the
 * adapter's login and logout notices, not the calls made here.
 */
#include "channel/Aggregator.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/StandInChannelAdapter.h"
#include "platform/AppPaths.h"

#include <chrono>

namespace tolvan {
namespace {

// A missing key reads as empty text, so a recharge notice carries both order id keys even when the
// adapter left one out.
std::string noticeText(const Notification& notice, const char* key)
{
    const PlistValue* value = notice.userInfo.find(key);
    return value ? value->toString() : std::string();
}

} // namespace

Aggregator& Aggregator::shared()
{
    static Aggregator aggregator;
    return aggregator;
}

Aggregator::Aggregator() : adapter_(std::make_shared<StandInChannelAdapter>()) { observeAdapter(); }

// Starts from an empty set: resetForTesting calls this again, and a second set of handlers beside
// the first would post each outcome twice. The handlers are tied to notice names and not to an
// adapter object, so setAdapter has no need to renew them.
void Aggregator::observeAdapter()
{
    observers_.clear();
    observers_.add(kAdapterInitDidFinishNotification, [this](const Notification& n) { adapterInitFinished(n); });
    observers_.add(kAdapterLoginNotification, [this](const Notification& n) { adapterLoggedIn(n); });
    observers_.add(kAdapterLogoutNotification, [this](const Notification&) { adapterLoggedOut(); });
    observers_.add(kAdapterRechargeResultNotification, [this](const Notification& n) { adapterRecharged(n); });
}

// orderCounter_ is left running, so order ids made in the same second before and after a reset
// still differ.
void Aggregator::resetForTesting()
{
    adapter_ = std::make_shared<StandInChannelAdapter>();
    config_ = {};
    initStarted_ = ready_ = loginWaiting_ = false;
    userId_.clear();
    userToken_.clear();
    userNick_.clear();
    observeAdapter();
}

// A null adapter is ignored and the current one stays, which keeps adapter_ non-null for the
// methods that dereference it unchecked.
void Aggregator::setAdapter(std::shared_ptr<ChannelAdapterInterface> adapter)
{
    if (adapter)
        adapter_ = std::move(adapter);
}

ChannelAdapterInterface& Aggregator::adapter() { return *adapter_; }

void Aggregator::initWithConfig(const AggregatorInitConfig& config)
{
    config_ = config;
    // Set before the adapter is called: it may post its init notice from inside
    // initWithDictionary, and adapterInitFinished would take that notice for a failure if the flag
    // were still false.
    initStarted_ = true;
    // The channel file the adapter reads its channel from; a missing one is an empty one.
    PlistValue channelConfig = PlistValue::Dict {};
    if (auto file = PlistValue::readFile(AppPaths::resourcesDir() + "/zendroChannel.cfg"); file && file->isDict())
        channelConfig = *file;
    adapter_->initWithDictionary(channelConfig);
}

// Ready needs both an earlier initWithConfig and "error" 0; a notice without "error" reads as -1
// and so as a failure.
void Aggregator::adapterInitFinished(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    int code = error ? int(error->toInteger(-1)) : -1;
    ready_ = initStarted_ && code == 0;
    NotificationCenter::defaultCenter().post(kAggregatorInitDidFinishNotification,
                                             PlistValue::Dict {{"error", ready_ ? 0 : -1},
                                                               {"msg", ready_ ? "init success" : "init fail"}});
    // The waiting login is a flag and not a count, so several early requests become one adapter
    // login, sent after the ready notice has gone out.
    if (ready_ && loginWaiting_) {
        loginWaiting_ = false;
        adapter_->login();
    }
}

void Aggregator::login()
{
    // A login asked for before the adapter is ready is carried out when it is.
    if (!ready_) {
        loginWaiting_ = true;
        return;
    }
    adapter_->login();
}

// Success needs "error" 0 and a non-empty user id; 0 with an empty id is reported as -1, and the
// user fields then keep what they held.
void Aggregator::adapterLoggedIn(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    std::string uid = adapter_->userId();
    if (!error || error->toInteger(-1) != 0 || uid.empty()) {
        NotificationCenter::defaultCenter().post(kAggregatorLoginNotification, PlistValue::Dict {{"error", -1}});
        return;
    }
    // The adapter's channel vouches for the user; the sign stands as the user's token.
    userId_ = uid;
    userNick_ = adapter_->userNick();
    userToken_ = adapter_->sessionId();
    // The adapter gets the user back before the notice is posted, so an observer that asks either
    // side during the notice sees the same user.
    adapter_->updateUserId(userId_);
    adapter_->updateUserNick(userNick_);
    adapter_->updateUserDict(PlistValue::Dict {{"uid", userId_}, {"username", userNick_}});
    NotificationCenter::defaultCenter().post(kAggregatorLoginNotification, PlistValue::Dict {{"error", 0}});
}

// Clears nothing itself: the user fields are emptied in adapterLoggedOut, once the adapter posts
// its logout notice.
void Aggregator::logout() { adapter_->logout(); }

void Aggregator::adapterLoggedOut()
{
    // Emptied before the post, so observers already find nobody logged in.
    userId_.clear();
    userToken_.clear();
    userNick_.clear();
    NotificationCenter::defaultCenter().post(kAggregatorLogoutNotification);
}

void Aggregator::updateRoleInfo(const AggregatorRoleInfo& role, bool isCreate)
{
    adapter_->updateRoleInfoWith(role, isCreate);
}

void Aggregator::pay(const AggregatorOrderInfo& order, const AggregatorRoleInfo& role)
{
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // For example "AG1700000000-1": the counter keeps two orders placed in the same second apart.
    std::string orderId = "AG" + std::to_string(stamp.count()) + "-" + std::to_string(++orderCounter_);
    AdapterProductInfo product;
    product.amountCents = order.amountCents;
    // Whole-number division drops the remainder: 1000 for 3 items gives a unit price of 333, while
    // amountCents still holds the full 1000. A count of 0 takes the total instead of dividing by
    // zero.
    product.priceCents = order.count ? order.amountCents / order.count : order.amountCents;
    product.goodsID = order.goodsID;
    product.productName = order.productName;
    product.productOrderID = order.productOrderID;
    product.count = order.count;
    product.extrasParams = order.extrasParams;
    product.productDesc = order.productName;
    // Handed over before buyOrderId, so the adapter already holds the order's details when the
    // purchase starts.
    adapter_->updatePayDict(PlistValue::Dict {{"orderId", orderId},
                                              {"cpOrderId", order.productOrderID},
                                              {"amountCents", order.amountCents},
                                              {"goodsId", order.goodsID}});
    adapter_->buyOrderId(orderId, product, role);
}

void Aggregator::adapterRecharged(const Notification& notice)
{
    const PlistValue* error = notice.userInfo.find("error");
    // A notice without "error" counts as -31, which lands with the other failures: 0 gives 0, -32
    // gives -401 and the rest give -400.
    int64_t code = error ? error->toInteger(-31) : -31;
    // The adapter's "cancelled" (-32) is told apart from a failure, so the game hears that
    // the player changed their mind.
    int result = code == 0 ? 0 : code == -32 ? -401 : -400;
    PlistValue::Dict info {{"error", result},
                           {"orderId", noticeText(notice, "orderId")},
                           {"cpOrderId", noticeText(notice, "cpOrderId")}};
    // A failed attempt on a checkout that stays open: the game keeps its order for the next.
    if (const PlistValue* open = notice.userInfo.find("orderOpen"); open && open->toBool())
        info["orderOpen"] = true;
    // Not a failure: the platform had not confirmed the payment when it stopped asking.
    if (const PlistValue* unconfirmed = notice.userInfo.find("unconfirmed"); unconfirmed && unconfirmed->toBool())
        info["unconfirmed"] = true;
    NotificationCenter::defaultCenter().post(kAggregatorRechargeNotification, info);
}

// Both keys are filled in whatever the adapter returns, with false and -1 for missing ones;
// showRealNameVerification relies on this when it dereferences the found "realName" unchecked.
PlistValue Aggregator::realNameInfo()
{
    PlistValue info = adapter_->realNameInfo();
    PlistValue::Dict answer;
    const PlistValue* realName = info.find("realName");
    const PlistValue* age = info.find("age");
    answer["realName"] = realName ? realName->toBool() : false;
    answer["age"] = age ? age->toInteger(-1) : int64_t(-1);
    return answer;
}

void Aggregator::showRealNameVerification()
{
    // The adapters have no verification window of their own: the status they hold is the
    // answer.
    bool realName = realNameInfo().find("realName")->toBool();
    NotificationCenter::defaultCenter().post(kAggregatorRealAuthNotification, PlistValue::Dict {{"realName", realName}});
}

} // namespace tolvan
