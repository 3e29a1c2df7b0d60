#pragma once
// How one request ended, as its listener hears it on the main thread: the outcome, the URL
// that answered, where the body went (a file) or the body itself, and the last status. The
// texts a script's callback receives are made from it only where a script receives them.

#include <cstdint>
#include <span>
#include <string>

namespace tolvan {

struct HttpResult {
    enum Outcome : int32_t { Succeeded, Failed, TimedOut, Aborted };

    Outcome outcome = Failed;
    // The request's RequestInfo::Kind when it ended.
    int32_t kind = 0;
    // The URL last asked for, after any redirects.
    std::string url;
    // The file the body went to (the cache file or the named one); may be empty.
    std::string path;
    // The last response's status; 0 without any response.
    long status = 0;
    // The body of an in-memory request; valid during the listener's call only.
    std::span<const uint8_t> body;
    // The caller asked for the body as bytes, not as text.
    bool asBytes = false;

    // Whether the body went to a file (resource loads and downloads) rather than into `body`.
    bool inFile() const;
    // The text a script's callback gets first: {"url":..,"path":..,"redirect":0} for a
    // success, {"url":..,"path":..,"code":..} for an error or a time-out, the file's own
    // path for a download into a file; empty for an abort.
    std::string scriptText() const;
};

} // namespace tolvan
