/*
 * Plays a channel without any screens: init, login and payment return 0 straight away, and their
 * outcome arrives later as a notification posted from the main loop. A user given to setLoginUser
 * waits in the next* fields until a login answer copies it into the current ones, which the
 * getters and realNameInfo read. Logout clears the current fields within the call itself.
 */
#include "channel/StandInChannelAdapter.h"

#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

namespace tolvan {

void StandInChannelAdapter::setLoginUser(std::string userId, std::string userNick, std::string sessionId)
{
    nextUserId_ = std::move(userId);
    nextUserNick_ = std::move(userNick);
    nextSessionId_ = std::move(sessionId);
}

int StandInChannelAdapter::initWithDictionary(const PlistValue&)
{
    MainThread::post([] {
        NotificationCenter::defaultCenter().post(kAdapterInitDidFinishNotification,
                                                 PlistValue::Dict {{"error", 0}, {"msg", "channel init success"}});
    });
    return 0;
}

// The adapter has to be owned by a shared_ptr: otherwise weak_from_this gives an empty pointer,
// the lock fails and no login notification is posted.
int StandInChannelAdapter::login()
{
    ++loginCount_;
    // Answered from the main loop, as a login screen would, never inside the caller.
    MainThread::post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        // Read when the task runs, so a setLoginUser made after login() but before the answer
        // still counts.
        self->userId_ = self->nextUserId_;
        self->userNick_ = self->nextUserNick_;
        self->sessionId_ = self->nextSessionId_;
        PlistValue::Dict info {{"error", 0}, {"msg", "login success"}};
        if (!self->userId_.empty())
            info["userId"] = self->userId_;
        if (!self->sessionId_.empty())
            info["sessionId"] = self->sessionId_;
        NotificationCenter::defaultCenter().post(kAdapterLoginNotification, info);
    });
    return 0;
}

int StandInChannelAdapter::logout()
{
    // The next* fields stay, so a later login brings the same user back.
    userId_.clear();
    userNick_.clear();
    sessionId_.clear();
    NotificationCenter::defaultCenter().post(kAdapterLogoutNotification, PlistValue::Dict {{"error", 0}, {"msg", "logout"}});
    return 0;
}

PlistValue StandInChannelAdapter::realNameInfo() const
{
    bool loggedIn = !userId_.empty();
    return PlistValue::Dict {{"realName", loggedIn}, {"age", loggedIn ? 20 : -1}, {"realResumeGame", true}, {"other", ""}};
}

int StandInChannelAdapter::updateRoleInfoWith(const AdapterRoleInfo& role, bool)
{
    lastRole_ = role;
    return 0;
}

int StandInChannelAdapter::buyOrderId(const std::string& orderId, const AdapterProductInfo& product,
                                      const AdapterRoleInfo& role)
{
    lastOrderId_ = orderId;
    lastProduct_ = product;
    lastRole_ = role;
    // Paid gives 0, Cancelled -32 and Failed -31. The value is fixed here, so a later
    // setPaymentOutcome doesn't alter a result already queued.
    int error = outcome_ == PaymentOutcome::Paid ? 0 : outcome_ == PaymentOutcome::Cancelled ? -32 : -31;
    // The task holds copies and no adapter pointer, so the result is posted even if the adapter is
    // gone by then.
    MainThread::post([orderId, cpOrderId = product.productOrderID, error] {
        NotificationCenter::defaultCenter().post(kAdapterRechargeResultNotification,
                                                 PlistValue::Dict {{"error", error},
                                                                   {"msg", "recharge message"},
                                                                   {"orderId", orderId},
                                                                   {"cpOrderId", cpOrderId}});
    });
    return 0;
}

} // namespace tolvan
