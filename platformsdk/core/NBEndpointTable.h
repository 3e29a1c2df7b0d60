#pragma once
// The endpoint table of the platform service: the SDK version, the base URL, the box app's
// scheme and pages, and the service paths every request is sent to, addressed by index.
// The service's scheme and host, the web-payment referer host and the box app's download
// page are build settings ("PlatformServiceUrl", "PlatformRefererHost",
// "PlatformBoxDownloadUrl"); everything else is fixed.

#include <cstddef>
#include <string>

namespace tolvan {

enum class NBEndpoint : int {
    SdkVersion = 0,
    BaseUrl = 1,
    BoxScheme = 2,
    BoxRebatePage = 3,
    RefererHost = 4,
    BoxDownloadPage = 5,
    LoginRecord = 6,
    OneTapRegister = 7,
    PhoneCodeLogin = 8,
    TokenLogin = 9,
    ForgetPassword = 10,
    SmsCode = 11,
    PasswordLogin = 12,
    Register = 13,
    RealNameCheck = 14,
    Notice = 15,
    SetRole = 16,
    LoginSubAccounts = 17,
    MySubAccounts = 18,
    AddSubAccount = 19,
    Logout = 20,
    OnlineTime = 21,
    AccountHome = 22,
    MarkMessageRead = 23,
    CoinTopUpWeb = 24,
    CoinTopUpApp = 25,
    RenameSubAccount = 26,
    BindPhone = 27,
    UnbindPhone = 28,
    CoinIncomeLedger = 29,
    CoinSpendingLedger = 30,
    VoucherIncomeLedger = 31,
    VoucherSpendingLedger = 32,
    StarCoinIncomeLedger = 33,
    StarCoinSpendingLedger = 34,
    ReservableGames = 35,
    MyReservations = 36,
    ClaimableCoupons = 37,
    MyCoupons = 38,
    CouponRecords = 39,
    AllCouponRecords = 40,
    ClaimCoupon = 41,
    ClaimAllCoupons = 42,
    Welfare = 43,
    Activities = 44,
    GiftList = 45,
    ClaimGift = 46,
    ServerOpenings = 47,
    Guides = 48,
    Comments = 49,
    CommentReplies = 50,
    PostComment = 51,
    LikeComment = 52,
    MessageList = 53,
    CheckoutCoupons = 54,
    PayWays = 55,
    VoucherBalance = 56,
    VoucherPay = 57,
    StarCoinPay = 58,
    CoinPay = 59,
    CoinBalance = 60,
    SdkInfo = 61,
    PayRecords = 62,
    WebPay = 63,
    WeChatPay = 64,
    WeChatPayOther = 65,
    AppPay = 66,
    AppPayOther = 67,
    PayResult = 68,
    AgreementPage = 69,
    PrivacyPage = 70,
};

class NBEndpointTable {
public:
    static constexpr size_t count = 71;

    // Entry `index` of the table; empty outside it.
    static std::string value(size_t index);
    static std::string value(NBEndpoint endpoint) { return value(size_t(endpoint)); }
    // The base URL followed by the entry: the full address of a service path.
    static std::string url(NBEndpoint endpoint);
    static std::string baseUrl() { return value(NBEndpoint::BaseUrl); }
};

} // namespace tolvan
