#include "platformsdk/ui/NBWebArguments.h"

#include "base/PercentEncoding.h"
#include "platform/BuildSettings.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/ui/NBText.h"

#include <chrono>

namespace tolvan {

std::string NBWebArguments::getWebViewURLArgument(ShareVale& share)
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return make(share, BuildSettings::get(kSignKeySetting),
                std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::string NBWebArguments::make(ShareVale& share, const std::string& signKey, int64_t loginTime)
{
    std::string userName = share.userName().value_or("");
    std::string gameID = share.gameID().value_or("");
    std::string time = std::to_string(loginTime);
    std::string sign = NBText::md5String("username=" + userName + "&appkey=" + signKey + "&logintime=" + time);
    auto value = [](const std::string& text) { return percentEncode(text, PercentKeep::Unreserved); };
    return "?gid=" + value(gameID) + "&gameid=" + value(gameID) + "&sid=" + value(share.sid().toString()) +
           "&username=" + value(userName) + "&logintime=" + time + "&sign=" + sign + "&device=ios";
}

} // namespace tolvan
