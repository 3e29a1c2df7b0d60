/*
 * Maps URLs to cache file names and keeps the response headers of each cached file in a record
 * beside it. urlToCachePath joins the escaped scheme, host, path and query, with '#' marking what
 * the mapping adds. writeHeaderRecord merges new headers into the stored ones, and
 * readCacheValidators takes from that record the values used to ask a server whether the file has
 * changed.
 */
#include "runtime/io/HttpCache.h"

#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "runtime/io/FileTool.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <utime.h>

namespace tolvan {
namespace {

// Bytes from 0x80 up are not matched, so UTF-8 names pass through unchanged. Spaces and dots
// depend on position and are left to the caller.
bool alwaysEscaped(unsigned char c)
{
    return c < 0x20 || c == 0x7F || strchr("\"\\*:<>?|", c) != nullptr;
}

} // namespace

void escapeCachePathPart(std::string_view text, CacheEscapeMode mode, std::string& out)
{
    static const char hex[] = "0123456789ABCDEF";
    bool segmentStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        const bool last = i + 1 == text.size();
        bool escape = alwaysEscaped(c);
        if (c == '/') {
            if (mode == CacheEscapeMode::Component) {
                escape = true;
            } else {
                // An empty segment is marked, since a file system would treat "a//b" as "a/b";
                // here it becomes "a/#/b".
                out += segmentStart ? "#/" : "/";
                segmentStart = true;
                continue;
            }
        } else if (c == ' ' || c == '.') {
            // Escaping a dot at either end of a segment means "." and ".." never appear as path
            // steps: ".." becomes "#2E#2E". Testing last first keeps text[i + 1] in range.
            if (segmentStart || last || (mode == CacheEscapeMode::Path && text[i + 1] == '/'))
                escape = true;
        }
        if (escape) {
            // Both digits of the byte: one digit alone would make ":" and "*", or "?" and
            // "/", share a name, and two URLs one cache file.
            out += '#';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
        segmentStart = false;
    }
}

// Scheme "http", host "h", path "a/b" and query "x=1" give "http/h/a/b#/x=1", with "http/h/a/b" as
// queryLess. The query variants sit in a folder "b#", which can exist next to the file "b".
CachePaths urlToCachePath(const ParsedUrl& url)
{
    CachePaths paths;
    std::string& text = paths.full;
    escapeCachePathPart(url.scheme() ? url.scheme() : "", CacheEscapeMode::Component, text);
    text += '/';
    escapeCachePathPart(url.host() ? url.host() : "", CacheEscapeMode::Component, text);
    text += '/';
    if (url.path() && *url.path())
        escapeCachePathPart(url.path(), CacheEscapeMode::Path, text);
    // A path that is empty or ends in a slash still needs a file name, so "dir/" becomes
    // "dir/#index".
    if (text.back() == '/')
        text += "#index";
    paths.queryLess = text;
    if (const char* query = url.query()) {
        text += "#/";
        size_t length = strlen(query);
        // Long queries are replaced by their 32-digit digest to bound the name length. A short one
        // grows to at most 93 characters, when all 31 bytes are escaped.
        if (length < 32)
            escapeCachePathPart(query, CacheEscapeMode::Component, text);
        else
            text += md5HexDigest(query, length);
        // Slashes inside the query were escaped, so a trailing one means the query is present but
        // empty.
        if (text.back() == '/')
            text += "#null";
    }
    return paths;
}

std::array<uint8_t, 16> md5Digest(const void* bytes, size_t length)
{
    std::array<uint8_t, 16> digest {};
    unsigned int size = 0;
    EVP_Digest(bytes, length, digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

std::string md5HexDigest(const void* bytes, size_t length)
{
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : md5Digest(bytes, length)) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string headerRecordPath(const std::string& cachedFile) { return cachedFile + "#header"; }

bool readHeaderRecord(const std::string& cachedFile, HttpResponseHeader& out)
{
    out.clear();
    if (cachedFile.empty())
        return false;
    ByteBuffer record = FileTool::readFileText(headerRecordPath(cachedFile));
    // The size counts the closing NUL, so an empty record has size 1. The view built below depends
    // on that NUL to find its end.
    if (record.size() <= 1)
        return false;
    out.parseText(std::string_view(reinterpret_cast<const char*>(record.data())));
    return true;
}

void writeHeaderRecord(const std::string& cachedFile, const HttpResponseHeader& headers, long status)
{
    if (cachedFile.empty())
        return;
    HttpResponseHeader merged;
    // The stored headers are loaded first because a 304 reply may carry only some of them, and the
    // rest must survive.
    readHeaderRecord(cachedFile, merged);
    merged.merge(headers);
    // Only 200 and 301 to 304 update the record; any other status leaves it as it was.
    if (status != 200 && (status < 301 || status > 304))
        return;
    std::string text = merged.toText();
    // Replaced whole, so the resolver on the main thread never reads half a record.
    writeFileBytes(headerRecordPath(cachedFile), text.data(), text.size());
    // A null time means now, so the unchanged file gets a new modification time.
    if (status == 304)
        utime(cachedFile.c_str(), nullptr);
}

CacheValidators readCacheValidators(const std::string& cachedFile)
{
    CacheValidators validators;
    // Without a cached body there must be no validators, or the server could answer "not modified"
    // with nothing here to use.
    if (cachedFile.empty() || cachedFile[0] != '/' || !isRegularFile(cachedFile))
        return validators;
    ByteBuffer record = FileTool::readFileText(headerRecordPath(cachedFile));
    if (record.empty())
        return validators;
    std::string text(reinterpret_cast<const char*>(record.data()));
    std::string lower = text;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // Names are found in the lower-case copy, but values are cut from the original, since an etag
    // is case-sensitive. Lowering works byte by byte, so positions match in both. The value runs
    // from just after the colon, any space included, to the carriage return or the end.
    auto valueOf = [&](const char* name) -> std::string {
        size_t at = lower.find(name);
        if (at == std::string::npos)
            return {};
        size_t colon = lower.find(':', at);
        if (colon == std::string::npos)
            return {};
        size_t end = text.find('\r', colon + 1);
        return text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    };
    validators.lastModified = valueOf("last-modified");
    validators.etag = valueOf("etag");
    return validators;
}

} // namespace tolvan
