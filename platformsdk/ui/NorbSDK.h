#pragma once
// The one way into the game-platform SDK from outside: start-up, login, logout, the role
// report, the checkout, the application's URL hand-overs and the orientation mask. It holds no state of its
// own; it forwards to the login window, the requests and the floating button, and converts
// their callbacks to the channel adapter's forms. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvan {

class NorbSDK {
public:
    using LoginSuccess = std::function<void(const std::string& loginTime, const std::string& userName,
                                            const std::string& sign, const std::string& rzStatus)>;
    using LoginFailure = std::function<void(int64_t code, const std::string& message)>;
    // The login window's own failure form: the code as text.
    using WindowFailure = std::function<void(const std::string& message, const std::string& code)>;
    using LoginWindow = std::function<void(LoginSuccess, WindowFailure)>;

    // One in-game order for the checkout; `attach` is the game's pass-through field.
    struct CheckoutOrder {
        std::string roleId;
        std::string money;
        std::string serverId;
        std::string productName;
        std::string productDesc;
        std::string attach;
    };
    using PaySuccess = std::function<void(const std::string& message, const std::string& money)>;
    using PayFailure = std::function<void(const std::string& message, int64_t code, const std::string& money)>;
    // The checkout's own forms: its failure code is text.
    using CheckoutSuccess = PaySuccess;
    using CheckoutFailure =
        std::function<void(const std::string& message, const std::string& code, const std::string& money)>;
    using Checkout = std::function<void(const CheckoutOrder& order, CheckoutSuccess, CheckoutFailure)>;

    // Code and message of a login refused while an update is due.
    static constexpr int64_t kUpdateRequiredCode = -10;
    static constexpr const char* kUpdateRequiredMessage = "SDK需要更新";
    // The checkout's failure code of a payment the player cancelled (in the payment client,
    // or by leaving the checkout before any outcome), told apart from a failed one.
    static constexpr int64_t kPaymentCancelledCode = -1;
    // The checkout's failure code when the player left its result view on a failed or
    // unconfirmed payment, and of an order it refused while another's payment was under way.
    static constexpr int64_t kPaymentFailedCode = 1;
    // The checkout's final answer of a payment the service had not confirmed when the asking
    // ended: it may yet be recorded as paid.
    static constexpr int64_t kPaymentUnconfirmedCode = -2;
    // Whether a checkout failure with this code came from an attempt on the open checkout,
    // which stays for another attempt; a later answer then settles the order. Only the
    // result view's failure, the cancel and the unconfirmed answer close it.
    static bool leavesCheckoutOpen(int64_t code)
    {
        return code != kPaymentCancelledCode && code != kPaymentFailedCode && code != kPaymentUnconfirmedCode;
    }

    static void didFinishLaunching();
    // Opens the login window, or refuses at once while an update is due.
    static void loadLoginViewResultSuccess(LoginSuccess success, LoginFailure failed);
    static void LoginOut();
    // `block` gets 1 (reported), 0 (report failed) or 2 (a field missing; nothing sent).
    static void SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                          const std::string& roleLevel, const std::string& zoneId,
                                          const std::string& zoneName, const std::optional<std::string>& attach,
                                          std::function<void(int)> block);
    // Opens the checkout for the order. Each failed attempt reports a failure and the page
    // stays for another; the checkout refuses an amount that is not a number by itself.
    static void loadToPayVCWithroleid(const CheckoutOrder& order, PaySuccess success, PayFailure failed);
    // An address this application was opened with (all three of the platform's forms).
    static void handleOpenURL(const std::string& url);
    // Whether the address is of the SDK's own scheme ("NorbelAliPayScheme" and the game id,
    // in any case). Such addresses may carry an account and its password.
    static bool isOwnURL(const std::string& url);
    // From the orientations the application declares: 26 both, 2 portrait only, 24 otherwise.
    static unsigned supportedInterfaceOrientations(const std::vector<std::string>& declared);

    // The login window's opener, installed by the screens that provide it.
    static void setLoginWindow(LoginWindow window);
    // The checkout's opener, installed by the screens that provide it.
    static void setCheckout(Checkout checkout);
    // Where a payment client's returned address goes (the payment bridge).
    static void setPaymentReturnHandler(std::function<void(const std::string& url)> handler);
    // The box-app hand-over address, carrying a new one-time nonce; the box app's answer is
    // taken only when it brings that nonce back.
    static std::string beginQuickLoginHandOver();

    // A login window's or the checkout's failure code as the adapter gets it. A code that is not a number (an
    // absent one included) is no status of the service: it counts as the server error 501,
    // never as 0.
    static int64_t failureCode(const std::string& code);
};

} // namespace tolvan
