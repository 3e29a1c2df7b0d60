#pragma once
// The host and port of a URL as the runtime names them to a peer. Every way out (the game's
// requests, downloads and uploads, its sockets) asks here before anything is sent, so a name
// one of them refuses goes out from none of them.

#include <optional>
#include <string>
#include <string_view>

namespace tolvan {

class UrlHost {
public:
    // The host as it goes on the wire, from the host with its escapes decoded: an IPv6 address
    // (given without brackets) as it is, a name in ASCII (IDNA), or none when it cannot be a
    // host.
    static std::optional<std::string> forWire(std::string_view host);
    // A URL's port, -1 when it names none. Port 0 names no service: a connection is never
    // made to it, nor to the scheme's own port in its place.
    static bool portAllowed(long port) { return port != 0; }
};

} // namespace tolvan
