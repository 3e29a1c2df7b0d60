#include "base/UrlHost.h"

#include <gio/gio.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tolvan {
namespace {

using Text = std::unique_ptr<char, decltype(&g_free)>;

// The WHATWG URL standard's forbidden domain code points: none may stand in a host once its
// escapes are decoded.
bool forbiddenInHost(unsigned char c) { return c <= 0x20 || c == 0x7F || (c && std::strchr("#%/:<>?@[\\]^|", c)); }

bool holdsForbidden(std::string_view host) { return std::any_of(host.begin(), host.end(), forbiddenInHost); }

// A label that says it is punycode ("xn--") must be the ASCII form of a label that is not all
// ASCII, and the one it decodes to must map back to it (UTS #46, 4.1): "xn--" decodes to
// nothing, "xn--a" to a control character and "xn--a-" to "a", and browsers refuse them.
bool validAsciiLabels(std::string_view name)
{
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('.', start), name.size());
        const std::string label(name.substr(start, end - start));
        if (label.size() >= 4 && g_ascii_strncasecmp(label.c_str(), "xn--", 4) == 0) {
            Text unicode {g_hostname_to_unicode(label.c_str()), &g_free};
            Text again {unicode ? g_hostname_to_ascii(unicode.get()) : nullptr, &g_free};
            if (!again || g_ascii_strcasecmp(again.get(), label.c_str()) != 0)
                return false;
        }
        start = end + 1;
    }
    return true;
}

// The URL standard's domain to ASCII (3.3) maps a host by UTS #46 with CheckJoiners and
// without transitional processing, whose validity criteria (4.1) keep a zero-width joiner or
// non-joiner only in the contexts of RFC 5892, Appendix A: after a virama, or for the
// non-joiner, between letters that join across it. GLib's mapping drops a joiner wherever it
// stands and names another host ("a\u200Db" would be "ab", "\u0915\u094D\u200D\u0937" the
// name without its joiner). ICU implements the standard's mapping; it maps the hosts that hold
// a joiner: one out of its context is refused, one in it kept in the ASCII form.
struct JoinerHost {
    bool holdsJoiner = false;
    // Empty when the host is refused.
    std::string ascii;
};

JoinerHost mapJoiners(std::string_view host)
{
    if (host.find("\u200C") == std::string_view::npos && host.find("\u200D") == std::string_view::npos)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, decltype(&uidna_close)> idna {uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status),
                                                          &uidna_close};
    if (U_FAILURE(status))
        return {true, {}};
    char ascii[256];
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), host.data(), int32_t(host.size()), ascii, sizeof ascii, &info, &status);
    // The standard does not check hyphens or lengths (beStrict is false); a name longer than
    // DNS takes is no host anyway.
    constexpr uint32_t kNotChecked = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG
        | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(status) || (info.errors & ~kNotChecked) != 0)
        return {true, {}};
    return {true, std::string(ascii, size_t(length))};
}

} // namespace

std::optional<std::string> UrlHost::forWire(std::string_view host)
{
    if (host.empty())
        return std::nullopt;
    if (host.find(':') != std::string_view::npos) {
        // Digits, colons and dots alone: no zone, whose name could hold anything.
        if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        const std::string text(host);
        std::unique_ptr<GInetAddress, decltype(&g_object_unref)> address {g_inet_address_new_from_string(text.c_str()), &g_object_unref};
        if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6)
            return std::nullopt;
        return text;
    }
    // The NUL among them: nothing below reads past it.
    if (holdsForbidden(host))
        return std::nullopt;
    const JoinerHost joiners = mapJoiners(host);
    if (joiners.holdsJoiner && joiners.ascii.empty())
        return std::nullopt;
    // Mapping to ASCII can make a forbidden character of another (a full-width solidus is "/").
    // ICU checked the punycode labels as it mapped; GLib's are checked here, by its own
    // mapping, which would drop a kept joiner.
    if (joiners.holdsJoiner)
        return holdsForbidden(joiners.ascii) ? std::nullopt : std::optional<std::string>(joiners.ascii);
    Text ascii {g_hostname_to_ascii(std::string(host).c_str()), &g_free};
    if (!ascii || holdsForbidden(ascii.get()) || !validAsciiLabels(ascii.get()))
        return std::nullopt;
    return std::string(ascii.get());
}

} // namespace tolvan
