#pragma once
// The encoded request channel: parameters go out through the wire codec as a gzip body,
// replies come back the same way and are decoded into a dictionary. Callbacks run on the
// main thread.

#include "platform/PlistValue.h"
#include "platformsdk/core/NBParameters.h"
#include "platformsdk/core/NBRequestError.h"

#include <chrono>
#include <functional>
#include <string>

namespace tolvan {

class EncodedRequestChannel {
public:
    // The decoded reply; null when the reply did not decode.
    using Success = std::function<void(const PlistValue& reply)>;
    // Only when no reply arrived at all.
    using Failure = std::function<void(const NBRequestError& error)>;

    static constexpr std::chrono::seconds defaultTimeout {10};

    static EncodedRequestChannel& sharedInstance();

    // Sends to the base URL followed by `path`.
    void PostCouponURL(const std::string& path, const NBParameters& parameters, Success success, Failure failure);
    // Sends to a full address.
    void POST(const std::string& url, const NBParameters& parameters, Success success, Failure failure);

    // Tests shorten the time limit to see a time-out without waiting for it.
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // Where requests go in place of the service: the full address, the parameters and the
    // two callbacks, which it calls later from the main loop, as a reply would come. Tests put
    // a service of their own here, one they can hold and answer step by step; none restores
    // the service.
    using Transport =
        std::function<void(const std::string& url, const NBParameters& parameters, Success success, Failure failure)>;
    void setTransport(Transport transport) { transport_ = std::move(transport); }

private:
    EncodedRequestChannel() = default;
    std::chrono::milliseconds timeout_ {defaultTimeout};
    Transport transport_;
};

} // namespace tolvan
