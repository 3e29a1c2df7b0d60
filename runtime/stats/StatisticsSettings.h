#pragma once
// The statistics reporter's deployment values, from the build settings: the statistics host
// and the HTTP-DNS resolver (each a plain host[:port]), the certificate whose RSA key
// encrypts the report (DER as hexadecimal text) and the cache file's key text. Requests go
// over https unless the deployment allows plain http (AllowPlainHttp).

#include <string>
#include <string_view>

namespace tolvan {

struct StatisticsSettings {
    std::string host;
    std::string resolver;
    // DER bytes; empty when the setting is missing.
    std::string certificate;
    std::string cacheKey;

    static StatisticsSettings fromBuildSettings();

    // A host name, an IPv4 address or a bracketed IPv6 address, with an optional port, and
    // nothing else: no scheme, user, path, query or spaces. Only such an address may stand
    // in a URL that the reporter makes.
    static bool isPlainHostPort(std::string_view text);

    // "https://", or "http://" when the deployment allows plain http.
    static std::string scheme();
    // The statistics request's URL on `address` (the host, or the resolver's answer).
    static std::string statisticsUrl(const std::string& address);
    std::string resolverUrl() const;
};

} // namespace tolvan
