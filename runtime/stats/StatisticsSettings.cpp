/*
 * Collects the reporter's settings and builds its URLs from them by plain joining. Nothing is
 * escaped on the way, so an address has to pass isPlainHostPort before it reaches a URL function;
 * loading the settings does not check them, which leaves that step to the caller.
 */
#include "runtime/stats/StatisticsSettings.h"

#include "platform/BuildSettings.h"
#include "platform/HttpClient.h"
#include "runtime/stats/CryptoUtil.h"

#include <cctype>

namespace tolvan {
namespace {

bool isHostNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

bool isPort(std::string_view digits)
{
    // Five digits at most keep the value at 99999 or below, so it cannot overflow before the range
    // test. Leading zeros pass: "00080" is port 80.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    return value >= 1 && value <= 65535;
}

} // namespace

StatisticsSettings StatisticsSettings::fromBuildSettings()
{
    StatisticsSettings settings;
    settings.host = BuildSettings::get("StatisticsHost");
    settings.resolver = BuildSettings::get("StatisticsResolver");
    settings.certificate = CryptoUtil::hexStringToByteArray(BuildSettings::get("StatisticsCertificate"));
    settings.cacheKey = BuildSettings::get("StatisticsCacheKey");
    return settings;
}

bool StatisticsSettings::isPlainHostPort(std::string_view text)
{
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        // The shortest accepted bracket text is "[::]", where `close` is 3; "[]" and "[:]" are
        // refused. Inside the brackets only the character set is checked, not the IPv6 grammar.
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close < 3)
            return false;
        for (char c : text.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        // After the bracket comes either nothing or ":port"; "[::]x" is refused.
        std::string_view rest = text.substr(close + 1);
        if (rest.empty())
            return true;
        return rest.front() == ':' && isPort(rest.substr(1));
    }
    // The split is at the first colon, so an IPv6 address without brackets leaves colons in the
    // port and fails there. "name:" fails as well, on its empty port.
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (!isPort(port))
            return false;
    }
    // 253 characters is the longest DNS name in text form.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (char c : host)
        if (!isHostNameCharacter(c))
            return false;
    return true;
}

std::string StatisticsSettings::scheme() { return HttpClient::plainHttpAllowed() ? "http://" : "https://"; }

std::string StatisticsSettings::statisticsUrl(const std::string& address)
{
    return scheme() + address + "/runtimeStat.php";
}

std::string StatisticsSettings::resolverUrl() const
{
    // The resolver looks up names: a port of the setting is not part of it. The host is a
    // plain host (isPlainHostPort), so it needs no escaping in the query.
    const size_t portColon = host.rfind(':');
    // A "]" after the last colon means that the colon belongs to the bracketed address. "[::]" has
    // its last colon at 2 and the bracket at 3, so it is kept whole; "[::]:80" has it at 4 with no
    // bracket behind, so ":80" is cut.
    const bool hasPort = portColon != std::string::npos && host.find(']', portColon) == std::string::npos;
    return scheme() + resolver + "/d?dn=" + (hasPort ? host.substr(0, portColon) : host);
}

} // namespace tolvan
