#pragma once
// The Network's listener of the entry-page download. The page's URL goes to the bootstrap
// ("initJSLocation") and becomes the document location; then the downloaded file is parsed.
// A failed page is a load error of the player; nothing is parsed then.

#include "runtime/io/IUrlRequestListener.h"

#include <functional>
#include <memory>
#include <string>

namespace tolvan {

class DocumentState;

class EntryPageTask : public IUrlRequestListener {
public:
    // `locate` takes the page's URL before the page is parsed; `fail` the result text of a
    // page that did not come (the player's load error).
    EntryPageTask(std::weak_ptr<DocumentState> document, std::function<void(const std::string&)> locate,
                  std::function<void(const std::string&)> fail)
        : document_(std::move(document)), locate_(std::move(locate)), fail_(std::move(fail))
    {
    }

    void onSuccessPath(const std::string& text) override;
    void onSuccessData(const std::string&, const uint8_t*, size_t, bool) override {}
    void onError(const std::string& errorJson) override;
    void onTimeout(const std::string& errorJson) override;
    void onHeader(const std::string&) override {}
    void onProgress(int64_t, int64_t) override {}
    void onAbort(int, HttpTask*) override {}

private:
    std::weak_ptr<DocumentState> document_;
    std::function<void(const std::string&)> locate_;
    std::function<void(const std::string&)> fail_;
};

} // namespace tolvan
