#pragma once
// The proxy a connection to a host goes through, chosen from the environment by the rules
// the HTTP clients (libcurl) follow, so that every connection of the program takes the same
// way out: no_proxy (or NO_PROXY) first, then the scheme's own variable (http_proxy, only in
// lower case; https_proxy or HTTPS_PROXY), then all_proxy or ALL_PROXY. A variable that is set
// but empty counts as unset. no_proxy is "*" or a list of host names
// (a name matches itself and the names under it, a leading dot aside), addresses and
// address ranges (CIDR), separated by commas or spaces.

#include <string>
#include <string_view>

namespace tolvan {

// `scheme` is "http" or "https"; `host` a name or an address (IPv6 with or without
// brackets). Answers the proxy's URL with its scheme ("http://" when the variable gave
// none), or empty for a direct connection.
std::string proxyForHost(std::string_view scheme, std::string_view host);

} // namespace tolvan
