#include "platformsdk/ui/NorbSDK.h"

#include "base/RuntimeLog.h"
#include "platform/PlistValue.h"
#include "platformsdk/core/NBAccountRequests.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBScreenHost.h"
#include "platformsdk/ui/VURorInitUtil.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace tolvan {
namespace {

// How long the box app has to answer our hand-over.
constexpr auto kQuickLoginWindow = std::chrono::minutes(10);

struct Hooks {
    NorbSDK::LoginWindow loginWindow;
    NorbSDK::Checkout checkout;
    std::function<void(const std::string&)> paymentReturn;
    std::string quickNonce;
    std::chrono::steady_clock::time_point quickIssued;
};

Hooks& hooks()
{
    static Hooks h;
    return h;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::string queryValue(std::string_view query, std::string_view key)
{
    for (const std::string& pair : split(query, '&')) {
        size_t eq = pair.find('=');
        if (eq != std::string::npos && std::string_view(pair).substr(0, eq) == key)
            return pair.substr(eq + 1);
    }
    return {};
}

// Takes the nonce of our last hand-over when `offered` is it and still fresh; either way the
// waiting nonce is spent, so an answer is taken once at most.
bool takeQuickNonce(const std::string& offered)
{
    Hooks& h = hooks();
    bool fresh = !h.quickNonce.empty() && offered == h.quickNonce &&
                 std::chrono::steady_clock::now() - h.quickIssued < kQuickLoginWindow;
    if (!offered.empty())
        h.quickNonce.clear();
    return fresh;
}

void quickLogin(std::string_view host, std::string_view query)
{
    std::vector<std::string> parts = split(host, '&');
    if (parts.size() < 2)
        return;
    if (!takeQuickNonce(queryValue(query, "nonce"))) {
        // A password from an address anyone can open is never stored.
        runtimeLog(LogLevel::Warning, "quick login refused: no hand-over of ours is waiting for this answer");
        return;
    }
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(parts[1]);
    share.setPassWord(parts.back());
}

} // namespace

void NorbSDK::didFinishLaunching() { VURorInitUtil::sharedInstance().initDidFinishLaunchingWithOptions(); }

void NorbSDK::loadLoginViewResultSuccess(LoginSuccess success, LoginFailure failed)
{
    VURorInitUtil& init = VURorInitUtil::sharedInstance();
    if (init.isUpdateRequired()) {
        if (failed)
            failed(kUpdateRequiredCode, kUpdateRequiredMessage);
        init.showAlterView();
        return;
    }
    if (!hooks().loginWindow) {
        runtimeLog(LogLevel::Error, "no login window is installed");
        if (failed)
            failed(501, "服务器错误");
        return;
    }
    hooks().loginWindow(std::move(success), [failed](const std::string& message, const std::string& code) {
        if (failed)
            failed(failureCode(code), message);
    });
}

void NorbSDK::LoginOut()
{
    NBScreenHost::loggedOut();
    NBAccountRequests::LonginOutSendToService();
    ShareVale::sharedInstance().setLoginStyle(2);
}

void NorbSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                        const std::string& roleLevel, const std::string& zoneId,
                                        const std::string& zoneName, const std::optional<std::string>& attach,
                                        std::function<void(int)> block)
{
    auto answer = [block](int result) {
        if (block)
            block(result);
    };
    for (const std::string* field : {&roleId, &roleName, &roleLevel, &zoneId, &zoneName}) {
        if (field->empty()) {
            answer(2);
            return;
        }
    }
    PlistValue::Dict info{{"roleId", PlistValue(roleId)},
                          {"roleName", PlistValue(roleName)},
                          {"roleLevel", PlistValue(roleLevel)},
                          {"zoneId", PlistValue(zoneId)},
                          {"zoneName", PlistValue(zoneName)}};
    if (attach)
        info.emplace("ext", PlistValue(*attach));
    NBAccountRequests::SetRoleInfoWithInfoDic(PlistValue(std::move(info)), [answer] { answer(1); },
                                              [answer](const PlistValue&) { answer(0); });
}

void NorbSDK::loadToPayVCWithroleid(const CheckoutOrder& order, PaySuccess success, PayFailure failed)
{
    if (!hooks().checkout) {
        runtimeLog(LogLevel::Error, "no checkout is installed");
        if (failed)
            failed("服务器错误", 501, order.money);
        return;
    }
    hooks().checkout(order, std::move(success),
                     [failed](const std::string& message, const std::string& code, const std::string& money) {
                         if (failed)
                             failed(message, failureCode(code), money);
                     });
}

bool NorbSDK::isOwnURL(const std::string& url)
{
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    std::string ours = "NorbelAliPayScheme" + ShareVale::sharedInstance().gameID().value_or("");
    // Schemes compare without case, as in any address.
    return equalsIgnoringCase(std::string_view(url).substr(0, schemeEnd), ours);
}

void NorbSDK::handleOpenURL(const std::string& url)
{
    if (!isOwnURL(url))
        return;
    size_t schemeEnd = url.find("://");
    std::string_view rest = std::string_view(url).substr(schemeEnd + 3);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view query;
    if (size_t q = rest.find('?'); q != std::string_view::npos)
        query = rest.substr(q + 1, rest.find('#', q) == std::string_view::npos ? std::string_view::npos
                                                                                : rest.find('#', q) - q - 1);
    if (host == "safepay") {
        // Only a hint to look: the checkout asks the service whether the order is paid.
        if (hooks().paymentReturn)
            hooks().paymentReturn(url);
        else
            runtimeLog(LogLevel::Warning, "payment return ignored: no checkout is waiting for it");
        return;
    }
    if (host.find("PELO_QUICK") != std::string_view::npos)
        quickLogin(host, query);
}

unsigned NorbSDK::supportedInterfaceOrientations(const std::vector<std::string>& declared)
{
    bool portrait = false;
    bool landscape = false;
    for (const std::string& entry : declared) {
        portrait = portrait || entry.find("Portrait") != std::string::npos;
        landscape = landscape || entry.find("Left") != std::string::npos || entry.find("Right") != std::string::npos;
    }
    if (portrait && landscape)
        return 26;
    return portrait ? 2 : 24;
}

void NorbSDK::setLoginWindow(LoginWindow window) { hooks().loginWindow = std::move(window); }

void NorbSDK::setCheckout(Checkout checkout) { hooks().checkout = std::move(checkout); }

void NorbSDK::setPaymentReturnHandler(std::function<void(const std::string&)> handler)
{
    hooks().paymentReturn = std::move(handler);
}

std::string NorbSDK::beginQuickLoginHandOver()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string nonce;
    for (unsigned char b : bytes) {
        nonce += hex[b >> 4];
        nonce += hex[b & 15];
    }
    hooks().quickNonce = nonce;
    hooks().quickIssued = std::chrono::steady_clock::now();
    // The box app returns the nonce as the "nonce" query of its answer.
    return NBEndpointTable::value(NBEndpoint::BoxScheme) + "quickLogin&" +
           ShareVale::sharedInstance().gameID().value_or("") + "?nonce=" + nonce;
}

int64_t NorbSDK::failureCode(const std::string& code)
{
    size_t digits = (!code.empty() && (code[0] == '-' || code[0] == '+')) ? 1 : 0;
    bool number = code.size() > digits && code.size() - digits <= 18 &&
                  std::all_of(code.begin() + digits, code.end(), [](char c) { return c >= '0' && c <= '9'; });
    return number ? std::stoll(code) : 501;
}

} // namespace tolvan
