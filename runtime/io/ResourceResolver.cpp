#include "runtime/io/ResourceResolver.h"

#include "base/FileHelpers.h"
#include "base/ParsedUrl.h"
#include "base/TextBuffer.h"
#include "runtime/io/FileTool.h"
#include "runtime/io/HttpCache.h"

#include <ctime>

namespace tolvan {
namespace {

// The texts go to scripts, which parse them as JSON: a quote or backslash in a URL must
// not break the record.
std::string jsonEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

ResourceResolver::ResourceResolver() { memo_.max_load_factor(1.0f); }

void ResourceResolver::setSearchDirectory(const char* folder)
{
    if (folder && folder[0] == '/')
        searchDirectory_ = folder;
}

void ResourceResolver::setBaseUrl(const char* url)
{
    if (!url)
        return;
    ParsedUrl parsed = parseUrl(url);
    documentUrl_ = urlToString(parsed);
    std::string cachePath = urlToCachePath(parsed).full;
    size_t slash = cachePath.rfind('/');
    baseCacheDirectory_ = slash == std::string::npos ? std::string() : cachePath.substr(0, slash + 1);
}

void ResourceResolver::reset()
{
    documentUrl_.clear();
    searchDirectory_.clear();
    FileTool::closePackages();
}

std::string ResourceResolver::resolveUrl(const std::string& url) const
{
    ParsedUrl resolved = tolvan::resolveUrl(documentUrl_, url);
    if (!resolved.valid() || !resolved.scheme())
        return {};
    return urlToString(resolved);
}

bool ResourceResolver::lookup(const std::string& url, ResolvedResource* out, std::string* redirect)
{
    if (!out || url.empty())
        return false;
    if (auto found = memo_.find(url); found != memo_.end()) {
        *out = found->second;
        return true;
    }
    ResolvedResource resolved;
    resolved.url = url;
    resolveResourcePath(url, resolved, redirect);
    memo_[url] = resolved;
    *out = std::move(resolved);
    return true;
}

bool ResourceResolver::resolve(const std::string& url, ResolvedResource* out)
{
    if (!out)
        return false;
    return lookup(resolveUrl(url), out);
}

void ResourceResolver::resolveResourcePath(const std::string& url, ResolvedResource& out, std::string* redirect)
{
    CachePaths cache = urlToCachePath(parseUrl(url));
    const std::string cacheFile = FileTool::getWorkDirectory() + cache.full;
    out.path = cacheFile;
    out.kind = ResolvedResource::Download;
    if (FileTool::isFileExist(cacheFile)) {
        out.kind = isCacheFresh(cacheFile, redirect) ? ResolvedResource::Cached : ResolvedResource::Download;
        return;
    }
    if (!searchDirectory_.empty()) {
        std::string preloaded = searchDirectory_ + cache.queryLess;
        if (FileTool::isFileExist(preloaded)) {
            out.path = preloaded;
            out.kind = ResolvedResource::Preloaded;
            return;
        }
    }
    std::string relative = relativeToBaseCacheDir(cache.queryLess);
    if (FileTool::isAbsolutePath(relative) || !FileTool::packageContains(relative)) {
        if (FileTool::isFileExist("game/" + relative)) {
            out.path = "game/" + relative;
            out.kind = ResolvedResource::Packaged;
        }
        return;
    }
    out.path = relative;
    out.kind = ResolvedResource::Packaged;
}

void ResourceResolver::markCached(const std::string& url)
{
    if (auto found = memo_.find(url); found != memo_.end())
        found->second.kind = ResolvedResource::Cached;
}

void ResourceResolver::forgetIfGone(const std::string& url)
{
    auto found = memo_.find(url);
    if (found != memo_.end() && found->second.kind == ResolvedResource::Cached && !FileTool::isFileExist(found->second.path))
        memo_.erase(found);
}

bool ResourceResolver::isCacheFresh(const std::string& cachedFile, std::string* redirect) const
{
    return isCacheFreshAt(cachedFile, redirect, int64_t(time(nullptr)));
}

bool ResourceResolver::isCacheFreshAt(const std::string& cachedFile, std::string* redirect, int64_t now) const
{
    if (miniGameMode_ || documentUrl_.empty())
        return false;
    if (redirect)
        redirect->clear();
    HttpResponseHeader record;
    if (!readHeaderRecord(cachedFile, record) || record.empty())
        return false;
    const int status = record.responseCode();
    if (status == 301) {
        if (redirect)
            *redirect = record.location();
        return true;
    }
    CacheControl control;
    record.cacheControl(control);
    if (control.flags & (CacheControl::NoCache | CacheControl::NoStore | CacheControl::PragmaNoCache))
        return false;
    auto base = [&] {
        int64_t saved = 0;
        if (record.saveTime(saved) && saved > 0)
            return saved;
        return fileModificationTime(cachedFile);
    };
    if (control.flags & CacheControl::MaxAge)
        return base() + control.maxAge >= now;
    int64_t date = 0;
    if (!record.date(date) && !record.responseTime(date))
        date = 0;
    int64_t expires = 0;
    if (record.expires(expires))
        return expires > date;
    int64_t lastModified = 0;
    if (status == 200 && !(control.flags & CacheControl::MustRevalidate) && record.lastModified(lastModified)
        && date >= lastModified) {
        if (base() + (date - lastModified) / 10 < now)
            return false;
    }
    return record.has("etag");
}

std::string ResourceResolver::relativeToBaseCacheDir(const std::string& cachePath) const
{
    if (!documentUrl_.empty()) {
        if (!baseCacheDirectory_.empty() && cachePath.compare(0, baseCacheDirectory_.size(), baseCacheDirectory_) == 0)
            return cachePath.substr(baseCacheDirectory_.size());
        return cachePath;
    }
    size_t slash = cachePath.rfind('/');
    return slash == std::string::npos ? cachePath : cachePath.substr(slash + 1);
}

std::string ResourceResolver::successJson(const std::string& url, const std::string& path, int redirect)
{
    TextBuffer text;
    text.format("{\"url\":\"%s\",\"path\":\"%s\",\"redirect\":%d}", jsonEscaped(url).c_str(), jsonEscaped(path).c_str(), redirect);
    return std::string(text.view());
}

std::string ResourceResolver::errorJson(const std::string& url, const std::string& path, long code)
{
    TextBuffer text;
    text.format("{\"url\":\"%s\",\"path\":\"%s\",\"code\":%ld}", jsonEscaped(url).c_str(), jsonEscaped(path).c_str(), code);
    return std::string(text.view());
}

} // namespace tolvan
