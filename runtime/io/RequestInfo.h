#pragma once
// One HTTP request as the runtime's callers describe it: script requests, the entry page
// and its scripts, file-system downloads and uploads. The Network owns it once handed over.

#include "base/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvan {

class RequestInfo {
public:
    enum Kind : int32_t {
        Resource = 0, // GET through the resolver and the HTTP cache, into a cache file
        Download = 1, // GET into a named file (or the cache without one)
        Get = 2,
        Head = 3,
        Post = 4,
        Upload = 5,   // the file at targetPath as a form field
        Put = 6,
        Other = 7,    // any other method name, sent as itself (see `method`)
    };

    RequestInfo() = default;

    // "get" gives `getKind` (Resource for resource loads, Get for plain requests), "head",
    // "post" and "put" their kinds, anything else Other; letter case does not matter.
    static int32_t kindForMethod(std::string_view method, int32_t getKind);
    // Sets `kind` and `method` from a method name as a script gives it. The names browsers
    // normalise (DELETE, GET, HEAD, OPTIONS, POST, PUT) go out upper-case, any other as
    // given; a name that is no token is kept, and the Network refuses the request.
    void setMethod(std::string_view name, int32_t getKind);

    // Adds one header line per string member of a JSON object; anything else adds nothing.
    // Names or values that would break the header block (CR, LF, NUL, a ":" in the name)
    // are refused.
    void addHeadersFromJson(std::string_view json);
    void addHeaderLine(std::string_view name, std::string_view value);
    // Whether `method` is an HTTP token (RFC 9110), the only form a method may take.
    static bool isMethodToken(std::string_view method);
    // Resource loads and downloads put their body in a file; the others keep it in memory.
    static bool writesToFile(int32_t kind) { return kind == Resource || kind == Download; }
    bool writesToFile() const { return writesToFile(kind); }

    std::string url;
    int32_t kind = Resource;
    std::vector<std::string> headerLines;
    ByteBuffer body;
    int32_t responseAsBytes = 0;
    uint32_t timeoutMs = 0;
    std::string targetPath;
    std::string formFieldName;
    // The method name of an Other request, as it goes out.
    std::string method;
};

} // namespace tolvan
