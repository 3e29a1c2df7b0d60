/*
 * Formats printf-style lines for the system log and renders plist values as JSON with secrets
 * masked. channelLog masks nothing itself, so its callers choose what goes through redactSecrets.
 */
#include "channel/ChannelLog.h"

#include "base/RuntimeLog.h"
#include "channel/JsonText.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace tolvan {
namespace {

// Secrets, and the game's account id, which identifies the player.
constexpr std::array secretKeys = {"access_token", "verify_token", "appkey", "appKey", "channel_params",
                                   "sessionId", "sign", "token", "secret", "password", "game_uin"};

bool isSecretKey(const std::string& key)
{
    for (const char* secret : secretKeys)
        if (key == secret)
            return true;
    return false;
}

// Keys must match exactly, including case. A dictionary or array under a secret key is replaced
// whole, and a null stays null, so the log still shows that the value was absent.
void redact(PlistValue& value)
{
    if (auto* dict = value.dict()) {
        for (auto& [key, item] : *dict) {
            if (isSecretKey(key) && !item.isNull())
                item = "***";
            else
                redact(item);
        }
    } else if (auto* array = value.array()) {
        for (auto& item : *array)
            redact(item);
    }
}

} // namespace

void channelLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the real write.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One extra byte for the terminator; if measuring fails, that single byte gives an empty line.
    std::vector<char> text(size_t(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    systemLogLine(currentThreadNumber(), "INFO", text.data());
}

std::string redactSecrets(const PlistValue& value)
{
    PlistValue copy = value;
    redact(copy);
    return toJson(copy);
}

} // namespace tolvan
