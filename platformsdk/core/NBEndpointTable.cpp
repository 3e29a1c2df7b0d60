/*
 * Turns an endpoint index into its text. The first six entries are answered one by one, some from
 * build settings, and the rest come from a constant array shifted by six. The array's order
 * therefore has to follow NBEndpoint, and adding a path means changing the enum and `count` with
 * it.
 */
#include "platformsdk/core/NBEndpointTable.h"

#include "platform/BuildSettings.h"

#include <array>

namespace tolvan {
namespace {

// Entries 6 to 70; the first six are built from the settings.
constexpr std::array<const char*, NBEndpointTable::count - 6> kPaths = {
    "Index/adddllog",
    "login/oneRegister",
    "Login/telregister",
    "Login/auto_login",
    "Sdkhome/forgetpassword",
    "Sdkhome/yzm",
    "login/dologin",
    "login/register",
    "login/idcheck",
    "Sdkmsg/getmsg",
    "User/setRole",
    "loginxiao/xiaohao",
    "Sdkhome/myxiaohao",
    "loginxiao/addxiaohao",
    "login/logout",
    "login/setTime",
    "sdkhomexiao/index",
    "Mynews/news",
    "Wxh5ptb/wxpay",
    "Alipay/alipay",
    "Sdkhome/editxiaohao",
    "Sdkhome/bdtel",
    "Sdkhome/jiebang",
    "Userexpand/getptblog",
    "Userexpand/payptblog",
    "Sdkhome/getdjqlog",
    "Sdkhome/paydjqlog",
    "Sdkhome/getstarcoinlog",
    "Sdkhome/paystarcoinlog",
    "Sdkhome/bookinglist",
    "Sdkhome/mybookinglist",
    "Sdkdetailxiao/couponlists",
    "Sdkhomexiao/mycoupon",
    "Sdkdetailxiao/record",
    "Sdkdetailxiao/allRecord",
    "Sdkdetailxiao/getcoupon",
    "Sdkdetailxiao/getcouponall",
    "Sdkdetail/fuli",
    "Sdkdetail/gameActivity",
    "Sdkdetail1/card",
    "Card1/receive",
    "Server/lists2",
    "Sdkdetail/gonglue",
    "Sdkcomments/get",
    "Sdkcomments/listscomments",
    "Sdkcomments/commit",
    "Sdkcomments/good",
    "Mynews/listnews",
    "payxiao/getcoupons",
    "PayBillion/getPayWayios",
    "Ttbpay/getDJQ",
    "TtbpayBillion/djqpay",
    "TtbpayBillion/starcoinpay",
    "TtbpayBillion/ttbnew",
    "Ttbpay/getZUV",
    "Service/getkefu",
    "pay/payRecords",
    "H5pay/pay",
    "Wxh5Billion/h5pay",
    "Wxh5otherBillion/h5pay",
    "AlipayappBillion/apppay",
    "AlipayappotherBillion/apppay",
    "Pay/getUserSuccess",
    "Agreement/xieyi",
    "User/yinsi",
};

// Accepts the setting with or without a final slash, so the result has exactly one before the
// fixed folder. The result ends in a slash too, which is why the paths start without one.
std::string serviceBaseUrl()
{
    std::string service = BuildSettings::get("PlatformServiceUrl");
    if (!service.empty() && service.back() != '/')
        service += '/';
    return service + "sdkapicoupon2/";
}

} // namespace

std::string NBEndpointTable::value(size_t index)
{
    switch (index) {
    case 0: return "3";
    case 1: return serviceBaseUrl();
    case 2: return "tarnBox://";
    case 3: return "fanliURL";
    case 4: return BuildSettings::get("PlatformRefererHost") + "://";
    case 5: return BuildSettings::get("PlatformBoxDownloadUrl");
    // Notice is 15 and reads kPaths[9], "Sdkmsg/getmsg"; 70 reads the last element, kPaths[64],
    // and 71 gives an empty text instead of reading past the array.
    default: return index < count ? kPaths[index - 6] : std::string();
    }
}

// Meaningful for service paths, entries 6 and up; the earlier entries are not paths below the base
// URL.
std::string NBEndpointTable::url(NBEndpoint endpoint) { return baseUrl() + value(endpoint); }

} // namespace tolvan
