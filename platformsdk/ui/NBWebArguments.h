#pragma once
// The signed query of the platform's own web pages (task page, customer service, help pages):
// who is logged in, when, and an MD5 sign over both with the key shared with the service.

#include <cstdint>
#include <string>

namespace tolvan {

class ShareVale;

class NBWebArguments {
public:
    // The setting holding the signing key the service shares.
    static constexpr const char* kSignKeySetting = "PlatformWebSignKey";

    // "?gid=…&gameid=…&sid=…&username=…&logintime=…&sign=…&device=ios", each value
    // percent-encoded, signed with the setting's key at the current time.
    static std::string getWebViewURLArgument(ShareVale& share);
    static std::string make(ShareVale& share, const std::string& signKey, int64_t loginTime);
};

} // namespace tolvan
