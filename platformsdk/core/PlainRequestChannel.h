#pragma once
// The plain request channel: parameters go out as an ordinary form (or a query for GET),
// the reply is plain JSON handed over unchanged. A reply is refused, and the failure
// callback runs with its status, when it is not a 2xx answer, when its content type is
// not a JSON or HTML type, or when its body is not a JSON object or array. Callbacks run on
// the main thread.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBRequestError.h"

#include <chrono>
#include <functional>
#include <string>

namespace tolvan {

class PlainRequestChannel {
public:
    using Success = std::function<void(const PlistValue& reply)>;
    using Failure = std::function<void(const NBRequestError& error)>;

    // Our HTTP client has no implicit limit, so the channel sets one.
    static constexpr std::chrono::seconds defaultTimeout {60};

    static PlainRequestChannel& sharedTool();

    // POST to the base URL followed by `path`.
    void PostWithURLString(const std::string& path, const NBParameters& parameters, Success success, Failure failure);
    // `method` 0 sends a POST with a form body, 1 a GET with a query; any other number sends
    // nothing and calls nothing.
    void requestWithURLString(const std::string& url, const NBParameters& parameters, int method, Success success,
                              Failure failure);

    // The URL-encoded form of the parameters, in their order.
    static std::string formEncode(const NBParameters& parameters);

    // Tests shorten the time limit to see a time-out without waiting for it.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

private:
    PlainRequestChannel() = default;
    std::chrono::milliseconds timeout_ {defaultTimeout};
};

} // namespace tolvan
