/*
 * Picks a proxy URL for a host from environment variables. proxyForHost first puts the host into
 * one normal form, then asks bypassesProxy whether a no_proxy entry covers it, and only then looks
 * through the proxy variables from the most specific to the most general. Names and addresses are
 * matched in separate ways: whether the host parses as an IP address decides which one
 * entryMatches takes.
 */
#include "platform/ProxyChoice.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <strings.h>

namespace tolvan {
namespace {

using Address = std::unique_ptr<GInetAddress, decltype(&g_object_unref)>;
using AddressMask = std::unique_ptr<GInetAddressMask, decltype(&g_object_unref)>;

// A variable that is set but empty counts as unset, as libcurl reads them: the search goes on
// to the next one.
std::optional<std::string> environment(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    // ASCII-only folding does not depend on the locale.
    for (char& c : out)
        c = g_ascii_tolower(c);
    return out;
}

// Without brackets or a final dot, lower case.
std::string bareHost(std::string_view host)
{
    // Brackets go so that an IPv6 host can be parsed as an address, final dots so that
    // "example.com." equals "example.com".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return lowered(host);
}

bool entryMatches(std::string_view entry, const std::string& host, GInetAddress* hostAddress)
{
    // An address is compared in parsed form, so two spellings of one IPv6 address are equal. The
    // name rules below are not applied to it: an entry "0.0.1" does not cover every address that
    // ends in those digits.
    if (hostAddress) {
        if (entry.find('/') != std::string_view::npos) {
            AddressMask mask {g_inet_address_mask_new_from_string(std::string(entry).c_str(), nullptr), &g_object_unref};
            return mask && g_inet_address_mask_matches(mask.get(), hostAddress);
        }
        Address address {g_inet_address_new_from_string(bareHost(entry).c_str()), &g_object_unref};
        return address && g_inet_address_equal(address.get(), hostAddress);
    }
    while (!entry.empty() && entry.front() == '.')
        entry.remove_prefix(1);
    const std::string name = bareHost(entry);
    if (name.empty())
        return false;
    if (host == name)
        return true;
    // The dot before the suffix is required. For the entry "example.com", "api.example.com" has it
    // at index 15 - 11 - 1 = 3 and matches, while "myexample.com" has "y" at index 1 and does not.
    return host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0
        && host[host.size() - name.size() - 1] == '.';
}

bool bypassesProxy(const std::string& noProxy, const std::string& host)
{
    if (noProxy == "*")
        return true;
    Address hostAddress {g_inet_address_new_from_string(host.c_str()), &g_object_unref};
    size_t at = 0;
    while (at < noProxy.size()) {
        // Each separator ends an entry, so "a.com, b.com" yields an empty piece between comma and
        // space, which the test below skips.
        const size_t end = noProxy.find_first_of(", \t", at);
        const std::string_view entry = std::string_view(noProxy).substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!entry.empty() && entryMatches(entry, host, hostAddress.get()))
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

} // namespace

std::string proxyForHost(std::string_view scheme, std::string_view host)
{
    const std::string name = bareHost(host);
    const std::string lowerScheme = lowered(scheme);
    const std::optional<std::string> noProxy = environment("no_proxy") ? environment("no_proxy") : environment("NO_PROXY");
    if (noProxy && bypassesProxy(*noProxy, name))
        return {};
    // http_proxy is read in lower case only: a CGI program finds a client's "Proxy:" header
    // in HTTP_PROXY.
    std::optional<std::string> proxy = environment(lowerScheme + "_proxy");
    if (!proxy && lowerScheme != "http") {
        std::string upper = lowerScheme + "_PROXY";
        for (char& c : upper)
            c = g_ascii_toupper(c);
        proxy = environment(upper);
    }
    if (!proxy)
        proxy = environment("all_proxy");
    if (!proxy)
        proxy = environment("ALL_PROXY");
    if (!proxy)
        return {};
    if (proxy->find("://") == std::string::npos)
        return "http://" + *proxy;
    return *proxy;
}

} // namespace tolvan
