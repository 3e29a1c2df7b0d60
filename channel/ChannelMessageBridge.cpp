/*
 * Carries JSON messages between the game's script and the channel client. Text arriving on
 * "callNative" is parsed in handleMsg, matched by method name against kMessageRoutes and handed to
 * a bridge member; replies are built as dictionaries and leave through send as "callJS". The
 * client's outcomes arrive as notices, and the replies to them are posted through onMain, which
 * holds the bridge weakly so that a step outliving it is dropped. init_ and loginsWaiting_ carry
 * early logins over the client's start, and isLogout_ keeps one logout from being announced twice.
 */
#include "channel/ChannelMessageBridge.h"

#include "channel/BundleInfo.h"
#include "channel/ChannelAlerts.h"
#include "channel/ChannelLog.h"
#include "channel/ChannelNotifications.h"
#include "channel/JsonText.h"
#include "channel/PVGameSDK.h"
#include "channel/PVGameSDK_Pay.h"
#include "platform/AppPaths.h"
#include "platform/BuildSettings.h"
#include "platform/Clipboard.h"
#include "platform/MainThread.h"
#include "platform/SystemInfo.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace tolvan {
namespace {

// Shared by all bridges in the process; while it is unset, openK5Shop does nothing.
ChannelMessageBridge::K5MallShow k5Mall;
std::function<void(int)> exitHandler = [](int status) { std::exit(status); };

constexpr std::array notchedModels = {"iPhone10,3", "iPhone10,6", "iPhone11,2", "iPhone11,4", "iPhone11,6",
                                      "iPhone11,8", "iPhone12,1", "iPhone12,3", "iPhone12,5", "iPhone13,1",
                                      "iPhone13,2", "iPhone13,3", "iPhone13,4"};

// A message value as text: texts unchanged, numbers as written, true and false as "1" and
// "0"; none for a missing key or any other value.
std::optional<std::string> messageText(const PlistValue& message, const char* key)
{
    const PlistValue* value = message.find(key);
    if (!value)
        return std::nullopt;
    if (value->isString())
        return *value->string();
    if (value->type() == PlistValue::Type::Bool)
        return std::string(value->toBool() ? "1" : "0");
    if (value->isNumber())
        return value->toString();
    return std::nullopt;
}

// The plist in the documents directory decides first. The signature directory's file is tried only
// when that plist does not exist, so a plist without a usable entry goes straight on to
// Info.plist. The file's content is taken whole, including any line break at its end.
std::string channelNameValue()
{
    std::string value;
    std::error_code error;
    std::string plistPath = AppPaths::documentsDir() + "/KDUQChannelID.plist";
    if (std::filesystem::exists(plistPath, error)) {
        if (auto plist = PlistValue::readFile(plistPath)) {
            const PlistValue* entry = plist->find("QRBKDChannel_ID");
            if (entry && entry->isString())
                value = *entry->string();
        }
    } else {
        std::ifstream file(AppPaths::resourcesDir() + "/_CodeSignature/QRBChannelID", std::ios::binary);
        if (file) {
            std::ostringstream content;
            content << file.rdbuf();
            value = content.str();
        }
    }
    if (value.empty())
        value = BundleInfo::text("QRBSDK_Pid");
    return value;
}

// One script message: the method name the game sends and the bridge call that serves it,
// with or without the message's other members. Names not listed are ignored.
class MessageRoute {
public:
    using WithMessage = void (ChannelMessageBridge::*)(const PlistValue& message);
    using Plain = void (ChannelMessageBridge::*)();

    // The type of the member pointer picks the constructor, so exactly one of the two handlers is
    // set; deliver counts on that when it calls plain_ unchecked.
    constexpr MessageRoute(std::string_view method, WithMessage handler) : method(method), withMessage_(handler) {}
    constexpr MessageRoute(std::string_view method, Plain handler) : method(method), plain_(handler) {}

    void deliver(ChannelMessageBridge& bridge, const PlistValue& message) const
    {
        if (withMessage_)
            (bridge.*withMessage_)(message);
        else
            (bridge.*plain_)();
    }

    // Views text it does not own, so that text has to outlive the route, as the literals in
    // kMessageRoutes do.
    std::string_view method;

private:
    WithMessage withMessage_ = nullptr;
    Plain plain_ = nullptr;
};

// "onGoLogout" shares didLogout with the client's own logout notice, so a logout from either side
// takes the same path.
const MessageRoute kMessageRoutes[] = {
    {"goLogin", &ChannelMessageBridge::goLogin},
    {"invokeLog", &ChannelMessageBridge::invokeLog},
    {"goPurchase", &ChannelMessageBridge::goPurchase},
    {"copyToClipBoard", &ChannelMessageBridge::copyToClipBoard},
    {"getChannelName", &ChannelMessageBridge::getChannelName},
    {"onGoLogout", &ChannelMessageBridge::didLogout},
    {"openK5Shop", &ChannelMessageBridge::openK5Shop},
};

} // namespace

void ChannelMessageBridge::setK5Mall(K5MallShow show) { k5Mall = std::move(show); }

void ChannelMessageBridge::setExitHandler(std::function<void(int)> handler)
{
    // An empty handler brings back the real exit, because calling an empty std::function would
    // throw.
    exitHandler = handler ? std::move(handler) : [](int status) { std::exit(status); };
}

ChannelMessageBridge::ChannelMessageBridge(void* rootView, ScriptMessageChannel& launcher, AnalyticsRecorder* analytics)
    : rootView_(rootView), launcher_(launcher), analytics_(analytics), self_(std::make_shared<ChannelMessageBridge*>(this))
{
    channelLog("**** init ****");
    // Registered before the client is started, so a notice posted during its init already finds
    // its handler.
    observers_.add(kPZGameNotification_Register_Succeed, [this](const Notification&) { registerCallback(); });
    observers_.add(kPVGameNotification_Login_Succeed, [this](const Notification&) { loginCallback(); });
    observers_.add(kPVGameNotification_Pay_Result, [this](const Notification& notice) { payResult(notice); });
    observers_.add(kPVGameNotification_Logout_Succeed, [this](const Notification&) { didLogout(); });
    observers_.add(kPVGameNotification_Switch_Account, [this](const Notification&) { restart(); });

    // self_ holds a pointer to this bridge and goes away with it, so a result that arrives after
    // the bridge is gone fails to lock and is dropped.
    std::weak_ptr<ChannelMessageBridge*> weak = self_;
    PVGameSDK::defaultKDGame().initWithAppID(
        BuildSettings::get("ChannelAppId"), BuildSettings::get("ChannelSecretKey"), [weak](int code) {
            MainThread::post([weak, code] {
                auto self = weak.lock();
                if (!self)
                    return;
                (*self)->initFinished(code);
            });
        });
}

void ChannelMessageBridge::initFinished(int code)
{
    // Set before the waiting logins run again: goLogin counts a refused login only while init_ is
    // Running, so one refused again now is not queued a second time.
    init_ = code == 0 ? InitState::Succeeded : InitState::Failed;
    // Taken and zeroed in one step, on failure too, where the waiting logins are dropped.
    const int loginsWaiting = std::exchange(loginsWaiting_, 0);
    if (code != 0) {
        channelLog("errorCode = %d", code);
        ChannelAlerts::show("", "初始化失败", "确定", [] { exitHandler(0); });
        return;
    }
    channelLog("初始化成功");
    // Logins the game asked for while the client was starting run now, each as asked.
    for (int i = 0; i < loginsWaiting; ++i)
        goLogin();
}

ChannelMessageBridge::~ChannelMessageBridge() = default;

// The step may run after the caller has returned, so it gets the bridge as its argument and should
// capture values by copy, not this or references to locals.
void ChannelMessageBridge::onMain(std::function<void(ChannelMessageBridge&)> step)
{
    std::weak_ptr<ChannelMessageBridge*> weak = self_;
    MainThread::post([weak, step = std::move(step)] {
        if (auto self = weak.lock())
            step(**self);
    });
}

void ChannelMessageBridge::send(PlistValue reply)
{
    launcher_.callExternalInterface("callJS", toJson(reply, true));
}

// The launcher keeps this handler and may call it when the bridge is gone, hence the weak pointer.
// Each message is answered with "message from native" after handleMsg, even one that handleMsg
// ignored.
void ChannelMessageBridge::registerCallNative()
{
    std::weak_ptr<ChannelMessageBridge*> weak = self_;
    launcher_.setExternalInterface("callNative", [weak](const std::string& text) {
        auto self = weak.lock();
        if (!self)
            return;
        channelLog("%s", launcherLogLine(text).c_str());
        (*self)->handleMsg(text);
        (*self)->launcher_.callExternalInterface("callJS", "message from native");
    });
}

// Text that is not a JSON object is logged as a fixed phrase and not quoted, since it could hold
// anything.
std::string ChannelMessageBridge::launcherLogLine(const std::string& text)
{
    // The method only: the other members may carry tokens or order data.
    auto message = parseJson(text);
    if (!message || !message->isDict())
        return "Tolvan Launcher method=(not a JSON object)";
    const PlistValue* method = message->find("method");
    if (!method || !method->isString())
        return "Tolvan Launcher method=(no method)";
    return "Tolvan Launcher method=" + *method->string();
}

void ChannelMessageBridge::handleMsg(const std::string& text)
{
    // Numbers are kept as the game wrote them: prices and levels travel as their exact text.
    auto message = parseJson(text, JsonReadOptions {true});
    if (!message || !message->isDict())
        return;
    const PlistValue* method = message->find("method");
    if (!method || !method->isString())
        return;
    const std::string& name = *method->string();
    channelLog("method:%s", name.c_str());
    // The first match ends the search; a name without a route falls out of the loop with no reply
    // from here.
    for (const MessageRoute& route : kMessageRoutes) {
        if (name == route.method) {
            route.deliver(*this, *message);
            return;
        }
    }
}

// Early logins are counted one by one: two refused while the client starts make loginsWaiting_ 2,
// and initFinished then calls this twice. A login refused after init has ended is not kept.
void ChannelMessageBridge::goLogin()
{
    channelLog("**** login start****");
    // The client's init now runs beside the game: a login asked for before it is done waits
    // for it instead of being lost.
    if (PVGameSDK::defaultKDGame().loginInView(rootView_) != 0 && init_ == InitState::Running)
        ++loginsWaiting_;
    // Opens the way for the next logout to be reported; didLogout ignores calls while this is
    // true.
    isLogout_ = false;
    adapterByDevice(SystemInfo::machineArch());
}

// The client's values are read now, while the notice is being handled, and copied into the step,
// so a change before the step runs cannot mix two accounts. Missing values go out as empty text.
void ChannelMessageBridge::loginCallback()
{
    auto& sdk = PVGameSDK::defaultKDGame();
    std::string uin = sdk.loginUin().value_or("");
    std::string name = sdk.accountName().value_or("");
    std::string token = sdk.loginToken().value_or("");
    onMain([uin, name, token](ChannelMessageBridge& self) {
        if (self.analytics_)
            self.analytics_->recordLogin("palvo", true);
        PlistValue reply = PlistValue::Dict {
            {"method", "loginCB"}, {"verify_token", token}, {"username", name}, {"game_uin", uin}};
        // The token and the account stay out of the log.
        channelLog("callJS ---- %s", redactSecrets(reply).c_str());
        self.send(std::move(reply));
    });
}

void ChannelMessageBridge::invokeLog(const PlistValue& message)
{
    // A missing type equals none of the names below, so it returns just as an unknown one does.
    auto type = messageText(message, "type");
    std::string reported;
    if (type == "CreateRole")
        reported = "roleCreate";
    else if (type == "PlayerLevelUp")
        reported = "roleUplevel";
    else if (type == "PlayerRename")
        reported = "changeName";
    else if (type == "EnterMain")
        reported = "enterGame";
    else
        return;

    // The members stay optional, so one missing from the message is passed on as absent and not as
    // empty text. gender is filled from the message's "camp".
    GamePlayerInfo info;
    info.type = reported;
    info.playerID = messageText(message, "roleId");
    info.playerNickName = messageText(message, "playerName");
    info.severName = messageText(message, "serverName");
    info.severID = messageText(message, "serverId");
    info.gameLevel = messageText(message, "level");
    info.gender = messageText(message, "camp");
    info.vipLevel = messageText(message, "vipLevel");
    info.balance = messageText(message, "money");
    PVGameSDK::defaultKDGame().uploadGamePlayerInfo(info);
}

// A result of 0 leaves the game's answer to the later pay notice. -1 and -2 show an alert and are
// answered here with a failed buyCB, and other codes send nothing from here.
void ChannelMessageBridge::goPurchase(const PlistValue& message)
{
    channelLog("******** goPurchase: %s", redactSecrets(message).c_str());
    PVGameSDKPayment payment;
    payment.serialNumber = messageText(message, "orderId").value_or("");
    payment.itemID = messageText(message, "itemSDKId").value_or("");
    payment.itemName = messageText(message, "itemName").value_or("");
    // The price's exact decimal text, in cents; a text that is not wholly a number is no price
    // (0), which the payment front refuses.
    payment.itemPriceCents = parseDecimalCents(messageText(message, "itemPrice").value_or("")).value_or(0);
    // Fixed at one: no count is read from the message, so itemPrice stands for the whole order.
    payment.itemCount = 1;
    payment.reserved = "1";
    payment.paymentDes = payment.itemName;
    payment.appleGoodsID = payment.itemID;

    int result = PVGameSDK_Pay::defaultKDGamePay().asyncPay(payment, messageText(message, "serverId").value_or(""),
                                                            messageText(message, "serverName").value_or(""),
                                                            messageText(message, "playerId").value_or(""));
    if (result == 0) {
        channelLog("支付成功");
        return;
    }
    if (result != -1 && result != -2)
        return;
    ChannelAlerts::show("", result == -1 ? "登录状态有问题" : "订单不合法", "确定");
    // A refused order is over: the game hears it failed, or it would wait for its answer for
    // good and buy nothing more meanwhile.
    PVGameSDKPaymentResult refused;
    refused.resultCode = PVGameSDKPaymentResult::Failed;
    // Copied along so that buyCB finds the serial number and the game can tell which order was
    // refused.
    refused.payment = payment;
    onMain([refused](ChannelMessageBridge& self) { self.send(buyCB(refused)); });
}

// Builds the answer for refused orders and for pay notices alike. "orderId", "orderOpen" and
// "unconfirmed" are added only when they apply, so the game has to read a missing flag as false.
PlistValue ChannelMessageBridge::buyCB(const PVGameSDKPaymentResult& result)
{
    PlistValue::Dict reply {{"method", "buyCB"}, {"payResult", int64_t(result.resultCode)}};
    // The game's own order id: with purchases that overlap, the answer says whose it is.
    if (!result.payment.serialNumber.empty())
        reply["orderId"] = result.payment.serialNumber;
    // The game keeps its order open for the checkout's next attempt.
    if (result.orderOpen)
        reply["orderOpen"] = true;
    // The platform had not confirmed the payment when it stopped asking: not known to have
    // failed, and the game's own server hears whether it was paid.
    if (result.unconfirmed)
        reply["unconfirmed"] = true;
    return reply;
}

// The notice is unpacked at once and the step works on its own copy. Analytics are optional; the
// game gets its answer with or without them.
void ChannelMessageBridge::payResult(const Notification& notice)
{
    PVGameSDKPaymentResult result = PVGameSDKPaymentResult::fromPlist(notice.userInfo);
    onMain([result](ChannelMessageBridge& self) {
        if (self.analytics_) {
            AnalyticsPurchase purchase;
            purchase.contentType = result.payment.itemName;
            purchase.contentName = result.payment.itemName;
            purchase.contentId = result.payment.itemID;
            purchase.contentNumber = 1;
            purchase.paymentChannel = "Palvo-cn";
            purchase.currency = "￥";
            int64_t cents = result.payment.itemPriceCents;
            // Whole currency units, rounded down: 1250 cents are recorded as 12 and 99 as 0. The
            // check comes first because a negative amount would turn into a huge unsigned one.
            purchase.currencyAmount = cents > 0 ? uint64_t(cents / 100) : 0;
            purchase.success = result.resultCode == PVGameSDKPaymentResult::Paid;
            self.analytics_->recordPurchase(purchase);
        }
        self.send(buyCB(result));
    });
}

// Without a usable "str" the clipboard is not touched, and the alert reports a failed copy.
void ChannelMessageBridge::copyToClipBoard(const PlistValue& message)
{
    auto text = messageText(message, "str");
    const bool copied = text && Clipboard::setText(*text);
    ChannelAlerts::show("", copied ? "已复制到粘贴板" : "复制失败", "确定");
}

void ChannelMessageBridge::getChannelName()
{
    std::string value = channelNameValue();
    onMain([value](ChannelMessageBridge& self) {
        self.send(PlistValue::Dict {{"method", "getChannelName"}, {"channelName", value}});
    });
}

// The flag is tested inside the posted step, so when two logouts are queued the second sees what
// the first one set.
void ChannelMessageBridge::didLogout()
{
    onMain([](ChannelMessageBridge& self) {
        if (self.isLogout_)
            return;
        // Set before logout(), because a logout notice posted by the client leads back here, and
        // that second pass must neither log out nor tell the game again.
        self.isLogout_ = true;
        PVGameSDK::defaultKDGame().logout();
        self.send(PlistValue::Dict {{"method", "onGoLogout"}});
    });
}

// Only tells the game to switch users: it neither logs the client out nor changes isLogout_.
void ChannelMessageBridge::restart()
{
    onMain([](ChannelMessageBridge& self) { self.send(PlistValue::Dict {{"method", "onGoSwitchUser"}}); });
}

// Runs on each goLogin and compares the whole model text: "iPhone12,1" sends a height of "64", as
// text, while a model that is not listed sends nothing.
void ChannelMessageBridge::adapterByDevice(const std::string& model)
{
    for (const char* notched : notchedModels) {
        if (model == notched) {
            channelLog("liuhaiping----------");
            onMain([](ChannelMessageBridge& self) {
                self.send(PlistValue::Dict {{"method", "setStatusBar"}, {"statusBarHeight", "64"}});
            });
            return;
        }
    }
}

void ChannelMessageBridge::openK5Shop(const PlistValue& message)
{
    if (!k5Mall)
        return;
    PlistValue::Dict role;
    // Each pair holds the mall's name and then the message's name: a serverId of 7 becomes
    // "game_area_id" with the text "7". Members the message lacks are left out of the role.
    const std::array<std::pair<const char*, const char*>, 9> fields {{
        {"game_area", "serverName"},
        {"game_area_id", "serverId"},
        {"game_guid", "guid"},
        {"game_role_id", "roleId"},
        {"game_role_name", "roleName"},
        {"roleLevel", "roleLevel"},
        {"roleCE", "roleCE"},
        {"roleStage", "roleStage"},
        {"roleRechargeAmount", "roleRechargeAmount"},
    }};
    for (const auto& [field, key] : fields)
        if (auto value = messageText(message, key))
            role[field] = *value;
    // The mall's outcome is only logged; the game gets no reply about it.
    k5Mall(role, [](const std::string& resultKey, const std::string& error) {
        channelLog("resultKey: %s, error: %s", resultKey.c_str(), error.c_str());
    });
}

// Runs directly in the notice handler without onMain, as it sends nothing to the game and only
// reports to analytics when there is a recorder.
void ChannelMessageBridge::registerCallback()
{
    if (analytics_)
        analytics_->recordRegister("palvo", true);
}

} // namespace tolvan
