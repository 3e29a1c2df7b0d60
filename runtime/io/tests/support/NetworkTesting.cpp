#include "NetworkTesting.h"

#include "platform/HttpClient.h"
#include "tools/testing/LocalServer.h"

#include <rapidjson/document.h>

namespace tolvan::test {

std::vector<LoggedRequest> serverLog(const std::string& baseUrl)
{
    HttpResponse response = HttpClient::sendBlocking({"GET", baseUrl + "_log"});
    std::vector<LoggedRequest> log;
    rapidjson::Document document;
    document.Parse(response.body.c_str());
    if (!document.IsArray())
        return log;
    for (const auto& entry : document.GetArray()) {
        LoggedRequest request;
        request.method = entry["method"].GetString();
        request.path = entry["path"].GetString();
        request.bodyLength = entry["body_length"].GetInt64();
        const auto& headers = entry["headers"];
        if (headers.HasMember("Range"))
            request.range = headers["Range"].GetString();
        if (headers.HasMember("If-None-Match"))
            request.ifNoneMatch = headers["If-None-Match"].GetString();
        log.push_back(request);
    }
    return log;
}

void resetServerLog(const std::string& baseUrl) { HttpClient::sendBlocking({"GET", baseUrl + "_reset"}); }

std::string servedBytes(const std::string& name, size_t size)
{
    std::string out;
    for (int i = 0; out.size() < size; ++i)
        out += name + ":" + std::to_string(i) + ";";
    out.resize(size);
    return out;
}

std::string cacheServerScript() { return LocalServer::sourcePath("tools/testserver/cache_server.py"); }

} // namespace tolvan::test
