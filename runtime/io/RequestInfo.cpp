#include "runtime/io/RequestInfo.h"

#include "base/RuntimeLog.h"

#include <rapidjson/document.h>

#include <cstring>
#include <strings.h>

namespace tolvan {
namespace {

bool equalsIgnoringCase(std::string_view a, const char* b)
{
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

bool breaksHeaderBlock(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

int32_t RequestInfo::kindForMethod(std::string_view method, int32_t getKind)
{
    if (equalsIgnoringCase(method, "get"))
        return getKind;
    if (equalsIgnoringCase(method, "post"))
        return Post;
    if (equalsIgnoringCase(method, "head"))
        return Head;
    if (equalsIgnoringCase(method, "put"))
        return Put;
    return Other;
}

void RequestInfo::setMethod(std::string_view name, int32_t getKind)
{
    kind = kindForMethod(name, getKind);
    method.clear();
    if (kind != Other)
        return;
    // Fetch, "normalize a method": only these are upper-cased; "patch" goes out as written.
    for (const char* standard : {"DELETE", "OPTIONS"}) {
        if (equalsIgnoringCase(name, standard)) {
            method = standard;
            return;
        }
    }
    method.assign(name);
}

bool RequestInfo::isMethodToken(std::string_view method)
{
    if (method.empty())
        return false;
    for (unsigned char c : method) {
        const bool tokenChar = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c && strchr("!#$%&'*+-.^_`|~", c));
        if (!tokenChar)
            return false;
    }
    return true;
}

void RequestInfo::addHeaderLine(std::string_view name, std::string_view value)
{
    if (name.empty() || name.find(':') != std::string_view::npos || breaksHeaderBlock(name) || breaksHeaderBlock(value)) {
        // The name itself may hold the line break that got it refused: it stays out of the log.
        runtimeLog(LogLevel::Warning, "request header refused");
        return;
    }
    std::string line(name);
    line += ": ";
    line += value;
    headerLines.push_back(std::move(line));
}

void RequestInfo::addHeadersFromJson(std::string_view json)
{
    if (json.empty())
        return;
    rapidjson::Document document;
    document.Parse(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject())
        return;
    for (const auto& member : document.GetObject())
        if (member.value.IsString())
            addHeaderLine({member.name.GetString(), member.name.GetStringLength()},
                          {member.value.GetString(), member.value.GetStringLength()});
}

} // namespace tolvan
