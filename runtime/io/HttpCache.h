#pragma once
// The HTTP cache on disk: how a URL becomes a relative cache path under the work
// directory, and the header record ("#header") kept beside each cached file.

#include "runtime/io/HttpResponseHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvan {

class ParsedUrl;

struct CachePaths {
    std::string full;      // with the query part
    std::string queryLess; // without it
};

struct CacheValidators {
    std::string lastModified;
    std::string etag;
};

enum class CacheEscapeMode { Component = 1, Path = 2 };

// Appends `text` to `out` with the characters that cannot or must not appear in a file name
// escaped as "#" and two hexadecimal digits.
void escapeCachePathPart(std::string_view text, CacheEscapeMode mode, std::string& out);
CachePaths urlToCachePath(const ParsedUrl& url);

std::array<uint8_t, 16> md5Digest(const void* bytes, size_t length);
std::string md5HexDigest(const void* bytes, size_t length);

std::string headerRecordPath(const std::string& cachedFile);
// Merges `headers` into the record beside `cachedFile` and rewrites it for statuses 200 and
// 301 to 304; a 304 also touches the cached file. Other statuses leave the record alone.
void writeHeaderRecord(const std::string& cachedFile, const HttpResponseHeader& headers, long status);
// The "Last-Modified" and "ETag" values of the record (with the space after the colon).
CacheValidators readCacheValidators(const std::string& cachedFile);
// Reads the record into `out`; false when it is missing or empty.
bool readHeaderRecord(const std::string& cachedFile, HttpResponseHeader& out);

} // namespace tolvan
