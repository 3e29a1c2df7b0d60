#pragma once
// The outcome of one page-script download, for the document that asked for it. It holds
// its document weakly: a download that finishes after the document closed, or that an
// earlier stop overtook, finds nothing to resume.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvan {

class DocumentState;

class ScriptDownloadCallback {
public:
    ScriptDownloadCallback(std::weak_ptr<DocumentState> document, uint64_t wait)
        : document_(std::move(document)), wait_(wait)
    {
    }

    // The script is in place; `url` is the one that answered it (after any redirects).
    void success(const std::string& url);
    // The download failed or timed out: the page goes on without the script.
    void failure();

private:
    std::weak_ptr<DocumentState> document_;
    uint64_t wait_;
};

} // namespace tolvan
