#include "platformsdk/core/PlainRequestChannel.h"

#include "base/PercentEncoding.h"
#include "base/RuntimeLog.h"
#include "platform/HttpClient.h"
#include "platformsdk/core/NBEndpointTable.h"
#include "platformsdk/core/NBJson.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <mutex>

namespace tolvan {
namespace {

std::string percentEncodeComponent(const std::string& text) { return percentEncode(text, PercentKeep::Unreserved); }

// Nested values the way form encoders have always written them: "key[]" for list items,
// "key[sub]" for dictionary members; a null value is the bare key.
void appendPairs(std::string& out, const std::string& key, const PlistValue& value)
{
    if (const PlistValue::Array* array = value.array()) {
        for (const auto& item : *array)
            appendPairs(out, key + "[]", item);
        return;
    }
    if (const PlistValue::Dict* dict = value.dict()) {
        for (const auto& [name, item] : *dict)
            appendPairs(out, key + "[" + name + "]", item);
        return;
    }
    if (!out.empty())
        out += '&';
    out += percentEncodeComponent(key);
    if (value.isNull())
        return;
    out += '=';
    if (const PlistValue::Data* data = value.data()) {
        out += percentEncodeComponent(std::string(data->begin(), data->end()));
    } else if (value.type() == PlistValue::Type::Real) {
        // The shortest text that reads back as the same number, never an exponent of six digits.
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.toReal());
        out += percentEncodeComponent(std::string(buffer, result.ptr));
    } else {
        out += percentEncodeComponent(value.toString());
    }
}

std::string mimeType(const std::string& contentType)
{
    std::string type = contentType.substr(0, contentType.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return type;
}

bool acceptedType(const std::string& type)
{
    static const std::array<const char*, 4> accepted = {"application/json", "text/json", "text/javascript", "text/html"};
    return std::find(accepted.begin(), accepted.end(), type) != accepted.end();
}

// Why a delivered reply is refused; empty when it is good.
std::string refusal(const HttpResponse& response, PlistValue& parsed)
{
    if (response.status < 200 || response.status >= 300)
        return "Request failed: HTTP status " + std::to_string(response.status);
    std::string type = mimeType(response.header("Content-Type"));
    if (!acceptedType(type))
        return "Request failed: unacceptable content-type: " + (type.empty() ? std::string("none") : type);
    std::string error;
    parsed = NBJson::parse(response.body, &error);
    if (parsed.isNull())
        return "JSON text could not be read: " + error;
    return {};
}

} // namespace

PlainRequestChannel& PlainRequestChannel::sharedTool()
{
    static std::once_flag once;
    static PlainRequestChannel* instance = nullptr;
    std::call_once(once, [] { instance = new PlainRequestChannel(); });
    return *instance;
}

std::string PlainRequestChannel::formEncode(const NBParameters& parameters)
{
    std::string out;
    for (const auto& [key, value] : parameters.entries())
        appendPairs(out, key, value);
    return out;
}

void PlainRequestChannel::PostWithURLString(const std::string& path, const NBParameters& parameters, Success success,
                                      Failure failure)
{
    requestWithURLString(NBEndpointTable::baseUrl() + path, parameters, 0, std::move(success),
                         [failure = std::move(failure)](const NBRequestError& error) {
                             runtimeLog(LogLevel::Error, "error = %s", error.description.c_str());
                             if (failure)
                                 failure(error);
                         });
}

void PlainRequestChannel::requestWithURLString(const std::string& url, const NBParameters& parameters, int method,
                                         Success success, Failure failure)
{
    if (method != 0 && method != 1)
        return;
    HttpRequest request;
    request.timeout = timeout_;
    // Passwords and tokens travel in the form.
    request.requireHttps = true;
    request.headers = {{"Accept", "application/json, text/json, text/javascript, text/html"}};
    std::string form = formEncode(parameters);
    if (method == 0) {
        request.method = "POST";
        request.url = url;
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        request.body = std::move(form);
    } else {
        request.method = "GET";
        request.url = url;
        if (!form.empty())
            request.url += (url.find('?') == std::string::npos ? "?" : "&") + form;
    }
    bool post = method == 0;
    HttpClient::shared().send(std::move(request), [post, success = std::move(success), failure = std::move(failure)](
                                                      HttpResponse response) {
        NBRequestError error;
        PlistValue reply;
        if (response.transportFailed()) {
            error = {response.error, 0, response.timedOut};
        } else {
            error.description = refusal(response, reply);
            error.status = response.status;
        }
        if (error.description.empty()) {
            if (success)
                success(reply);
            return;
        }
        runtimeLog(LogLevel::Error, post ? "error = %s" : "%s", error.description.c_str());
        if (failure)
            failure(error);
    });
}

} // namespace tolvan
