#pragma once
// Maps URLs to local files: a fresh cached copy, a file of the preload folder, a file of an
// open package or of the bundle's "game/" folder, or else the cache file a download must
// fill. Relative URLs are resolved against the document (the entry page), and every
// resolution is remembered for the rest of the run. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tolvan {

struct ResolvedResource {
    enum Kind : int32_t { Download = 0, Cached = 2, Preloaded = 3, Packaged = 4 };

    std::string url;
    std::string path;
    int32_t kind = Download;
};

class ResourceResolver {
public:
    ResourceResolver();

    void setSearchDirectory(const char* folder);
    void setBaseUrl(const char* url);
    // Mini-game mode never answers from the cache without asking the server.
    void setMiniGameMode(bool miniGame) { miniGameMode_ = miniGame; }
    void reset();

    const std::string& documentUrl() const { return documentUrl_; }
    const std::string& searchDirectory() const { return searchDirectory_; }
    const std::string& baseCacheDirectory() const { return baseCacheDirectory_; }

    // The URL made absolute against the document and normalised; empty without a scheme.
    std::string resolveUrl(const std::string& url) const;
    bool lookup(const std::string& url, ResolvedResource* out, std::string* redirect = nullptr);
    bool resolve(const std::string& url, ResolvedResource* out);
    void resolveResourcePath(const std::string& url, ResolvedResource& out, std::string* redirect);
    void markCached(const std::string& url);
    // Drops a cached copy of `url` that the run remembered and that is gone since (removed
    // as damaged), so that its next lookup fetches it again.
    void forgetIfGone(const std::string& url);

    bool isCacheFresh(const std::string& cachedFile, std::string* redirect) const;
    // The freshness rule at a given time (seconds since 1970).
    bool isCacheFreshAt(const std::string& cachedFile, std::string* redirect, int64_t now) const;
    std::string relativeToBaseCacheDir(const std::string& cachePath) const;

    // {"url":..,"path":..,"redirect":..} and {"url":..,"path":..,"code":..}.
    static std::string successJson(const std::string& url, const std::string& path, int redirect);
    static std::string errorJson(const std::string& url, const std::string& path, long code);

private:
    std::string documentUrl_;
    std::string searchDirectory_;
    std::string baseCacheDirectory_;
    bool miniGameMode_ = false;
    std::unordered_map<std::string, ResolvedResource> memo_;
};

} // namespace tolvan
