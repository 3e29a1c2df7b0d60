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
    // `locate` takes the page's URL before the page is parsed; `fail` the result of a page
    // that did not come (the player's load error).
    EntryPageTask(std::weak_ptr<DocumentState> document, std::function<void(const std::string&)> locate,
                  std::function<void(const HttpResult&)> fail)
        : document_(std::move(document)), locate_(std::move(locate)), fail_(std::move(fail))
    {
    }

    void onFinish(const HttpResult& result) override;

private:
    void pageArrived(const HttpResult& result);

    std::weak_ptr<DocumentState> document_;
    std::function<void(const std::string&)> locate_;
    std::function<void(const HttpResult&)> fail_;
};

} // namespace tolvan
