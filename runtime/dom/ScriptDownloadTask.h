#pragma once
// The Network's listener of one page-script download: it passes the outcome on to the
// document's callback, and a failure also reaches the native handler "@onError" as a load
// error (the page goes on without the script).

#include "runtime/dom/ScriptDownloadCallback.h"
#include "runtime/io/IUrlRequestListener.h"

#include <memory>
#include <string>

namespace tolvan {

class ScriptDownloadTask : public IUrlRequestListener {
public:
    explicit ScriptDownloadTask(std::unique_ptr<ScriptDownloadCallback> callback) : callback_(std::move(callback)) {}

    // The load-error event {"error":"load","url":..,"code":".."} of a failed download, as
    // "@onError" hears it.
    static std::string loadErrorEvent(const HttpResult& result);

    void onFinish(const HttpResult& result) override;

private:
    std::unique_ptr<ScriptDownloadCallback> callback_;
};

} // namespace tolvan
