#include "runtime/io/websocket/WebSocketHandshake.h"

#include "base/Base64.h"
#include "base/ParsedUrl.h"
#include "base/UrlHost.h"
#include "platform/ProxyChoice.h"
#include "platform/SecureRandom.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace tolvan {
namespace {

// RFC 6455, 1.3: the server proves it read the key by hashing it with this.
constexpr const char* kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

using Checksum = std::unique_ptr<GChecksum, decltype(&g_checksum_free)>;
using Headers = std::unique_ptr<SoupMessageHeaders, decltype(&soup_message_headers_unref)>;
using Text = std::unique_ptr<char, decltype(&g_free)>;
using Uri = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

std::string acceptKeyFor(const std::string& key)
{
    const std::string text = key + kAcceptSuffix;
    Checksum checksum {g_checksum_new(G_CHECKSUM_SHA1), &g_checksum_free};
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()), gssize(text.size()));
    guint8 digest[20];
    gsize size = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &size);
    return base64EncodeString(digest, size);
}

// Whether `line` is an HTTP status line ("HTTP/" 1*DIGIT "." 1*DIGIT SP 3DIGIT [SP reason]),
// or, while the line has not all come (`whole` false), could still become one.
bool fitsStatusLine(std::string_view line, bool whole)
{
    if (whole && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    constexpr std::string_view kName = "HTTP/";
    const size_t named = std::min(line.size(), kName.size());
    if (line.substr(0, named) != kName.substr(0, named))
        return false;
    if (named < kName.size())
        return !whole;
    size_t at = named;
    const auto digits = [&] {
        const size_t start = at;
        while (at < line.size() && g_ascii_isdigit(line[at]))
            ++at;
        return at - start;
    };
    // The version's two numbers, each followed by its separator.
    for (const char separator : {'.', ' '}) {
        if (digits() == 0 || at == line.size())
            return at == line.size() && !whole;
        if (line[at++] != separator)
            return false;
    }
    const size_t code = digits();
    if (at == line.size())
        return whole ? code == 3 : code <= 3;
    return code == 3 && line[at] == ' ';
}

// GIO's name for the protocol of a proxy that libcurl's rules chose: socks5h (names resolved
// by the proxy) is GIO's socks5, which always sends the name.
std::string gioProxyUri(const std::string& proxy)
{
    constexpr std::string_view kSocks5h = "socks5h://";
    if (g_ascii_strncasecmp(proxy.c_str(), kSocks5h.data(), kSocks5h.size()) == 0)
        return "socks5://" + proxy.substr(kSocks5h.size());
    return proxy;
}

int headerCount(SoupMessageHeaders* headers, const char* name)
{
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* each = nullptr;
    const char* value = nullptr;
    int count = 0;
    while (soup_message_headers_iter_next(&iter, &each, &value))
        count += g_ascii_strcasecmp(each, name) == 0 ? 1 : 0;
    return count;
}

// Past the blank line that ends the answer's header block, or npos while it has not all come.
size_t headerBlockEnd(const std::string& answer)
{
    for (size_t at = answer.find('\n'); at != std::string::npos; at = answer.find('\n', at + 1)) {
        if (at + 1 < answer.size() && answer[at + 1] == '\n')
            return at + 2;
        if (at + 2 < answer.size() && answer[at + 1] == '\r' && answer[at + 2] == '\n')
            return at + 3;
    }
    return std::string::npos;
}

} // namespace

std::optional<WebSocketHandshake::Target> WebSocketHandshake::targetOf(const std::string& url, std::string& refusal)
{
    // The escaping below reads the URL as a C string: a NUL would cut it short, and the
    // connection would go to a host the page never named.
    if (url.find('\0') != std::string::npos) {
        refusal = "The WebSocket URL holds a NUL character";
        return std::nullopt;
    }
    // Characters a URL may not hold are escaped as UTF-8; escapes already there stay.
    Text escaped {g_uri_escape_string(backslashesAsSlashes(url).c_str(), "!#$&'()*+,/:;=?@[]~%", FALSE), &g_free};
    GError* error = nullptr;
    // The host as the page named it, escapes decoded: GLib would map a name to ASCII by its
    // own rules first, which drop what UrlHost refuses (a joiner out of its context).
    Uri uri {g_uri_parse(escaped.get(), GUriFlags(SOUP_HTTP_URI_FLAGS | G_URI_FLAGS_NON_DNS), &error), &g_uri_unref};
    const char* scheme = uri ? g_uri_get_scheme(uri.get()) : nullptr;
    const bool socketScheme = scheme && (g_ascii_strcasecmp(scheme, "ws") == 0 || g_ascii_strcasecmp(scheme, "wss") == 0);
    const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
    if (!uri || !socketScheme || !host || !*host) {
        refusal = error ? error->message : "The URL must be ws or wss with a host: " + url;
        g_clear_error(&error);
        return std::nullopt;
    }
    Target target;
    // The host comes with its escapes decoded, and goes into the request's "Host" line and a
    // proxy's CONNECT: one that could end a line there is no host.
    const std::optional<std::string> name = UrlHost::forWire(host);
    if (!name) {
        refusal = "The WebSocket URL's host is not valid";
        return std::nullopt;
    }
    target.host = *name;
    target.port = g_uri_get_port(uri.get());
    if (!UrlHost::portAllowed(target.port)) {
        refusal = "The WebSocket URL's port is not valid";
        return std::nullopt;
    }
    target.resource = g_uri_get_path(uri.get());
    if (target.resource.empty())
        target.resource = "/";
    if (const char* query = g_uri_get_query(uri.get()))
        target.resource += std::string("?") + query;
    target.tls = g_ascii_strcasecmp(scheme, "wss") == 0;
    target.uri = std::string(target.tls ? "wss" : "ws") + "://" + authority(target) + "/";
    return target;
}

// An origin as RFC 6454 serialises it: scheme "://" host [":" port] for an http or https page,
// "null" for any other (a local file has no origin another host could trust).
std::string WebSocketHandshake::originOfPage(const std::string& pageUrl)
{
    Uri uri {g_uri_parse(pageUrl.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr), &g_uri_unref};
    if (!uri)
        return "null";
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    const bool http = scheme && g_ascii_strcasecmp(scheme, "http") == 0;
    const bool https = scheme && g_ascii_strcasecmp(scheme, "https") == 0;
    // The page's host goes into the Origin line as the socket's own goes into the Host line.
    const std::optional<std::string> name = host ? UrlHost::forWire(host) : std::nullopt;
    if ((!http && !https) || !name)
        return "null";
    Text lowerHost {g_ascii_strdown(name->c_str(), -1), &g_free};
    std::string origin = std::string(https ? "https" : "http") + "://";
    origin += std::strchr(lowerHost.get(), ':') ? "[" + std::string(lowerHost.get()) + "]" : std::string(lowerHost.get());
    const int port = g_uri_get_port(uri.get());
    if (port > 0 && port != (https ? 443 : 80))
        origin += ":" + std::to_string(port);
    return origin;
}

void WebSocketHandshake::chooseProxy(GSocketClient* connector, const Target& target)
{
    // The way out is the one an http: or https: request to the same host takes.
    const std::string proxy = proxyForHost(target.tls ? "https" : "http", target.host);
    if (proxy.empty()) {
        g_socket_client_set_enable_proxy(connector, FALSE);
        return;
    }
    GProxyResolver* resolver = g_simple_proxy_resolver_new(gioProxyUri(proxy).c_str(), nullptr);
    g_socket_client_set_proxy_resolver(connector, resolver);
    g_object_unref(resolver);
}

std::string WebSocketHandshake::request(const Target& target, const std::string& origin)
{
    // RFC 6455, 4.1 and 10.3: the nonce, like every masking key, comes from a generator
    // no page can predict or steer.
    guint8 nonce[16];
    secureRandomBytes(nonce, sizeof nonce);
    const std::string key = base64EncodeString(nonce, sizeof nonce);
    acceptKey_ = acceptKeyFor(key);
    // RFC 6455, 4.1. No extension and no subprotocol is offered.
    std::string request = "GET " + target.resource + " HTTP/1.1\r\nHost: " + authority(target)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\n";
    if (!origin.empty())
        request += "Origin: " + origin + "\r\n";
    request += "Sec-WebSocket-Version: 13\r\n\r\n";
    return request;
}

WebSocketHandshake::Answer WebSocketHandshake::read(const uint8_t* bytes, size_t count)
{
    answer_.append(reinterpret_cast<const char*>(bytes), count);
    // An answer that is not HTTP is refused as soon as its first line shows it, not when
    // the peer gives up.
    if (!statusLineSeen_) {
        const size_t lineEnd = answer_.find('\n');
        const std::string_view line = std::string_view(answer_).substr(0, lineEnd);
        if (!fitsStatusLine(line, lineEnd != std::string::npos))
            return refuse("The server's WebSocket handshake answer is not HTTP");
        statusLineSeen_ = lineEnd != std::string::npos;
    }
    const size_t end = headerBlockEnd(answer_);
    if (end == std::string::npos && answer_.size() <= kMaxAnswerBytes)
        return Answer::Incomplete;
    std::string why = end == std::string::npos ? "The server's WebSocket handshake answer is too long"
                                               : checkAnswer(answer_.substr(0, end));
    if (!why.empty())
        return refuse(std::move(why));
    answer_.erase(0, end);
    return Answer::Accepted;
}

std::string WebSocketHandshake::takeRest()
{
    std::string rest = std::move(answer_);
    answer_ = {};
    return rest;
}

std::string WebSocketHandshake::authority(const Target& target)
{
    std::string authority = target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
    if (target.port > 0 && target.port != (target.tls ? 443 : 80))
        authority += ":" + std::to_string(target.port);
    return authority;
}

WebSocketHandshake::Answer WebSocketHandshake::refuse(std::string why)
{
    refusal_ = std::move(why);
    return Answer::Refused;
}

// RFC 6455, 4.1: what a client must see before the connection counts as open. Answers
// why not, or nothing.
std::string WebSocketHandshake::checkAnswer(const std::string& head) const
{
    Headers headers {soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE), &soup_message_headers_unref};
    guint status = 0;
    char* reasonPhrase = nullptr;
    // The parser takes the block without its blank line.
    const size_t blank = head.size() >= 2 && head[head.size() - 2] == '\r' ? 2 : 1;
    const bool parsed = soup_headers_parse_response(head.data(), int(head.size() - blank), headers.get(), nullptr, &status,
                                                    &reasonPhrase);
    Text reason {reasonPhrase, &g_free};
    if (!parsed)
        return "The server's WebSocket handshake answer is not HTTP";
    if (status != 101)
        return "The server refused the WebSocket handshake: " + std::to_string(status) + " " + (reason ? reason.get() : "");
    // Which of two the parser would answer is not for the server to choose: the answer proves
    // it read the key with one, as browsers take it.
    if (headerCount(headers.get(), "Sec-WebSocket-Accept") > 1)
        return "The server's WebSocket handshake answer holds more than one Sec-WebSocket-Accept";
    const char* accept = soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Accept");
    if (!soup_message_headers_header_contains(headers.get(), "Upgrade", "websocket")
        || !soup_message_headers_header_contains(headers.get(), "Connection", "upgrade") || !accept || acceptKey_ != accept)
        return "The server's WebSocket handshake answer is not valid";
    if (soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Extensions")
        || soup_message_headers_get_one(headers.get(), "Sec-WebSocket-Protocol"))
        return "The server chose a WebSocket extension or subprotocol that was not offered";
    return {};
}

} // namespace tolvan
