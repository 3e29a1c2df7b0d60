/*
 * Builds account requests from the caller's arguments and the session and device values in
 * ShareVale, sends them, and turns each reply into a callback. Everything sent here goes through
 * sendEncoded and the encoded channel, except the SMS code, which uses the plain one. A handler
 * that reports success first checks the reply's status number, then stores any token or address in
 * ShareVale, and only then calls back, so the callback already sees the new state. Parameter
 * letters and the reply key of the status differ between requests, so neither can be carried over
 * from one to another.
 */
#include "platformsdk/core/NBAccountRequests.h"

#include "platform/AdvertisingIdentifier.h"
#include "platformsdk/core/EncodedRequestChannel.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBValue.h"
#include "platformsdk/core/PlainRequestChannel.h"
#include "platformsdk/core/ShareVale.h"

namespace tolvan {
namespace {

const PlistValue kServerError("服务器错误");
// Text, whereas a code taken from a reply keeps its JSON type and may be a number; code that
// compares failure codes has to accept both.
const PlistValue kTransportCode("501");

using ReplyHandler = std::function<void(const PlistValue& reply)>;

// Posts to the endpoint's path and reduces a transport error to a plain call, dropping its
// details. A reply that does not decode is not a transport failure: it reaches `onReply` as null,
// so each handler must cope with a null reply.
void sendEncoded(NBEndpoint endpoint, const NBParameters& parameters, ReplyHandler onReply,
                 std::function<void()> onTransportFailure)
{
    EncodedRequestChannel::sharedInstance().PostCouponURL(
        NBEndpointTable::value(endpoint), parameters, std::move(onReply),
        [onTransportFailure = std::move(onTransportFailure)](const NBRequestError&) {
            // Logout and the online-time report pass nullptr here, and calling an empty
            // std::function throws.
            if (onTransportFailure)
                onTransportFailure();
        });
}

// Used only for comparing with a known status. The code handed to a failure callback is the JSON
// value itself, not this number.
int64_t status(const PlistValue& reply, const char* key) { return NBValue::integerValue(NBValue::get(reply, key)); }

// Prepares a reply field for storing in ShareVale. A string or a number yields its text; null, a
// boolean or a container yields nullopt, which the setters receive as it is, so an absent value
// stays distinct from an empty string.
std::optional<std::string> text(const PlistValue& value)
{
    if (value.isString() || value.isNumber())
        return NBValue::textValue(value);
    return std::nullopt;
}

// The overload is chosen by the callback's type, so requests whose failure takes no code use the
// two-argument form below. An empty callback is skipped in both.
void callFailure(const NBMessageCodeFailure& failed, const PlistValue& message, const PlistValue& code)
{
    if (failed)
        failed(message, code);
}

void callFailure(const NBMessageFailure& failed, const PlistValue& message)
{
    if (failed)
        failed(message);
}

// The fields every login-like request starts with: device type, game, advertising id,
// channel and app.
void setDeviceFields(NBParameters& parameters, ShareVale& share)
{
    // A login-like request puts its own fields under other letters, such as "z", "b", "h", "i" or
    // "tk", because these five are taken.
    parameters.set("c", share.phoneType());
    parameters.set("d", share.gameID());
    parameters.set("e", AdvertisingIdentifier::uuidString());
    parameters.set("f", share.chanelid());
    parameters.set("x", share.appID());
}

} // namespace

// Logs in with a texted code, sent as "i" beside the phone number in "z". Success stores both the
// login token and the box address; doNoPwdLoginWithSuccess later sends the stored token in place
// of a password.
void NBAccountRequests::doPhoneYzmLoginWithNumber(const std::string& number, const std::string& code,
                                                  std::function<void(const LoginResult&)> success,
                                                  NBMessageCodeFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", number);
    setDeviceFields(parameters, share);
    parameters.set("h", share.version());
    parameters.set("i", code);
    sendEncoded(
        NBEndpoint::PhoneCodeLogin, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                ShareVale& share = ShareVale::sharedInstance();
                // Stored outside the check for `success`, so the session values are kept even when
                // the caller passed no callback.
                share.setLoginToken(text(NBValue::get(reply, "tk")));
                share.setIosWapBoxUrl(text(NBValue::get(reply, "url")));
                if (success)
                    success(LoginResult::responseWithDic(reply));
            } else {
                // The refusing status travels along as the code: a reply with "z" 3 gives the
                // caller the text in "x" and the value 3.
                callFailure(failed, NBValue::get(reply, "x"), NBValue::get(reply, "z"));
            }
        },
        [failed] { callFailure(failed, kServerError, kTransportCode); });
}

// The reply has its own layout, with the status in "a" and the refusal text in "b". Handlers
// written for the "z" and "x" keys of the login replies do not fit here.
void NBAccountRequests::getSdkCodeWithNumber(const std::string& number, const std::string& name,
                                             const std::string& type,
                                             std::function<void(const NBBaseResponse&)> success,
                                             NBMessageFailure failed)
{
    NBParameters parameters;
    parameters.set("sj", number);
    parameters.set("username", name);
    parameters.set("type", type);
    PlainRequestChannel::sharedTool().PostWithURLString(
        NBEndpointTable::value(NBEndpoint::SmsCode), parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "a") == 1) {
                NBBaseResponse response;
                // The confirmation text is set here rather than read from the reply, and the
                // response's `code` keeps its default.
                response.mesage = PlistValue("验证码已发送");
                if (success)
                    success(response);
            } else {
                callFailure(failed, NBValue::get(reply, "b"));
            }
        },
        [failed](const NBRequestError&) { callFailure(failed, kServerError); });
}

// Sends the name as "z" and the password as "b". Success stores the box address only: "tk" is not
// read from this reply, so the handler leaves any login token stored earlier unchanged.
void NBAccountRequests::LonginWithUsername(const std::string& userName, const std::string& passWorld,
                                           std::function<void(const LoginResult&)> success,
                                           NBMessageCodeFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceFields(parameters, share);
    sendEncoded(
        NBEndpoint::PasswordLogin, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                ShareVale::sharedInstance().setIosWapBoxUrl(text(NBValue::get(reply, "url")));
                if (success)
                    success(LoginResult::responseWithDic(reply));
            } else {
                callFailure(failed, NBValue::get(reply, "x"), NBValue::get(reply, "z"));
            }
        },
        [failed] { callFailure(failed, kServerError, kTransportCode); });
}

// Sends the password login's fields plus the version in "h". A refusal takes its text from "d",
// not from "x" as the logins do, and passes no code. The handler writes nothing to ShareVale.
void NBAccountRequests::registerNewWithUsername(const std::string& userName, const std::string& passWorld,
                                                std::function<void(const RegisterResult&)> success,
                                                NBMessageFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceFields(parameters, share);
    parameters.set("h", share.version());
    sendEncoded(
        NBEndpoint::Register, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(RegisterResult::responseWithDic(reply));
            } else {
                callFailure(failed, NBValue::get(reply, "d"));
            }
        },
        [failed] { callFailure(failed, kServerError); });
}

// The account concerned is the one whose name ShareVale holds, so that name must be set before the
// call. Mind the similar keys: "id" carries `userNumber`, while "i" carries the stored user name.
void NBAccountRequests::postRealNameToServerWithRealName(const std::string& realName, const std::string& userNumber,
                                                         std::function<void(const RealNameResult&)> success,
                                                         NBMessageFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("id", userNumber);
    parameters.set("r", realName);
    parameters.set("i", share.userName());
    parameters.set("g", share.gameID());
    sendEncoded(
        NBEndpoint::RealNameCheck, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                if (success)
                    success(RealNameResult::responseWithDic(reply));
            } else {
                callFailure(failed, NBValue::get(reply, "b"));
            }
        },
        [failed] { callFailure(failed, kServerError); });
}

// Asks for the notice of the stored user, channel and game. The status sits in "code" here, and a
// refusal gives a fixed text together with that status.
void NBAccountRequests::GetNoticeWithSuccess(std::function<void(const GetNotice&)> success,
                                             NBMessageCodeFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", share.userName());
    parameters.set("b", share.chanelid());
    parameters.set("c", share.gameID());
    sendEncoded(
        NBEndpoint::Notice, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "code") == 1) {
                if (success)
                    success(GetNotice::responseWithDic(reply));
            } else {
                callFailure(failed, PlistValue("获取失败"), NBValue::get(reply, "code"));
            }
        },
        [failed] { callFailure(failed, kServerError, kTransportCode); });
}

// Gives the caller no word of the outcome. When no answer arrives, no handler runs and the stored
// user name stays.
void NBAccountRequests::LonginOutSendToService()
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", share.userName());
    // setDeviceFields does not fit this request: the phone type goes in "b" instead of "c", the
    // game in "c" instead of "d", and the channel in "e" instead of "f".
    parameters.set("b", share.phoneType());
    parameters.set("c", share.gameID());
    parameters.set("e", share.chanelid());
    parameters.set("f", share.appID());
    parameters.set("h", share.version());
    parameters.set("d", AdvertisingIdentifier::uuidString());
    // Any answer, even one that does not decode, ends the session on this side, unless a login
    // completed while the answer was on its way: that login's name stays.
    sendEncoded(
        NBEndpoint::Logout, parameters,
        [sent = share.userName()](const PlistValue&) {
            ShareVale& now = ShareVale::sharedInstance();
            // Both tests are needed. If "userA" was sent and "userB" is stored by now, the names
            // differ and "userB" stays. If the same account logged in again, the names are equal
            // and only the login style, when it is 1, keeps the name.
            if (now.loginStyle() != 1 && now.userName() == sent)
                now.setUserName(std::string());
        },
        nullptr);
}

// Reports the role for the stored user and game. The six role values are handed over as the JSON
// values found in `infoDic`, without any check that they are present.
void NBAccountRequests::SetRoleInfoWithInfoDic(const PlistValue& infoDic, std::function<void()> success,
                                               NBMessageFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", share.userName());
    parameters.set("b", share.gameID());
    parameters.set("c", NBValue::get(infoDic, "roleId"));
    parameters.set("d", NBValue::get(infoDic, "roleName"));
    parameters.set("e", NBValue::get(infoDic, "roleLevel"));
    parameters.set("f", NBValue::get(infoDic, "zoneId"));
    parameters.set("x", NBValue::get(infoDic, "zoneName"));
    parameters.set("h", NBValue::get(infoDic, "ext"));
    parameters.set("i", share.appID());
    // Read at the moment of the call, so the chosen sub-account must be in ShareVale before its
    // role is reported.
    parameters.set("xh", share.subUserName());
    sendEncoded(
        NBEndpoint::SetRole, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "code") == 1) {
                if (success)
                    success();
            } else {
                // Any status other than 1 ends in this one text; the reply's own status is not
                // passed on.
                callFailure(failed, PlistValue("信息错误"));
            }
        },
        [failed] { callFailure(failed, kServerError); });
}

// Sends only the user and the game, no duration. Other statuses and transport failures are silent,
// so a caller cannot take the absence of a call as proof that play time is left.
void NBAccountRequests::doUploadUserOlineTimeBlock(std::function<void(const PlistValue& message)> block)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("n", share.userName());
    parameters.set("g", share.gameID());
    sendEncoded(
        NBEndpoint::OnlineTime, parameters,
        [block](const PlistValue& reply) {
            // -2: the play-time limit is reached.
            if (status(reply, "z") == -2 && block)
                block(NBValue::get(reply, "b"));
        },
        nullptr);
}

// Logs in with the stored user name and token, so both must be in ShareVale beforehand; "b", the
// password's place, goes out empty. A transport failure has its own text here but the usual "501".
void NBAccountRequests::doNoPwdLoginWithSuccess(std::function<void(const LoginResult&)> success,
                                                NBMessageCodeFailure failed)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters parameters;
    parameters.set("z", share.userName());
    parameters.set("b", "");
    setDeviceFields(parameters, share);
    parameters.set("tk", share.loginToken());
    sendEncoded(
        NBEndpoint::TokenLogin, parameters,
        [success, failed](const PlistValue& reply) {
            if (status(reply, "z") == 1) {
                // Replaces the token just used before `success` runs, so the next token login
                // sends the one from this reply.
                ShareVale::sharedInstance().setLoginToken(text(NBValue::get(reply, "tk")));
                if (success)
                    success(LoginResult::responseWithDic(reply));
            } else {
                callFailure(failed, NBValue::get(reply, "x"), NBValue::get(reply, "z"));
            }
        },
        [failed] { callFailure(failed, PlistValue("无法连接服务器"), kTransportCode); });
}

// Only builds the fields; sending them is up to the caller. Here "x" is the new name and the app
// goes in "f", unlike in the login requests, where "x" is the app.
NBParameters NBAccountRequests::addSubAccountParameters(const std::string& name)
{
    ShareVale& share = ShareVale::sharedInstance();
    NBParameters p;
    p.set("z", share.userName());
    p.set("c", share.gameID());
    p.set("e", share.chanelid());
    p.set("f", share.appID());
    p.set("x", name);
    return p;
}

} // namespace tolvan
