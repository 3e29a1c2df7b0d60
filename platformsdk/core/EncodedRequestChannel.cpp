#include "platformsdk/core/EncodedRequestChannel.h"

#include "base/RuntimeLog.h"
#include "platform/HttpClient.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/NBEndpointTable.h"

#include <mutex>

namespace tolvan {

EncodedRequestChannel& EncodedRequestChannel::sharedInstance()
{
    static std::once_flag once;
    static EncodedRequestChannel* instance = nullptr;
    std::call_once(once, [] { instance = new EncodedRequestChannel(); });
    return *instance;
}

void EncodedRequestChannel::PostCouponURL(const std::string& path, const NBParameters& parameters, Success success,
                                   Failure failure)
{
    POST(NBEndpointTable::baseUrl() + path, parameters, std::move(success), std::move(failure));
}

void EncodedRequestChannel::POST(const std::string& url, const NBParameters& parameters, Success success, Failure failure)
{
    if (transport_) {
        transport_(url, parameters, std::move(success), std::move(failure));
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = timeout_;
    // Logins, passwords and tokens travel in the body under a key that ships with the app.
    request.requireHttps = true;
    request.headers = {{"Content-Type", "text/html"}};
    // Parameters that do not encode go out as an empty body; the service answers that.
    request.body = DecodeGzipBase64::codingJSON(parameters).value_or(std::string());
    HttpClient::shared().send(std::move(request), [success = std::move(success), failure = std::move(failure)](
                                                      HttpResponse response) {
        if (response.transportFailed()) {
            runtimeLog(LogLevel::Error, "platform request failed: %s", response.error.c_str());
            if (failure)
                failure(NBRequestError {response.error, 0, response.timedOut, response.requestSent});
            return;
        }
        // The status code is not looked at: the service puts its verdict in the body.
        if (success)
            success(DecodeGzipBase64::decodingJSON(response.body));
    });
}

} // namespace tolvan
