#pragma once
// A small HTTP client for the channel and platform services: libcurl's multi interface on a
// network thread of its own, every completion delivered on the main thread. Only http and
// https are spoken, for requests and redirects, and certificates are always verified.
// (The game runtime has its own client with the HTTP cache; this one serves the SDKs.)

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvan {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds timeout {60000};
    bool followRedirects = true;
    // The body carries passwords, tokens or keys: the request goes over https only (redirects
    // too), unless the deployment's setting AllowPlainHttp says plainly that plain http is
    // allowed (stand-in servers); the first such plain request logs one warning.
    bool requireHttps = false;
    // "address[:port]" to connect to in place of the URL's host, for an address a name
    // lookup of our own gave: the request, its Host header and the certificate check keep
    // the URL's host name. Empty connects to the URL's host.
    std::string connectTo;
};

struct HttpResponse {
    // 0 when no reply arrived; `error` then says why.
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string error;
    bool timedOut = false;
    // The connection stood and the request began to go out: a failure after that may have
    // left the peer with the whole request.
    bool requestSent = false;

    bool transportFailed() const { return !error.empty(); }
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
    // The first header of that name, compared without case; empty when missing.
    std::string header(const std::string& name) const;
};

class HttpClient {
public:
    using Completion = std::function<void(HttpResponse)>;

    static HttpClient& shared();
    ~HttpClient();

    // Starts the request; `completion` runs on the main thread. The answer cancels it.
    uint64_t send(HttpRequest request, Completion completion);
    // A cancelled request never completes.
    void cancel(uint64_t id);

    // Runs a request on the calling thread (not the main thread: it blocks).
    static HttpResponse sendBlocking(const HttpRequest& request);

    // At the application's end: every request under way ends now and later ones never go
    // out. Completions still to come never run; blocking sends return at once with the
    // error "cancelled".
    static void shutdown();

    // True when the deployment's settings allow plain http for requests that carry secrets.
    static bool plainHttpAllowed();

private:
    HttpClient();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tolvan
