#pragma once
// The service requests of the welfare tab and the coupon pages, as their parameters in the
// order they travel, with the paths they go to. Values come from the session store; a value
// the session lacks is left out.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvan {

class NBWelfareRequests {
public:
    static constexpr const char* kWelfarePath = "Sdkdetail/fuli";
    static constexpr const char* kActivitiesPath = "Sdkdetail/gameActivity";
    static constexpr const char* kServersPath = "Server/lists2";
    static constexpr const char* kGiftsPath = "Sdkdetail1/card";
    static constexpr const char* kGiftClaimPath = "Card1/receive";
    static constexpr const char* kCouponsPath = "Sdkdetailxiao/couponlists";
    static constexpr const char* kCouponClaimPath = "Sdkdetailxiao/getcoupon";
    static constexpr const char* kCouponClaimAllPath = "Sdkdetailxiao/getcouponall";
    static constexpr const char* kMyCouponsPath = "Sdkhomexiao/mycoupon";
    static constexpr const char* kCouponRecordPath = "Sdkdetailxiao/record";
    static constexpr const char* kCouponAllRecordPath = "Sdkdetailxiao/allRecord";

    static constexpr const char* kServerError = "服务器错误";

    enum class Channel { Plain, Encoded };
    // Sends a request whose reply is {"a", "b", "c"}: with "a" 1, `success` gets "c"; with
    // another "a" the service's "b" is shown as a toast; without a reply, "服务器错误"; after
    // either toast `failed` runs when set. Nothing runs once `life` (the asking page's) is gone.
    static void send(Channel channel, const std::string& path, const NBParameters& parameters, std::weak_ptr<int> life,
                     std::function<void(const PlistValue& c)> success, std::function<void()> failed = nullptr);

    // "pagecode" is added by the paged lists.
    static NBParameters welfare();
    static NBParameters activities();
    static NBParameters servers();
    static NBParameters gifts(int category);
    static NBParameters giftClaim(const PlistValue& packId);
    static NBParameters coupons();
    // The coupon's id travels as text whatever the reply held.
    static NBParameters couponClaim(const PlistValue& cid);
    static NBParameters couponClaimAll();
    static NBParameters myCoupons(const std::string& status);
    // The sub-account panel: its coupon (none, or "0", for all of them) and the chosen
    // sub-account's id.
    static NBParameters subAccounts(const std::optional<std::string>& cid);
    static NBParameters subAccountClaim(const std::optional<std::string>& cid, const PlistValue& subAccountId);
};

} // namespace tolvan
