#pragma once
// The login and account requests: phone-code, password and token login, registration, SMS
// codes, real-name verification, the post-login notice, logout, the role report and the
// online-time report. Each takes its common fields from ShareVale, sends one service path
// and calls exactly one of its callbacks on the main thread (logout and online time call
// at most the one they have). Transport failures give "服务器错误" (with "501" where the
// failure takes a code). Passwords, codes and tokens are never logged.

#include "platform/PlistValue.h"
#include "platformsdk/core/GetNotice.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/NBBaseResponse.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBRequestCallbacks.h"
#include "platformsdk/core/RealNameResult.h"
#include "platformsdk/core/RegisterResult.h"

#include <functional>
#include <string>

namespace tolvan {

class NBAccountRequests {
public:
    static void doPhoneYzmLoginWithNumber(const std::string& number, const std::string& code,
                                          std::function<void(const LoginResult&)> success, NBMessageCodeFailure failed);
    // `type`: "8" login by phone, "5" password reset, "4" binding, "7" unbinding.
    static void getSdkCodeWithNumber(const std::string& number, const std::string& name, const std::string& type,
                                     std::function<void(const NBBaseResponse&)> success, NBMessageFailure failed);
    static void LonginWithUsername(const std::string& userName, const std::string& passWorld,
                                   std::function<void(const LoginResult&)> success, NBMessageCodeFailure failed);
    static void registerNewWithUsername(const std::string& userName, const std::string& passWorld,
                                        std::function<void(const RegisterResult&)> success, NBMessageFailure failed);
    static void postRealNameToServerWithRealName(const std::string& realName, const std::string& userNumber,
                                                 std::function<void(const RealNameResult&)> success, NBMessageFailure failed);
    static void GetNoticeWithSuccess(std::function<void(const GetNotice&)> success, NBMessageCodeFailure failed);
    // Clears the stored user name once the service answers.
    static void LonginOutSendToService();
    // `infoDic`: "roleId", "roleName", "roleLevel", "zoneId", "zoneName", "ext".
    static void SetRoleInfoWithInfoDic(const PlistValue& infoDic, std::function<void()> success, NBMessageFailure failed);
    // `block` runs with the service's message only when the play-time limit is reached.
    static void doUploadUserOlineTimeBlock(std::function<void(const PlistValue& message)> block);
    static void doNoPwdLoginWithSuccess(std::function<void(const LoginResult&)> success, NBMessageCodeFailure failed);
    // The fields of the add-sub-account request ("loginxiao/addxiaohao") for the logged-in
    // account: user, game, channel, app and the new sub-account's name.
    static NBParameters addSubAccountParameters(const std::string& name);
};

} // namespace tolvan
